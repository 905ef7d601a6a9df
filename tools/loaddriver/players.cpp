#include "tools/loaddriver/players.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <thread>

#include "core/crypto.h"
#include "core/files.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "proto/records.h"
#include "proto/requests/hello.h"
#include "proto/requests/world.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "rules/charnames_wire.h"
#include "rules/lang/lang.h"
#include "rules/maps/zones.h"

namespace ks2::loaddriver {

namespace {

namespace p = proto;
using proto::QKFrame;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A connection and the frames received on it but not yet looked at.
struct Conn {
  std::unique_ptr<Link> link;
  std::deque<QKFrame> inbox;
  double timeout = 60;

  // The first frame of (op, sub) or of (op, other), those before it passed by; throws
  // LinkError naming `what` when none comes within the timeout.
  QKFrame await(std::uint16_t op, std::uint16_t sub, const std::string& what,
                std::optional<std::uint16_t> other = std::nullopt) {
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::vector<QKFrame> got;
    for (;;) {
      while (!inbox.empty()) {
        QKFrame f = std::move(inbox.front());
        inbox.pop_front();
        if (f.opcode == op && (f.subop == sub || (other && f.subop == *other))) return f;
      }
      const double left = seconds_between(Clock::now(), until);
      if (left <= 0)
        throw LinkError(what + ": no answer within " + std::to_string(static_cast<int>(timeout)) + " s");
      link->receive(got, std::min(left, 1.0));
      for (QKFrame& f : got) inbox.push_back(std::move(f));
      got.clear();
    }
  }
};

// The code of the newest verification message to `account` in `outbox` (files named
// "<time>-<seq>-<account>-verify.txt", the code on the "Code: " line).
std::optional<std::string> mailed_code(const std::filesystem::path& outbox, const std::string& account) {
  const std::string tail = "-" + account + "-verify.txt";
  std::optional<std::filesystem::path> newest;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(outbox, ec)) {
    const std::string file = e.path().filename().string();
    if (file.size() > tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0 &&
        (!newest || file > newest->filename().string()))
      newest = e.path();
  }
  if (!newest) return std::nullopt;
  const std::string text = core::try_read_file(*newest).value_or("");
  const auto at = text.rfind("\nCode: ");
  if (at == std::string::npos) return std::nullopt;
  const auto begin = at + 7;
  return text.substr(begin, text.find('\n', begin) - begin);
}

std::uint32_t ack_code(const QKFrame& f) {
  return f.body.size() >= 4 ? core::load_u32(f.body.data()) : 0xFFFFFFFFu;
}

Conn connected(const Target& t, const Account& a) {
  Conn c{std::make_unique<Link>(t.tls, a.from, t.port, t.timeout), {}, t.timeout};
  c.link->send(p::OP_HELLO, p::SUB_HELLO, p::requests::hello_body());
  c.await(p::OP_HELLO, p::SUB_HELLO_ECHO, "the hello");
  return c;
}

// The hello, the log-in by password and the identity step, up to the roster's turn; the
// hello's answer and the log-in's are timed into `hello_at` and `login_at` when given.
Conn logged_in_conn(const Target& t, const Account& a, Clock::time_point* hello_at = nullptr,
                    Clock::time_point* login_at = nullptr) {
  Conn c = connected(t, a);
  if (hello_at) *hello_at = Clock::now();
  c.link->send(p::OP_AUTH, p::SUB_AUTH_LOGIN,
               rules::account::login_request_body({.account = a.name,
                                                   .secret = a.password,
                                                   .version = std::string(p::version::VERSION),
                                                   .language = std::string(rules::lang::DEFAULT),
                                                   .device = a.device}));
  const QKFrame ack = c.await(p::OP_AUTH, p::SUB_AUTH_LOGIN_ACK, "the log-in of " + a.name);
  if (login_at) *login_at = Clock::now();
  if (ack_code(ack) != p::AUTH_OK)
    throw LinkError("the log-in of " + a.name + " was refused (" + std::to_string(ack_code(ack)) + ")");
  const rules::account::Identity id = rules::account::derive_identity(a.name);
  c.link->send(p::OP_LOGIN, p::SUB_LOGIN, rules::account::identity_body(id));
  c.await(p::OP_LOGIN, p::SUB_MYSTERY_ACK, "the identity step of " + a.name);
  return c;
}

// The id of the character `name` in a roster body, or nothing.
std::optional<std::uint32_t> roster_id(const QKFrame& list, const std::string& name) {
  core::ByteReader r(list.body);
  if (!r.has(4)) return std::nullopt;
  const std::uint32_t count = r.u32();
  for (std::uint32_t i = 0; i < count && r.has(p::CHAR_RECORD); ++i) {
    core::ByteReader rec(r.bytes(p::CHAR_RECORD));
    const std::uint32_t id = rec.u32();
    if (rules::charnames::decode(rec.bytes(p::CHAR_NAME_FIELD)) == name) return id;
  }
  return std::nullopt;
}

struct Seat {
  std::uint32_t id = 0, map = 0, x = 0, y = 0;
};

// The roster, the character made when it has none of its name, the select and the
// location; then the location save that ends the client's zone load.
Seat entered(Conn& c, const Account& a) {
  c.link->send(p::OP_WORLD, p::SUB_CHARLIST);
  std::optional<std::uint32_t> id =
      roster_id(c.await(p::OP_WORLD, p::SUB_CHARLIST, "the roster"), a.character);
  if (!id) {
    c.link->send(p::OP_WORLD, p::SUB_CREATE, rules::charnames::create_body({a.character, 0, 0}));
    c.link->send(p::OP_WORLD, p::SUB_CHARLIST);
    const QKFrame f =
        c.await(p::OP_WORLD, p::SUB_CHARLIST, "the creation of " + a.character, p::SUB_CREATE_REFUSED);
    if (f.subop == p::SUB_CREATE_REFUSED) throw LinkError("the creation of " + a.character + " was refused");
    id = roster_id(f, a.character);
    if (!id) throw LinkError("the roster does not show the new character " + a.character);
  }
  c.link->send(p::OP_WORLD, p::SUB_CHARSELECT, p::requests::char_select_body({*id}));
  c.link->send(p::OP_WORLD, p::SUB_LOCATION_REQUEST);
  const QKFrame at =
      c.await(p::OP_WORLD, p::SUB_LOCATION_STATE, "entering as " + a.character, p::SUB_SELECT_REFUSED);
  if (at.subop == p::SUB_SELECT_REFUSED) throw LinkError("entering as " + a.character + " was refused");
  core::ByteReader r(at.body);
  Seat s{*id, r.u32(), r.u32(), r.u32()};
  c.link->send(p::OP_WORLD, p::SUB_LOCATION_SAVE, p::place_body(s.map, s.x, s.y));
  return s;
}

std::uint64_t packed(std::uint32_t map, double x, double y) {
  return static_cast<std::uint64_t>(map) << 48 | static_cast<std::uint64_t>(x) << 24 |
         static_cast<std::uint64_t>(y);
}

// What a walker tells its run: whether what is seen now counts, each new spot before it is
// reported (`spot`, the packed spot), where the server set it down (`moved`), each bag
// answer's ms, and each presence frame heard.
struct Hooks {
  std::function<bool()> done, counting;
  std::function<void(std::uint64_t)> spot;
  std::function<void(std::uint32_t, std::uint32_t)> moved;
  std::function<void(double, bool)> answered;
  std::function<void(const QKFrame&)> heard;
};

// A character walking in straight lines, turned before a spot off its map's walk grid and
// where the server puts it back (in a crowd, a circle about its entry spot), with its bag
// asked on a clock of its own.
class Walker {
 public:
  Walker(Conn& c, const Seat& s, std::uint32_t seed, bool crowd = false, const Grids* grids = nullptr)
      : c_(c), seat_(s), x_(s.x), y_(s.y), cx_(s.x), cy_(s.y), crowd_(crowd), grids_(grids), rng_(seed) {
    turn();
  }

