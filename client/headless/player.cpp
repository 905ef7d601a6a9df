#include "client/headless/player.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <thread>

#include "client/net/tls.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/defiler/defiler.h"
#include "rules/deific/rounds.h"
#include "rules/holy/install.h"
#include "rules/pvp/pvp.h"

namespace ks2::client::headless {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.headless");
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The pin: the digest of the certificate file. A file that does not read is the
// player's first error.
std::string pin_of(const fs::path& cert) {
  try {
    return client::net::tls::pinned_fingerprint(cert);
  } catch (const core::Error& e) {
    throw PlayerError("the server's certificate " + cert.string() + " does not read: " + e.what());
  }
}

// The code of the newest message in `folder` (by file name) to `account` that carries a
// verification code: its "Account:" line names the account (any case), its "Subject:"
// line says verification, and its "Code:" line holds the code.
std::optional<std::string> mailed_code(const fs::path& folder, const std::string& account) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) files.push_back(e.path());
  std::sort(files.rbegin(), files.rend());
  const std::string want = core::text::lower(core::text::strip(account));
  for (const fs::path& f : files) {
    const std::optional<std::string> text = core::try_read_file(f);
    if (!text || text->size() > 64 * 1024) continue;
    std::optional<std::string> to, code;
    bool verification = false;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Account: ")) to = core::text::lower(core::text::strip(line.substr(9)));
      if (line.starts_with("Subject: ")) verification = line.find("verification") != std::string::npos;
      if (line.starts_with("Code: ")) code = core::text::strip(line.substr(6));
    }
    if (to == want && verification && code) return code;
  }
  return std::nullopt;
}

// What the trade's state shows of this side's offer that is not `gifts` and `gold` (as the
// offer body sends them: gold below 0 as 0, the first three cells); empty when it is.
std::string offer_held(const ns::TradeState& t, const std::vector<ns::Gift>& gifts, std::int64_t gold) {
  std::string off;
  if (static_cast<std::int64_t>(t.my_gold) != std::max<std::int64_t>(gold, 0))
    off = std::to_string(t.my_gold) + " gold, not " + std::to_string(gold);
  const std::size_t cells = std::min<std::size_t>(gifts.size(), ns::TRADE_MAX_ITEMS);
  bool same = t.my_items.size() == cells;
  for (std::size_t i = 0; same && i < cells; ++i)
    same = static_cast<std::int64_t>(t.my_items[i].slot) == gifts[i].first &&
           static_cast<std::int64_t>(t.my_items[i].qty) == std::max<std::int64_t>(gifts[i].second, 1);
  if (!same)
    off += (off.empty() ? "" : "; ") + std::to_string(t.my_items.size()) + " stack(s), not " +
           std::to_string(cells) + " as offered";
  return off;
}

}  // namespace

Player::Player(Options options)
    : options_(std::move(options)),
      lines_("ks2.headless", "headless player " + options_.account),
      client_(options_.host, options_.port, pin_of(options_.cert)),
      session_(client_) {
  // The pet rows read carry the Defiler's picks, the quest picks a Deific round's, and the
  // Holy lines of the bag's and the Vault's pieces read by the Holy Set's rules, as the game
  // client reads them.
  rules::defiler::install();
  rules::deific::install();
  rules::holy::install();
  client_.set_waker([this] {
    {
      std::lock_guard lock(wake_mu_);
      news_ = true;
    }
    woken_.notify_one();
  });
}

Player::~Player() {
  client_.set_waker({});
  client_.close();
}

void Player::fail(const std::string& what) const {
  throw PlayerError(what);
}

void Player::pump() {
  session_.pump();
  for (ns::FightEntry& e : session_.poll_fight_events()) fights_.push_back(std::move(e));
}

void Player::wait_for(const std::string& what, const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options_.timeout));
  for (;;) {
    pump();
    if (done()) return;
    if (session_.state == ns::State::ERROR || (!client_.connected() && !client_.connecting())) {
      fail(what + ": the connection was lost (" + client_.error().value_or("closed by the server") + ")");
    }
    if (Clock::now() >= until) {
      fail(what + ": no answer within " + std::to_string(static_cast<int>(options_.timeout)) + " s");
    }
    std::unique_lock lock(wake_mu_);
    woken_.wait_for(lock, 20ms, [this] { return news_; });
    news_ = false;
  }
}

