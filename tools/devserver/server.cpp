#include "tools/devserver/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/encounters/tables.h"
#include "rules/events/labels.h"
#include "rules/events/placement.h"
#include "rules/events/table.h"
#include "rules/maps/zones.h"
#include "rules/treasure.h"
#include "server/movement/exits.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/core.h"
#include "tools/devserver/play.h"
#include "tools/qkserve/link.h"

namespace ks2::devserver {

namespace {

using namespace std::chrono_literals;
using proto::QKFrame;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The address of a connection's peer, as its socket reports it.
std::string peer_of(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown";
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
  }
  return text[0] ? std::string(text) : std::string("unknown");
}

}  // namespace

qkserve::Cert state_cert(const fs::path& state) {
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
      return qkserve::cert_from_pem(*crt_text, *key_text);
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
  qkserve::Cert cert = qkserve::make_cert("localhost", -3600, 10L * 365 * 86400);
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
    rules::events::testing::reset_npc_blocked();
    server::movement::reset_exit_caches();
  }
  TablesDir(const TablesDir&) = delete;
  TablesDir& operator=(const TablesDir&) = delete;
  fs::path before;
  fs::path before_program;
  bool named_maps = false;  // KS2_MAP_DIR was set here
};

struct DevServer::Impl {
  Options options;
  TablesDir tables;
  DevWorld world;
  ServerCore core;
  Shared shared;
  qkserve::Cert cert;
  qkserve::SslCtxPtr ctx;
  qkserve::Listener listener;

  // A connection's thread and what the acceptor knows of it: its address, whether its
  // hand-shake has ended (only then does it count against the cap), and whether it ended.
  struct ConnState {
    std::string peer;
    std::atomic<bool> served{false};
    std::atomic<bool> done{false};
  };
  struct Conn {
    std::uint64_t no = 0;
    std::shared_ptr<ConnState> state;
    std::jthread thread;
    bool half_open() const {
      return !state->served && !state->done && !thread.get_stop_token().stop_requested();
    }
  };
  std::mutex mu;
  std::vector<Conn> conns;  // guarded by mu, oldest first
  std::uint64_t next_no = 0;
  std::jthread acceptor;
  // The operator's socket (admin.h); gone before the stores it reaches.
  std::unique_ptr<AdminDesk> admin;

  explicit Impl(Options o)
      : options(std::move(o)),
        tables(options.world),
        world(options.world),
        core(CoreOptions{.state = options.state,
                         .save_delay = options.save_delay,
                         .iterations = options.iterations,
                         // One hashing thread per spare core, as the account library's own.
                         .hash_workers = server::auth::hash_workers_from_env(),
                         .online_wait = options.online_wait,
                         .world = options.world}),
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
        ctx(qkserve::server_context(cert)),
        listener(options.port) {
    open_dev_account(core);
    // The development guilds, seated once in a guild store that holds none.
    if (const auto heroes = dev_characters(core); !heroes.empty()) seat_dev_guilds(core, heroes.front());
    admin = AdminDesk::open(core, options.state);
  }

  // Closes the oldest connection still in its hand-shake among those `of` picks, when
  // `limit` of them wait already. Called with mu held.
  template <class Of>
  void make_room(Of of, std::size_t limit, std::string_view why) {
    std::size_t waiting = 0;
    for (const Conn& c : conns) waiting += c.half_open() && of(c) ? 1 : 0;
    if (waiting < limit) return;
    for (Conn& c : conns) {
      if (!c.half_open() || !of(c)) continue;
      logger()->warn("connection {} of {} closed: its hand-shake had not ended and {} {}", c.no,
                     c.state->peer, waiting, why);
      c.thread.request_stop();
      return;
    }
  }