  // Plays until `h.done` holds.
  void play(const Hooks& h, double bag_every, std::uint64_t& put_back) {
    const auto& done = h.done;
    const auto& counting = h.counting;
    const auto& answered = h.answered;
    const auto start = Clock::now();
    std::uniform_real_distribution<double> phase(0, 1);
    auto next_tick = start + dur(POSITION_EVERY * phase(rng_));
    auto next_bag = start + dur(bag_every * phase(rng_));
    auto next_save = start + dur(SAVE_EVERY);
    std::vector<QKFrame> got;
    struct Asked {
      Clock::time_point at;
      bool counts;
    };
    std::deque<Asked> asked;
    while (!done()) {
      const auto now = Clock::now();
      if (!asked.empty() && seconds_between(asked.front().at, now) > c_.timeout)
        throw LinkError("the bag: no answer within " + std::to_string(static_cast<int>(c_.timeout)) + " s");
      const auto next = std::min(next_tick, next_bag);
      c_.link->receive(got, std::max(0.0, seconds_between(now, next)));
      for (const QKFrame& f : got) {
        if (f.opcode == p::OP_WORLD && (f.subop == p::SUB_PLAYER_HERE || f.subop == p::SUB_PLAYER_GONE)) {
          if (h.heard) h.heard(f);
        } else if (f.opcode == p::OP_WORLD && f.subop == p::SUB_LOCATION_STATE && f.body.size() >= 12) {
          core::ByteReader r(f.body);
          seat_.map = r.u32();
          x_ = r.u32();
          y_ = r.u32();
          ++put_back;
          if (h.moved) h.moved(static_cast<std::uint32_t>(x_), static_cast<std::uint32_t>(y_));
          turn();
        } else if (f.opcode == p::OP_STATUS && f.subop == p::SUB_INVENTORY && !asked.empty()) {
          answered(seconds_between(asked.front().at, Clock::now()) * 1000, asked.front().counts);
          asked.pop_front();
        }
      }
      got.clear();
      if (Clock::now() >= next_tick) {
        step(POSITION_EVERY);
        h.spot(packed(seat_.map, x_, y_));
        c_.link->send(p::OP_WORLD, p::SUB_POSITION_TICK,
                      p::requests::position_tick_body(
                          {seat_.id, static_cast<std::uint16_t>(x_), static_cast<std::uint16_t>(y_)}));
        next_tick += dur(POSITION_EVERY);
      }
      if (Clock::now() >= next_save) {
        c_.link->send(p::OP_WORLD, p::SUB_LOCATION_SAVE,
                      p::place_body(seat_.map, static_cast<std::int64_t>(x_), static_cast<std::int64_t>(y_)));
        next_save += dur(SAVE_EVERY);
      }
      if (Clock::now() >= next_bag) {
        c_.link->send(p::OP_STATUS, p::SUB_INVENTORY);
        asked.push_back({Clock::now(), counting()});
        next_bag += dur(bag_every);
      }
    }
  }

