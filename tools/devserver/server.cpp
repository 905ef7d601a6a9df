#include "tools/devserver/server.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paced.h"
#include "rules/common/data_dir.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/encounters/tables.h"
#include "rules/events/labels.h"
#include "rules/events/placement.h"
#include "rules/events/table.h"
#include "rules/maps/zones.h"
#include "rules/pets/crystals.h"
#include "rules/treasure.h"
#include "server/accounts/character/gm_marks.h"
#include "server/host/host.h"
#include "server/host/link.h"
#include "server/movement/exits.h"
#include "server/serve/router.h"
#include "server/settings.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/core.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

using namespace std::chrono_literals;
using proto::QKFrame;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The conversation threads KS2_CONVERSATION_THREADS asks for (1 to 4096), when it is set.
std::optional<std::size_t> conversation_threads_from_env() {
  const char* v = std::getenv("KS2_CONVERSATION_THREADS");
  if (v == nullptr || *v == '\0') return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < 1 || n > 4096)
    throw core::ValueError(std::string("KS2_CONVERSATION_THREADS: not a count from 1 to 4096: '") + v + "'");
  return static_cast<std::size_t>(n);
}

}  // namespace

host::Cert state_cert(const fs::path& state) {
  const fs::path crt = state / CERT_FILE, key = state / KEY_FILE;
  std::optional<std::string> crt_text, key_text;
  try {
    crt_text = core::read_file(crt);
  } catch (const core::NotFoundError&) {
  }
  try {
    key_text = core::read_file(key);
  } catch (const core::NotFoundError&) {
  }
  if (crt_text && key_text) {
    try {
      return host::cert_from_pem(*crt_text, *key_text);
    } catch (const core::ValueError& e) {
      logger()->warn("the certificate in {} does not read ({}); it is kept aside and a new one made",
                     state.string(), e.what());
    }
  }
  for (const fs::path& p : {crt, key}) {
    std::error_code ec;
    if (fs::exists(p, ec)) {
      fs::rename(p, aside(p), ec);
      if (ec) throw core::IoError("cannot move " + p.string() + " aside", ec.value());
    }
  }
  host::Cert cert = host::make_cert("localhost", -3600, 10L * 365 * 86400);
  core::write_atomic(key, cert.key_pem, {.mode = 0600});
  core::write_atomic(crt, cert.cert_pem);
  logger()->info("made the certificate {} (SHA-256 {})", crt.string(), cert.fingerprint);
  return cert;
}

// The rules read the served world's own tables (the pet species among them) while the
// server runs, and the world is the folder the rules take for the program's own (its
// tools/map/zone_labels.json beside data/, not the executable's folder); the folders read
// before come back when it stops. The rules that read map files themselves (the exit
// strips, the event placement's walk grids) read the served world's map folder unless one
// of their own is named (KS2_MAP_DIR). The event table, the encounter tables, the Daily
// Blessings' store and the map readers fix their files at their first use: they are told
// to look again each time the folder changes (a process that serves one world after
// another, as the tests do).
struct TablesDir {
  explicit TablesDir(const fs::path& world)
      : before(rules::data_dir::get()), before_program(rules::data_dir::program()) {
    rules::data_dir::set_program(world);
    const char* maps = std::getenv("KS2_MAP_DIR");
    if (maps == nullptr || *maps == '\0') {
      setenv("KS2_MAP_DIR", (world / "map").c_str(), 1);
      named_maps = true;
    }
    forget_fixed_files();
  }
  ~TablesDir() {
    rules::data_dir::set_program(before_program);
    rules::data_dir::set(before);
    if (named_maps) unsetenv("KS2_MAP_DIR");
    forget_fixed_files();
  }
  static void forget_fixed_files() {
    rules::events::testing::reset();
    rules::events::testing::set_labels_path(std::nullopt);
    rules::dailyblessing::testing::reset();
    rules::encounters::testing::reset();
    rules::zones::testing::reset();
    rules::treasure::testing::reset();
    rules::petres::reset_cache();
    rules::events::testing::reset_npc_blocked();
    server::movement::reset_exit_caches();
  }
  TablesDir(const TablesDir&) = delete;
  TablesDir& operator=(const TablesDir&) = delete;
  fs::path before;
  fs::path before_program;
  bool named_maps = false;  // KS2_MAP_DIR was set here
};

namespace {

// One connection's conversation: its Play, answering the frames the host hands it and
// ticking it, on the conversation thread that runs its turn.
class PlayTalk final : public host::Responder {
 public:
  PlayTalk(Shared& shared, ServerCore& core, host::Line& line)
      : core_(core), no_(line.no()), play_(shared, line.peer()) {
    play_.share_world_bodies();  // `send` reads Reply::bytes
    play_.wake_with(line.waker());
    play_.park_with(line.waker());  // a log-in's hash holds no conversation thread
  }