void Player::pump_for(std::chrono::milliseconds d) {
  const auto until = Clock::now() + d;
  while (Clock::now() < until) {
    pump();
    std::unique_lock lock(wake_mu_);
    woken_.wait_for(lock, std::min<Clock::duration>(20ms, until - Clock::now()), [this] { return news_; });
    news_ = false;
  }
}

void Player::connect() {
  client_.begin_connect(options_.timeout);
  std::optional<bool> landed;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options_.timeout + 1.0));
  while (!(landed = client_.poll_connect())) {
    if (Clock::now() >= until)
      fail("connecting to " + options_.host + ":" + std::to_string(options_.port) + ": timed out");
    std::unique_lock lock(wake_mu_);
    woken_.wait_for(lock, 20ms, [this] { return news_; });
    news_ = false;
  }
  if (!*landed) {
    fail("connecting to " + options_.host + ":" + std::to_string(options_.port) + ": " +
         client_.error().value_or("refused"));
  }
  session_.start();
  wait_for("the hello", [this] { return session_.can_login(); });
}

void Player::register_account() {
  if (!session_.can_login()) fail("the registration: not connected and waiting for a log-in");
  session_.register_account(options_.account, options_.email, options_.password);
  wait_for("the registration of " + options_.account,
           [this] { return session_.register_result.has_value(); });
  const ns::RegisterResult r = *session_.register_result;
  if (r.code != ns::AUTH_OK) {
    fail("the registration of " + options_.account + " was refused (" + std::to_string(r.code) +
         "): " + (r.reason.empty() ? std::string("no reason given") : r.reason));
  }
  logger()->info("registered account {} ({})", options_.account, r.account_id);
  if (options_.mail.empty()) return;
  const std::optional<std::string> code = mailed_code(options_.mail, options_.account);
  if (!code) fail("no verification code for " + options_.account + " in " + options_.mail.string());
  session_.submit_verify(options_.account, *code);
  wait_for("the verification of " + options_.account, [this] { return session_.verify_result.has_value(); });
  const ns::AuthResult v = *session_.verify_result;
  if (v.code != ns::AUTH_OK) {
    fail("the verification of " + options_.account + " was refused (" + std::to_string(v.code) +
         "): " + (v.reason.empty() ? std::string("no reason given") : v.reason));
  }
  logger()->info("verified account {}", options_.account);
}

void Player::log_in() {
  if (!session_.can_login()) fail("the log-in: not connected and waiting for a log-in");
  session_.login_error.reset();
  session_.login(options_.account, options_.password);
  wait_for("the log-in of " + options_.account,
           [this] { return session_.state == ns::State::CHAR_LIST || session_.login_error.has_value(); });
  if (session_.login_error)
    fail("the log-in of " + options_.account + " was refused: " + *session_.login_error);
}

ns::Character Player::enter(const std::optional<std::string>& name, int cls, int gender) {
  if (session_.state != ns::State::CHAR_LIST) fail("entering the world: the roster is not held");
  const auto find = [&]() -> std::optional<ns::Character> {
    for (const ns::Character& c : session_.characters) {
      if (!name || c.name == *name) return c;
    }
    return std::nullopt;
  };
  std::optional<ns::Character> picked = find();
  if (!picked && name) {
    session_.create_refusal.reset();
    session_.create_character(*name, cls, gender);
    // The server answers a creation with a refusal or with nothing: the roster asked for
    // again shows the new character.
    session_.request_char_list();
    wait_for("the creation of " + *name, [&] {
      return session_.create_refusal.has_value() || (session_.state == ns::State::CHAR_LIST && find());
    });
    if (session_.create_refusal)
      fail("the creation of " + *name + " was refused: " + *session_.create_refusal);
    picked = find();
  }
  if (!picked)
    fail(name ? "entering the world: no character " + *name : "entering the world: the roster is empty");
  session_.select_refusal.reset();
  session_.select(*picked);
  wait_for("entering the world as " + picked->name,
           [this] { return session_.location.has_value() || session_.select_refusal.has_value(); });
  if (session_.select_refusal)
    fail("entering the world as " + picked->name + " was refused: " + *session_.select_refusal);
  character_ = *picked;
  session_.my_char_id = picked->id;
  map_ = session_.location->map;
  spot_ = {session_.location->x, session_.location->y};
  lines_.info("{} entered map {} at ({}, {})", picked->name, map_, spot_.x, spot_.y);
  return *picked;
}