  void accept_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      const int fd = listener.accept(100ms);
      if (fd < 0) continue;
      auto state = std::make_shared<ConnState>();
      state->peer = peer_of(fd);
      std::lock_guard lock(mu);
      std::erase_if(conns, [](const Conn& c) { return c.state->done.load(); });
      const std::uint64_t no = ++next_no;
      make_room([&](const Conn& c) { return c.state->peer == state->peer; }, options.half_open_per_address,
                "more from that address wait");
      make_room([](const Conn&) { return true; }, std::max(HALF_OPEN_MAX, options.half_open_per_address),
                "more wait");
      conns.push_back({no, state, std::jthread([this, fd, no, state](std::stop_token st) {
                         serve(st, fd, no, *state);
                         state->done.store(true);
                       })});
    }
  }

  // Counts the connection among those served once its hand-shake has ended, or answers
  // false when the cap is reached.
  bool admit(std::uint64_t no, ConnState& state) {
    std::lock_guard lock(mu);
    const auto served = static_cast<std::size_t>(
        std::ranges::count_if(conns, [](const Conn& c) { return c.state->served && !c.state->done; }));
    if (served >= options.connections_max) {
      logger()->warn("connection {} closed at once: {} are served already", no, served);
      return false;
    }
    state.served = true;
    return true;
  }

  void send(qkserve::Link& link, std::uint64_t no, const std::vector<Reply>& replies) {
    if (replies.empty()) return;
    const bool told = logger()->should_log(spdlog::level::info);
    // One write for all of them: a player on a busy map is sent hundreds of frames a
    // second, and a TLS record and a system call for each cost more than the frames.
    core::Bytes bytes;
    for (const Reply& r : replies) {
      const core::Bytes frame = proto::build(r.opcode, r.subop, r.body);
      if (told)
        logger()->info("connection {} {}", no,
                       describe(QKFrame(proto::SERVER_ACK, r.subop, r.opcode, r.body), false));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    link.write_all(bytes);
  }

  static void heard(std::uint64_t no, const QKFrame& f) {
    if (logger()->should_log(spdlog::level::info)) logger()->info("connection {} {}", no, describe(f, true));
  }

  void serve(std::stop_token stop, int fd, std::uint64_t no, ConnState& state) {
    logger()->info("connection {} accepted from {}", no, state.peer);
    try {
      qkserve::Link link(fd, ctx.get(), stop);
      link.handshake(Clock::now() + options.handshake);
      if (!admit(no, state)) {
        link.close();
        logger()->info("connection {} closed", no);
        return;
      }
      qkserve::FrameBuffer frames;
      Play play(shared, state.peer);
      core::Bytes got;
      auto last_heard = Clock::now();
      for (;;) {
        auto deadline = Clock::now() + 250ms;
        if (const auto due = play.due()) deadline = std::min(deadline, *due);
        got.clear();
        if (link.read_some(got, deadline) > 0) {
          last_heard = Clock::now();
        } else if (Clock::now() - last_heard >= options.idle) {
          logger()->info("connection {} said nothing for {} s; closed", no,
                         std::chrono::duration_cast<std::chrono::seconds>(options.idle).count());
          link.close();
          break;
        }
        std::vector<QKFrame> in;
        try {
          in = frames.feed(got);
        } catch (const core::DecodeError& e) {
          logger()->warn("connection {} sent what is not QK framing ({}); closed", no, e.what());
          link.close();
          break;
        }
        for (const QKFrame& f : in) {
          heard(no, f);
          send(link, no, play.handle(f, Clock::now()));
          if (play.closing()) break;
        }
        if (play.closing()) {
          // A rename or a rebirth went through: the player logs in again.
          logger()->info("connection {} closed for a new log-in", no);
          link.close();
          break;
        }
        if (const auto cut = operator_cut(core, play.session())) {
          send(link, no, *cut);
          logger()->info("connection {} closed: the operator banned or deleted its account", no);
          link.close();
          break;
        }
        send(link, no, play.tick(Clock::now()));
      }
    } catch (const qkserve::LinkEnded&) {
    } catch (const std::exception& e) {
      logger()->warn("connection {} ended: {}", no, e.what());
    }
    logger()->info("connection {} closed", no);
  }
};

DevServer::DevServer(Options options) {
  std::signal(SIGPIPE, SIG_IGN);
  impl_ = std::make_unique<Impl>(std::move(options));
  impl_->acceptor = std::jthread([impl = impl_.get()](std::stop_token st) { impl->accept_loop(st); });
  logger()->info("listening on 127.0.0.1:{} (world {}, {} NPCs)", impl_->listener.port(),
                 impl_->options.world.string(), impl_->world.npc_count());
}

DevServer::~DevServer() {
  impl_->acceptor.request_stop();
  impl_->acceptor.join();
  std::vector<Impl::Conn> conns;
  {
    std::lock_guard lock(impl_->mu);
    conns = std::move(impl_->conns);
  }
  for (auto& c : conns) c.thread.request_stop();
  conns.clear();  // joins
}

std::uint16_t DevServer::port() const {
  return impl_->listener.port();
}

ServerCore& DevServer::core() {
  return impl_->core;
}

fs::path DevServer::cert_path() const {
  return impl_->options.state / CERT_FILE;
}

}  // namespace ks2::devserver