  std::function<void()> when_gone() override { return play_.when_gone(); }

  host::Stage stage() const override {
    switch (play_.stage()) {
      case Play::Stage::Hello:
        return host::Stage::Hello;
      case Play::Stage::Account:
        return host::Stage::LogIn;
      default:
        return host::Stage::Served;
    }
  }

  // The frames whose rows run whole on the loop, the operator's look and the tick with its
  // next due time go in one hand-off to the loop: every connection is ticked several times
  // a second, and a wait on the loop for each frame, the tick and its due time cost the
  // loop more in the hand-offs than in the work. A frame whose row waits for work off the
  // loop (a log-in's hash) is answered between them on its own, what came before it sent
  // first; one that parks (its hash under way) ends the turn, and the frames after it wait
  // for the turn its answer wakes. No frame is answered once the line has no room, nor more
  // than the outbox's room of answers made in one hand-off.
  Turn turn(std::span<const QKFrame> frames, host::Line& line) override {
    if (play_.parked()) {
      // The parked request goes on first, once its answer came.
      std::optional<std::vector<Reply>> resumed = play_.resume();
      if (resumed) send(line, *resumed);
      if (!resumed || play_.parked()) return {.answered = 0, .next = std::nullopt, .parked = true};
    }
    std::vector<Reply> out;                // answered and not yet sent, in the order made
    std::vector<Play::Answered> answered;  // the frames of the loop's pass, settled after it
    std::size_t pending = 0;
    const auto flush = [&] {
      send(line, out);
      out.clear();
      pending = 0;
    };
    if (frames.empty() && due_ && Clock::now() < *due_ && play_.stage() == Play::Stage::World) {
      // Woken before its tick by what the world left it: that alone is sent.
      send(line, play_.waiting());
      return {.answered = 0, .next = due_};
    }
    try {
      bool cut = false, ticked = false;
      std::optional<Clock::time_point> next;
      // The frame to answer next, its row found and its request read once (`incoming`): for
      // where it runs and for its answer. One read but left to the next turn is read again there.
      std::size_t i = 0;
      std::optional<server::serve::Incoming> read;
      const auto incoming = [&]() -> const server::serve::Incoming& {
        if (!read) read = play_.read(frames[i]);
        return *read;
      };
      const auto answer_one = [&] {
        const QKFrame& f = frames[i];
        heard(no_, f);
        Play::Answered a{.begin = out.size(), .changes_before = play_.changes_routed()};
        const server::serve::Incoming in = read ? *std::exchange(read, std::nullopt) : play_.read(f);
        ++i;
        for (Reply& r : play_.handle(f, in, Clock::now())) {
          pending += r.bytes().size() + proto::HEADER_LEN;
          out.push_back(std::move(r));
        }
        a.end = out.size();
        a.changes_after = play_.changes_routed();
        if (a.changes_after != a.changes_before) answered.push_back(a);
      };
      const auto after_frames = [&] {
        ticked = true;
        if (play_.closing()) return;
        if (auto lines = operator_cut(core_, play_.session())) {
          std::ranges::move(*lines, std::back_inserter(out));
          cut = true;
          return;
        }
        const auto at = Clock::now();
        std::ranges::move(play_.tick(at), std::back_inserter(out));
        next = at + 250ms;
        if (const auto due = play_.due()) next = std::min(*next, *due);
      };
      while (i < frames.size() && !play_.closing() && line.room()) {
        if (!play_.on_loop(incoming())) {
          flush();
          answer_one();
          if (play_.parked()) {
            flush();
            return {.answered = i, .next = std::nullopt, .parked = true};
          }
          continue;
        }
        // One hand-off to the loop makes the answers the host's outbox has room for.
        const std::size_t budget = line.room_left();
        core_.call([&] {
          while (i < frames.size() && !play_.closing() && pending < budget && play_.on_loop(incoming()))
            answer_one();
          if (i == frames.size() || play_.closing()) after_frames();
        });
        // The pass is over, its record appended or not: a change that was not written is
        // answered with its refusal.
        out = play_.settle(std::move(out), std::exchange(answered, {}));
        flush();
      }
      if (!ticked && !play_.closing() && i == frames.size()) core_.call(after_frames);
      flush();
      if (play_.closing()) {
        // A rename or a rebirth went through, or the connection refused too many
        // passwords: the player logs in again, on a new connection.
        line.close("for a new log-in");
      } else if (cut) {
        line.close("the operator banned or deleted its account");
      }
      due_ = next;
      return {.answered = i, .next = next};
    } catch (const std::exception&) {
      send(line, out);
      throw;
    }
  }