std::vector<FightOutcome> Player::walk(const std::vector<Spot>& path, double pace, bool stop_at_fight) {
  if (!session_.location) fail("walking: the character is not in the world");
  if (!(pace > 0)) fail("walking: the pace must be above 0");
  std::vector<FightOutcome> fought;
  double x = spot_.x, y = spot_.y;
  double since_tick = 0, since_save = 0;
  const auto tick = std::chrono::duration<double>(WALK_TICK / pace);
  for (const Spot& to : path) {
    for (;;) {
      const double dx = to.x - x, dy = to.y - y;
      const double left = std::hypot(dx, dy);
      if (left <= WALK_STEP) {
        x = to.x;
        y = to.y;
      } else {
        x += dx / left * WALK_STEP;
        y += dy / left * WALK_STEP;
      }
      spot_ = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
      since_tick += WALK_TICK;
      since_save += WALK_TICK;
      if (since_tick >= POSITION_EVERY) {
        since_tick = 0;
        session_.report_position(character_.id, x, y);
      }
      if (since_save >= SAVE_EVERY) {
        since_save = 0;
        session_.save_location(map_, x, y);
      }
      pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(tick));
      if (!client_.connected())
        fail("walking: the connection was lost (" + client_.error().value_or("closed") + ")");
      // A step the server refused comes back as the spot it holds, which the client obeys
      // (and walks on from).
      if (const auto back = session_.take_relocation()) {
        lines_.warn("{}: the server put the character back on map {} at ({}, {})", character_.name, back->map,
                    back->x, back->y);
        map_ = back->map;
        x = back->x;
        y = back->y;
        spot_ = {back->x, back->y};
      }
      // A fight the server starts on the way stops the walk until it is over.
      if (auto e = next_fight_entry()) {
        if (e->kind == ns::FightKind::Start) {
          if (stop_at_fight) {
            fights_.push_front(std::move(*e));
            return fought;
          }
          fought.push_back(fight_started(*e));
        }
      }
      if (spot_ == to) break;
    }
    session_.report_position(character_.id, x, y);
    session_.save_location(map_, x, y);
    since_save = 0;
  }
  return fought;
}

std::vector<FightOutcome> Player::fight_waiting() {
  std::vector<FightOutcome> fought;
  while (auto e = next_fight_entry()) {
    if (e->kind == ns::FightKind::Start) fought.push_back(fight_started(*e));
  }
  return fought;
}

std::optional<ns::FightEntry> Player::next_fight_entry() {
  pump();
  if (fights_.empty()) return std::nullopt;
  ns::FightEntry e = std::move(fights_.front());
  fights_.pop_front();
  return e;
}

FightOutcome Player::fight(const std::optional<FightAsk>& ask) {
  if (!session_.location) fail("the fight: the character is not in the world");
  if (ask) {
    session_.talk(ask->npc);
    session_.request_fight(ask->fight);
  }
  return fight_started(wait_fight(FightKind::Start));
}

FightOutcome Player::duel(std::uint32_t partner) {
  if (!session_.location) fail("the duel: the character is not in the world");
  (void)session_.poll_pvp_notices();
  if (!session_.challenge(partner)) fail("the duel: the challenge was not sent");
  std::optional<ns::FightEntry> start;
  std::optional<ns::PvpNotice> refused;
  wait_for("the duel with " + std::to_string(partner), [&] {
    for (ns::PvpNotice& n : session_.poll_pvp_notices()) refused = std::move(n);
    while (!start && !refused) {
      auto e = next_fight_entry();
      if (!e) break;
      if (e->kind == ns::FightKind::Start) start = std::move(*e);
    }
    return start || refused;
  });
  if (!start)
    fail("the duel with " + std::to_string(partner) + " was refused: \"" +
         rules::pvp::line(refused->code, refused->name, refused->value) + "\"");
  return fight_started(*start);
}

ns::FightEntry Player::wait_fight(FightKind kind) {
  std::optional<ns::FightEntry> got;
  wait_for("the fight's " + std::string(ns::fight_kind_name(kind)), [&] {
    while (auto e = next_fight_entry()) {
      if (e->kind == kind) {
        got = std::move(*e);
        return true;
      }
    }
    return false;
  });
  return std::move(*got);
}