 private:
  static Clock::duration dur(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }
  void turn() { heading_ = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng_); }
  void step(double seconds) {
    if (crowd_) {
      // Round the circle (its first step from the centre onto it): the spot the server
      // sets it down on counts for nothing, the circle goes on.
      heading_ += CROWD_SPEED * seconds / CROWD_RADIUS;
      x_ = std::clamp(cx_ + std::cos(heading_) * CROWD_RADIUS, 0.0, 65535.0);
      y_ = std::clamp(cy_ + std::sin(heading_) * CROWD_RADIUS, 0.0, 65535.0);
      return;
    }
    // A step the server would refuse (off the grid, or past the coordinates' bounds) is
    // not made: the walker turns, and stays where it stands when no heading it tries is open.
    for (int tries = 0; tries < 16; ++tries, turn()) {
      const double x = x_ + std::cos(heading_) * WALK_SPEED * seconds;
      const double y = y_ + std::sin(heading_) * WALK_SPEED * seconds;
      if (x < 0 || y < 0 || x > 65535 || y > 65535) continue;
      if (grids_ &&
          !grids_->walkable(seat_.map, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))
        continue;
      x_ = x;
      y_ = y;
      return;
    }
  }

  Conn& c_;
  Seat seat_;
  double x_, y_, heading_ = 0;
  double cx_, cy_;  // a crowd's walker's centre
  bool crowd_;
  const Grids* grids_;
  std::minstd_rand rng_;
};

}  // namespace