 private:
  void send(host::Line& line, const std::vector<Reply>& replies) const {
    if (replies.empty()) return;
    const bool told = logger()->should_log(spdlog::level::debug);
    // One write for all of them: a player on a busy map is sent hundreds of frames a
    // second, and a TLS record for each costs more than the frames.
    core::Bytes bytes;
    const auto add = [&](std::uint16_t op, std::uint16_t sub, const core::Bytes& body) {
      const core::Bytes frame = proto::build(op, sub, body);
      if (told)
        logger()->debug("connection {} {}", no_, describe(QKFrame(proto::SERVER_ACK, sub, op, body), false));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    };
    for (const Reply& r : replies) {
      if (r.batch && !told) {
        // A flush's presence records, their frames made once for every receiver.
        r.batch->frames_for(r.to, bytes);
      } else if (r.batch) {
        r.batch->each_for(r.to, [&](const server::world::Body& b) { add(r.opcode, r.subop, b.bytes()); });
      } else {
        add(r.opcode, r.subop, r.bytes());
      }
    }
    line.send(std::move(bytes));
  }

  static void heard(std::uint64_t no, const QKFrame& f) {
    if (logger()->should_log(spdlog::level::debug))
      logger()->debug("connection {} {}", no, describe(f, true));
  }

  ServerCore& core_;
  std::uint64_t no_;
  Play play_;
  std::optional<Clock::time_point> due_;  // the next turn its last tick asked for
};

// The limits the server is given, the conversation threads KS2_CONVERSATION_THREADS names
// among them.
host::Limits limits_of(const Options& options) {
  host::Limits l = options.limits;
  if (const auto n = conversation_threads_from_env()) l.conversation_threads = *n;
  return l;
}

}  // namespace

struct DevServer::Impl {
  Options options;
  TablesDir tables;
  DevWorld world;
  ServerCore core;
  Shared shared;
  host::Cert cert;
  host::SslCtxPtr ctx;
  // The operator's socket (admin.h); gone before the stores it reaches.
  std::unique_ptr<AdminDesk> admin;
  // The server's logger's level before a trace lowered it.
  std::optional<spdlog::level::level_enum> level_before;
  std::unique_ptr<host::Host> host;

  explicit Impl(Options o)
      : options(std::move(o)),
        tables(options.world),
        world(options.world),
        core(CoreOptions{.state = options.state,
                         .save_delay = options.save_delay,
                         .iterations = options.iterations,
                         // One hashing thread per spare core, as the account library's own.
                         .hash_workers = server::auth::hash_workers_from_env(),
                         .registration_burst = options.limits.per_address,
                         .online_wait = options.online_wait,
                         .world = options.world,
                         .set_aside_damaged = options.set_aside_damaged}),
        shared{world,
               core,
               options.round_wait,
               options.visitor_after,
               options.mail_after,
               options.trade_after,
               options.friend_after,
               options.crystal_after_fight,
               options.wild_fights},
        cert(state_cert(options.state)),
        ctx(host::server_context(cert)) {
    // The operator's tools read this world's tables on the folder once it is stopped.
    core::write_atomic(options.state / std::string(WORLD_FILE), fs::absolute(options.world).string() + "\n");
    // A developer's mark on a character of no developer account is cleared before anyone is served.
    core.call([&] { server::accounts::clear_stranger_gm_marks(core.characters()); });
    open_dev_account(core);
    // The development guilds, seated once in a guild store that holds none.
    if (const auto heroes = dev_characters(core); !heroes.empty()) seat_dev_guilds(core, heroes.front());
    admin = AdminDesk::open(core, options.state);
    // A trace lowers the logger from info to debug; one set quieter stays as it was set.
    if (options.trace && logger()->level() == spdlog::level::info) {
      level_before = logger()->level();
      logger()->set_level(spdlog::level::debug);
    }
    const host::Limits limits = limits_of(options);
    host = std::make_unique<host::Host>(
        ctx.get(), options.port, limits,
        [this](host::Line& line) { return std::make_unique<PlayTalk>(shared, core, line); }, "ks2.devserver",
        // A stranger's connection lines count on the clock its requests' lines count at.
        [this] { return core::log::Paced::at_seconds(core.loop().clock().now()); });
  }

  ~Impl() {
    host.reset();  // every conversation ends before the stores it reaches
    if (level_before) logger()->set_level(*level_before);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

// A setting of the rules that cannot be used stops the start before any store opens.
DevServer::DevServer(Options options)
    : impl_((server::check_settings(), std::make_unique<Impl>(std::move(options)))) {
  logger()->info("listening on 127.0.0.1:{} (world {}, {} NPCs)", impl_->host->port(),
                 impl_->options.world.string(), impl_->world.npc_count());
}

DevServer::~DevServer() = default;

std::uint16_t DevServer::port() const {
  return impl_->host->port();
}

ServerCore& DevServer::core() {
  return impl_->core;
}

fs::path DevServer::cert_path() const {
  return impl_->options.state / CERT_FILE;
}

}  // namespace ks2::devserver