FightOutcome Player::fight_started(const ns::FightEntry& start) {
  const auto began = Clock::now();
  FightOutcome out;
  // The fighters' hit points by unit id, and which stand on the other side.
  std::map<std::uint32_t, std::int32_t> hp;
  std::vector<std::uint32_t> enemies;
  // The pet's row is ordered while a pet of this side is on the field and its orders are
  // taken.
  bool pet_out = false;
  const auto seat = [&](const ns::FightMembers& m) {
    for (const ns::FightMember& u : m.members) {
      hp[u.id] = u.hp;
      if (u.slot < 10 && u.type == ns::FIGHTER_PET) pet_out = true;
      if (u.slot >= 10 && std::find(enemies.begin(), enemies.end(), u.id) == enemies.end())
        enemies.push_back(u.id);
    }
  };
  seat(start.members);
  auto last_sent = Clock::now();
  const auto order = [&] {
    const auto standing =
        std::find_if(enemies.begin(), enemies.end(), [&](std::uint32_t id) { return hp[id] > 0; });
    if (standing == enemies.end()) return;  // the end is on its way
    ns::FightAction a{.cmd = ORDER_ATTACK, .target_id = *standing};
    if (pet_out) {
      a.pet_cmd = ORDER_ATTACK;
      a.pet_target_id = *standing;
    }
    session_.send_fight_action(a);
    last_sent = Clock::now();
  };
  order();
  for (;;) {
    std::optional<ns::FightEntry> got;
    wait_for("the fight's round " + std::to_string(out.rounds + 1),
             [&] { return (got = next_fight_entry()).has_value(); });
    if (got->kind == ns::FightKind::Join) {
      seat(got->members);
    } else if (got->kind == ns::FightKind::Refused) {
      // A refused order leaves the round open: the next standing enemy is attacked.
      ++out.refusals;
      lines_.warn("{}: an order was refused (reason {}, row {}, command {})", character_.name,
                  got->refused.reason, got->refused.row, got->refused.cmd);
      if (out.refusals > 20) fail("the fight: the server refuses every order");
      if (got->refused.row == ROW_PET) pet_out = false;
      order();
    } else if (got->kind == ns::FightKind::Round) {
      for (const ns::FightEvent& ev : got->round.events) {
        if (hp.contains(ev.tgt)) hp[ev.tgt] = ev.tgt_hp;
        if (ev.flags & (1u << 3)) hp[ev.tgt] = 0;  // fell
      }
      if (got->round.phase == ns::ROUND_WAIT) {
        session_.send_fight_ack(got->round.round, got->round.seq);
      } else {
        out.rounds = got->round.round;
        session_.send_fight_ack(got->round.round);
        order();
      }
      last_sent = Clock::now();
    } else if (got->kind == ns::FightKind::End) {
      out.end = got->end;
      out.seconds = seconds_since(began);
      out.settle_seconds = seconds_since(last_sent);
      lines_.info("{}: the fight ended ({}) after {} round(s): {} experience, {} gold, level {}",
                  character_.name, out.won() ? "won" : "not won", out.rounds, out.end.exp, out.end.gold,
                  out.end.level);
      return out;
    }
  }
}

// The trade notices heard since a trade began, and the code of the first that ends it.
struct Player::TradeTalk {
  Player& p;
  std::vector<ns::TradeNotice> notices;
  Clock::time_point began = Clock::now();

  // Takes what came; whether a notice of `code` has.
  bool heard(std::uint32_t code) {
    for (ns::TradeNotice& n : p.session_.poll_trade_notices()) notices.push_back(std::move(n));
    return std::any_of(notices.begin(), notices.end(),
                       [&](const ns::TradeNotice& n) { return n.code == code; });
  }
  const ns::TradeNotice* asked() {
    heard(ns::TRADE_ASKED);
    for (const ns::TradeNotice& n : notices) {
      if (n.code == ns::TRADE_ASKED) return &n;
    }
    return nullptr;
  }
  // Whether `partner` has asked this side to trade.
  bool asked_by(std::uint32_t partner) {
    heard(ns::TRADE_ASKED);
    return std::any_of(notices.begin(), notices.end(), [&](const ns::TradeNotice& n) {
      return n.code == ns::TRADE_ASKED && n.other_id == partner;
    });
  }
  // The first notice since `from` that ends the trade. Once the trade has opened, only what
  // came after its opening ends it: the refusal of an ask that crossed the one the server
  // opened on is behind it.
  std::optional<std::uint32_t> ended() {
    heard(0);
    std::size_t at = from;
    for (std::size_t i = from; i < notices.size(); ++i) {
      if (notices[i].code == ns::TRADE_OPENED) {
        at = i + 1;
        break;
      }
    }
    for (std::size_t i = at; i < notices.size(); ++i) {
      const std::uint32_t code = notices[i].code;
      if (code != ns::TRADE_ASKED && code != ns::TRADE_OPENED && code != ns::TRADE_SENT) return code;
    }
    return std::nullopt;
  }
  // Notices before this one are about asks the trade no longer waits on.
  std::size_t from = 0;
  TradeOutcome outcome() { return {ended().value_or(0), seconds_since(began)}; }
};