Account account_of(int n, int addresses) {
  Account a;
  const std::string tag = n == -1 ? std::string("solo") : n < 0 ? std::string("owner") : std::to_string(n);
  a.name = "drive" + tag;
  a.password = "drive-password-" + tag;
  a.email = a.name + "@example.com";
  // Letters only, as character names take: distinct for every n below 26^3.
  const auto k = static_cast<unsigned>(n < 0 ? 26 * 26 * 26 + n : n);
  a.character = std::string("Drv") + static_cast<char>('a' + k / (26 * 26) % 26) +
                static_cast<char>('a' + k / 26 % 26) + static_cast<char>('a' + k % 26);
  const std::string machine = core::crypto::sha256_hex("machine " + tag).substr(0, 32);
  a.device = machine + "." + core::crypto::sha256_hex("install " + tag).substr(0, 32);
  a.from = "127.0.0." + std::to_string(2 + (n < 0 ? 0 : n % std::max(1, addresses)));
  return a;
}

Account at_new_place(Account a, int row) {
  const std::string network = std::to_string(16 + row % 200);
  a.from = "127." + network + ".0." + a.from.substr(a.from.rfind('.') + 1);
  a.device = core::crypto::sha256_hex("machine " + a.name + " " + network).substr(0, 32) + "." +
             core::crypto::sha256_hex("install " + a.name + " " + network).substr(0, 32);
  return a;
}

void register_account(const Target& t, const Account& a, const std::filesystem::path& outbox) {
  Conn c = connected(t, a);
  c.link->send(p::OP_AUTH, p::SUB_AUTH_REGISTER,
               rules::account::register_request_body(
                   {.account = a.name, .email = a.email, .password = a.password, .device = a.device}));
  const QKFrame ack = c.await(p::OP_AUTH, p::SUB_AUTH_REGISTER_ACK, "the registration of " + a.name);
  if (ack_code(ack) != p::AUTH_OK)
    throw LinkError("the registration of " + a.name + " was refused (" + std::to_string(ack_code(ack)) + ")");
  const std::optional<std::string> code = mailed_code(outbox, a.name);
  if (!code) throw LinkError("no verification code for " + a.name + " in " + outbox.string());
  c.link->send(p::OP_AUTH, p::SUB_AUTH_VERIFY, rules::account::verify_request_body({a.name, *code}));
  const QKFrame done = c.await(p::OP_AUTH, p::SUB_AUTH_VERIFY_ACK, "the verification of " + a.name);
  if (ack_code(done) != p::AUTH_OK)
    throw LinkError("the verification of " + a.name + " was refused (" + std::to_string(ack_code(done)) +
                    ")");
}

std::unique_ptr<Link> logged_in(const Target& t, const Account& a) {
  return std::move(logged_in_conn(t, a).link);
}

Grids::Grids(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    const std::int64_t n = rules::zones::map_number(path.stem().string());
    if (path.extension() != ".map" || n <= 0) continue;
    try {
      maps[n] = rules::walkmap::load_walkmap(path);
    } catch (const std::exception&) {
      maps[n] = std::nullopt;  // the server judges no cell of it either
    }
  }
}

bool Grids::walkable(std::uint32_t map, std::uint32_t x, std::uint32_t y) const {
  const auto it = maps.find(map);
  return it == maps.end() || !it->second || it->second->is_walkable(x, y);
}