TradeOutcome Player::trade(std::uint32_t partner, const std::vector<ns::Gift>& gifts, std::int64_t gold) {
  if (!session_.location) fail("the trade: the character is not in the world");
  TradeTalk talk{*this};
  const std::string with = "the trade with " + std::to_string(partner);
  session_.trade_ask(partner);
  // The partner opens the trade, or asks back (then this side answers).
  wait_for(with + ": the answer to the ask",
           [&] { return talk.heard(ns::TRADE_OPENED) || talk.asked_by(partner) || talk.ended(); });
  if (!talk.heard(ns::TRADE_OPENED)) {
    if (!talk.asked_by(partner)) return talk.outcome();
    // The server's word on this side's own ask (refused while the partner's stands) comes
    // first; it is behind the answer and ends nothing.
    wait_for(with + ": the word on the ask", [&] { return talk.heard(ns::TRADE_SENT) || talk.ended(); });
    talk.from = talk.notices.size();
    session_.trade_answer(partner, ns::TRADE_ACCEPT);
  }
  return settle_trade(talk, with, gifts, gold);
}

TradeOutcome Player::answer_trade(const std::vector<ns::Gift>& gifts, std::int64_t gold) {
  if (!session_.location) fail("the trade: the character is not in the world");
  TradeTalk talk{*this};
  wait_for("a trade ask", [&] { return talk.asked() != nullptr; });
  const std::uint32_t partner = talk.asked()->other_id;
  session_.trade_answer(partner, ns::TRADE_ACCEPT);
  return settle_trade(talk, "the trade with " + std::to_string(partner), gifts, gold);
}

TradeOutcome Player::settle_trade(TradeTalk& talk, const std::string& with,
                                  const std::vector<ns::Gift>& gifts, std::int64_t gold) {
  // Opened by this trade's own notice: a state alone may be an older one.
  wait_for(with + ": the opening",
           [&] { return (talk.heard(ns::TRADE_OPENED) && session_.in_trade()) || talk.ended(); });
  if (talk.ended()) return talk.outcome();
  const std::uint64_t offered_at = session_.trade_version;
  session_.trade_offer(gold, gifts);
  wait_for(with + ": the offer", [&] { return session_.trade_version > offered_at || talk.ended(); });
  if (talk.ended()) return talk.outcome();
  session_.trade_action(ns::TRADE_LOCK);
  wait_for(with + ": both sides locked",
           [&] { return (session_.trade && session_.trade->both_locked()) || talk.ended(); });
  if (talk.ended()) return talk.outcome();
  // Confirmed only when the server holds the offer as it was made.
  if (const std::string held = offer_held(*session_.trade, gifts, gold); !held.empty()) {
    session_.trade_action(ns::TRADE_CANCEL);
    fail(with + ": the server holds another offer than the one made (" + held + ")");
  }
  session_.trade_action(ns::TRADE_CONFIRM);
  wait_for(with + ": the settlement", [&] { return talk.ended().has_value(); });
  return talk.outcome();
}

std::map<std::uint32_t, ns::Stack> Player::bag() {
  // The dump replaces the whole bag; an empty bag reads as no answer.
  session_.inventory.clear();
  session_.request_inventory();
  wait_for("the bag", [&] { return !session_.inventory.empty(); });
  return session_.inventory;
}

void Player::quit() {
  if (session_.location && client_.connected()) {
    session_.save_location(map_, spot_.x, spot_.y);
    // The save is sent before the close: what the system holds goes out first.
    pump_for(50ms);
  }
  client_.close();
  lines_.info("{} quit", character_.name.empty() ? options_.account : character_.name);
}

void Player::vanish() {
  client_.close();
}

}  // namespace ks2::client::headless