bool Field::in_view_of(std::size_t self, std::size_t other) const {
  const auto sees = [](std::uint64_t eye, std::uint64_t spot) {
    if (eye == 0 || spot == 0 || eye >> 48 != spot >> 48) return false;
    const auto at = [](std::uint64_t s, int shift) {
      return static_cast<std::int64_t>(s >> shift & 0xFFFFFF);
    };
    return std::abs(at(eye, 24) - at(spot, 24)) <= VIEW_REACH_X &&
           std::abs(at(eye, 0) - at(spot, 0)) <= VIEW_REACH_Y;
  };
  const std::uint64_t now = spots[self].load(std::memory_order_relaxed);
  const std::uint64_t then = before[self].load(std::memory_order_relaxed);
  const std::uint64_t there = spots[other].load(std::memory_order_relaxed);
  const std::uint64_t was = before[other].load(std::memory_order_relaxed);
  return sees(now, there) || sees(now, was) || sees(then, was);
}

int Field::others_in_view(std::size_t self) const {
  int n = 0;
  for (std::size_t i = 0; i < spots.size(); ++i)
    if (i != self && in_view_of(self, i)) ++n;
  return n;
}

void Field::index_ids() {
  by_id.clear();
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (const std::uint32_t id = ids[i].load(); id != 0) by_id.emplace_back(id, i);
  std::ranges::sort(by_id);
}

std::optional<std::size_t> Field::player_of(std::uint32_t id) const {
  const auto at = std::ranges::lower_bound(by_id, std::pair<std::uint32_t, std::size_t>{id, 0});
  if (at == by_id.end() || at->first != id) return std::nullopt;
  return at->second;
}

void Field::reported(std::size_t self, std::uint32_t x, std::uint32_t y) {
  Reports& r = reports[self];
  const auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count());
  const std::uint32_t n = r.next.load(std::memory_order_relaxed);
  const std::uint64_t spot = (x & 0xFFFFu) << 16 | (y & 0xFFFFu);
  // A report of the spot it stood on (its newest one taken) is no step: the news of it is
  // the first report's.
  for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, r.ring.size()); ++k) {
    const std::uint64_t e = r.ring[(n - 1 - k) % r.ring.size()].load(std::memory_order_relaxed);
    if ((e & REFUSED) == REFUSED) continue;
    if ((e & 0xFFFFFFFFu) == spot) return;
    break;
  }
  r.ring[n % r.ring.size()].store(ms << 32 | spot, std::memory_order_relaxed);
  r.next.store(n + 1, std::memory_order_release);
}

std::optional<double> Field::reported_at(std::size_t m, std::uint32_t x, std::uint32_t y) const {
  const Reports& r = reports[m];
  const std::uint32_t n = r.next.load(std::memory_order_acquire);
  const std::uint64_t spot = (x & 0xFFFFu) << 16 | (y & 0xFFFFu);
  for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, r.ring.size()); ++k) {
    const std::uint64_t e = r.ring[(n - 1 - k) % r.ring.size()].load(std::memory_order_relaxed);
    if ((e & 0xFFFFFFFFu) == spot) return static_cast<double>(e >> 32) / 1000;
  }
  return std::nullopt;
}

void Field::set_down(std::size_t self, std::uint32_t x, std::uint32_t y) {
  // The steps since the spot it was set down on were refused: news of them is owed to nobody.
  // Being set back on a spot already reported is no step of its own (the news of that spot is
  // its first report's, told when it was taken); a spot not among its last reports is.
  Reports& r = reports[self];
  const std::uint32_t n = r.next.load(std::memory_order_relaxed);
  const std::uint64_t spot = (x & 0xFFFFu) << 16 | (y & 0xFFFFu);
  for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, r.ring.size()); ++k) {
    std::atomic<std::uint64_t>& e = r.ring[(n - 1 - k) % r.ring.size()];
    const std::uint64_t was = e.load(std::memory_order_relaxed);
    if ((was & 0xFFFFFFFFu) == spot) return;
    e.store(was | REFUSED, std::memory_order_relaxed);
  }
  reported(self, x, y);
}

std::optional<Field::Report> Field::report_before(std::size_t m, double at) const {
  const Reports& r = reports[m];
  const std::uint32_t n = r.next.load(std::memory_order_acquire);
  for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, r.ring.size()); ++k) {
    const std::uint64_t e = r.ring[(n - 1 - k) % r.ring.size()].load(std::memory_order_relaxed);
    if ((e & REFUSED) == REFUSED) continue;
    const double t = static_cast<double>(e >> 32) / 1000;
    if (t <= at)
      return Report{t, static_cast<std::uint32_t>(e >> 16 & 0xFFFFu),
                    static_cast<std::uint32_t>(e & 0xFFFFu)};
  }
  return std::nullopt;
}

bool Field::well_in_view(std::size_t self, std::size_t m, const Report& then) const {
  const std::uint64_t eye = spots[self].load(std::memory_order_relaxed);
  const std::uint64_t now = spots[m].load(std::memory_order_relaxed);
  if (eye == 0 || now == 0 || eye >> 48 != now >> 48) return false;
  const auto x = [](std::uint64_t s) { return static_cast<std::int64_t>(s >> 24 & 0xFFFFFF); };
  const auto y = [](std::uint64_t s) { return static_cast<std::int64_t>(s & 0xFFFFFF); };
  const auto inside = [&](std::int64_t ox, std::int64_t oy) {
    return std::abs(x(eye) - ox) <= VIEW_REACH_X - NEWS_INSIDE &&
           std::abs(y(eye) - oy) <= VIEW_REACH_Y - NEWS_INSIDE;
  };
  return inside(x(now), y(now)) && inside(then.x, then.y);
}

void play(const Target& t, const Account& a, std::size_t self, Field& field, Clock::time_point began) {
  try {
    Clock::time_point hello_at, login_at;
    Conn c = logged_in_conn(t, a, &hello_at, &login_at);
    const Seat seat = entered(c, a);
    field.spots[self].store(packed(seat.map, seat.x, seat.y));
    field.before[self].store(packed(seat.map, seat.x, seat.y));
    field.reported(self, seat.x, seat.y);
    field.ids[self].store(seat.id);
    {
      std::lock_guard lock(field.mu);
      field.enter_s.push_back(seconds_between(began, Clock::now()));
      field.hello_s.push_back(seconds_between(began, hello_at));
      field.login_s.push_back(seconds_between(began, login_at));
    }
    field.in_world.fetch_add(1);
    std::uint64_t presence = 0, put_back = 0, ticks = 0, in_view = 0;
    std::vector<double> bags;
    // The news each other player's presence brought: the time it reported the spot its
    // newest record carries (-1: none, or a departure since), and whether it was ever late.
    std::vector<double> news(field.spots.size(), -1);
    std::vector<char> late(field.spots.size(), 0);
    std::uint64_t checked = 0, late_checks = 0, late_pairs = 0, unmatched = 0;
    // What the player was last told of each other (a record, a departure, or nothing heard
    // since the world was full), and the departures of others it had been told of heard in
    // the tick under way. A departure is due once for each other told of, whenever it comes:
    // a flush's frames that reach the player after its own next step bring a departure a
    // tick later than the spots it reported would have it.
    enum class Told : char { unknown, record, gone };
    std::vector<Told> told(field.spots.size(), Told::unknown);
    std::vector<std::size_t> departed;
    // The presence frames heard in the tick under way. A tick counts whole, from a step made
    // once the world was full to the next: the frames heard before the first such step or
    // after the last would stand against no tick's view.
    std::uint64_t heard_in_tick = 0;
    bool tick_counts = false;
    const auto heard = [&](const QKFrame& f) {
      ++heard_in_tick;
      if (f.body.size() < 4 || !field.full.load(std::memory_order_acquire)) return;
      const std::optional<std::size_t> m = field.player_of(core::load_u32(f.body.data()));
      if (!m || *m == self) return;
      if (f.subop == p::SUB_PLAYER_GONE) {
        if (told[*m] != Told::gone) departed.push_back(*m);
        told[*m] = Told::gone;
      } else {
        told[*m] = Told::record;
      }
      if (f.subop == p::SUB_PLAYER_GONE || f.body.size() < 16) {
        news[*m] = -1;
        return;
      }
      if (const auto at =
              field.reported_at(*m, core::load_u32(f.body.data() + 8), core::load_u32(f.body.data() + 12)))
        news[*m] = std::max(news[*m], *at);
      else
        ++unmatched;
    };
    // At each of its ticks once the world is full and settled (NEWS_SETTLE), until the stop:
    // every other player's step made two ticks ago (or its newest before), while both stand
    // well in view, must have been told by now.
    const auto judge = [&] {
      const double now = std::chrono::duration<double>(Clock::now() - field.origin).count();
      const double full = field.full_s.load();
      for (std::size_t m = 0; m < field.spots.size(); ++m) {
        if (m == self) continue;
        const std::optional<Field::Report> r = field.report_before(m, now - NEWS_WITHIN);
        if (!r || r->at < full + NEWS_SETTLE || !field.well_in_view(self, m, *r)) continue;
        ++checked;
        if (news[m] >= r->at) continue;
        ++late_checks;
        if (!late[m]) {
          late[m] = 1;
          ++late_pairs;
        }
      }
    };
    Walker w(c, seat, static_cast<std::uint32_t>(self) + 1, field.crowd, t.grids);
    const Hooks hooks{.done = [&] { return field.stop.load(); },
                      .counting = [&] { return field.full.load(); },
                      .spot =
                          [&](std::uint64_t spot) {
                            // The tick that ends now is counted before its step: what the player hears
                            // at it the server told of the spot it stood on during that tick.
                            if (tick_counts) {
                              ++ticks;
                              presence += heard_in_tick;
                              in_view += static_cast<std::uint64_t>(field.others_in_view(self));
                              for (const std::size_t m : departed)
                                if (!field.in_view_of(self, m)) ++in_view;
                            }
                            heard_in_tick = 0;
                            departed.clear();
                            if (field.full.load()) {
                              tick_counts = true;
                              if (!field.stop.load()) judge();
                            }
                            field.before[self].store(field.spots[self].load(std::memory_order_relaxed),
                                                     std::memory_order_relaxed);
                            field.spots[self].store(spot, std::memory_order_relaxed);
                            field.reported(self, static_cast<std::uint32_t>(spot >> 24 & 0xFFFFFF),
                                           static_cast<std::uint32_t>(spot & 0xFFFFFF));
                          },
                      .moved = [&](std::uint32_t x, std::uint32_t y) { field.set_down(self, x, y); },
                      .answered =
                          [&](double ms, bool counts) {
                            if (counts) bags.push_back(ms);
                          },
                      .heard = heard};
    w.play(hooks, BAG_EVERY, put_back);
    std::lock_guard lock(field.mu);
    field.bag_ms.insert(field.bag_ms.end(), bags.begin(), bags.end());
    field.presence += presence;
    field.ticks += ticks;
    field.in_view += in_view;
    field.put_back += put_back;
    field.news_checked += checked;
    field.news_late += late_checks;
    field.late_pairs += late_pairs;
    field.news_unmatched += unmatched;
  } catch (const std::exception& e) {
    field.failed.fetch_add(1);
    std::lock_guard lock(field.mu);
    field.failures.push_back(a.name + ": " + e.what());
  }
}

std::vector<double> alone(const Target& t, const Account& a, int answers, double every) {
  Conn c = logged_in_conn(t, a);
  const Seat seat = entered(c, a);
  std::vector<double> ms;
  std::uint64_t put_back = 0;
  Walker w(c, seat, 0, false, t.grids);
  w.play({.done = [&] { return static_cast<int>(ms.size()) >= answers; },
          .counting = [] { return true; },
          .spot = [](std::uint64_t) {},
          .answered = [&](double m, bool) { ms.push_back(m); }},
         every, put_back);
  return ms;
}

std::vector<double> watch(const Target& t, const Account& a, double every, const std::function<void()>& in,
                          const std::function<bool()>& done) {
  Conn c = logged_in_conn(t, a);
  const Seat seat = entered(c, a);
  in();
  std::vector<double> ms;
  std::uint64_t put_back = 0;
  Walker w(c, seat, 1, false, t.grids);
  w.play({.done = done,
          .counting = [] { return true; },
          .spot = [](std::uint64_t) {},
          .answered = [&](double m, bool) { ms.push_back(m); }},
         every, put_back);
  return ms;
}

}  // namespace ks2::loaddriver
