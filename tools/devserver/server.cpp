#include "tools/devserver/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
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
#include "tools/qkserve/poller.h"

namespace ks2::devserver {

namespace {

using namespace std::chrono_literals;
using proto::QKFrame;

// Bytes of frames a conversation may have waiting before its connection's reading is held.
constexpr std::size_t INBOX_HOLD = 1u << 20;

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

// The conversation threads KS2_CONVERSATION_THREADS asks for (1 to 4096), else the default.
std::size_t conversation_threads_from_env() {
  const char* v = std::getenv("KS2_CONVERSATION_THREADS");
  if (v == nullptr || *v == '\0') return CONVERSATION_THREADS;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < 1 || n > 4096)
    throw core::ValueError(std::string("KS2_CONVERSATION_THREADS: not a count from 1 to 4096: '") + v + "'");
  return static_cast<std::size_t>(n);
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

  // One connection as the server knows it. Its `Play` is run by one conversation thread
  // at a time (`running`), so that its frames are answered in the order they came; the
  // rest is guarded by mu.
  struct Conv {
    std::uint64_t no = 0;
    std::string peer;
    bool served = false;    // its hand-shake ended and it counts against the cap
    bool cut = false;       // pushed out while half open
    bool gone = false;      // its socket is closed (`why` said what went wrong)
    bool queued = false;    // waits in `ready`
    bool running = false;   // a conversation thread holds it
    bool held = false;      // its reading waits until its frames are taken
    bool finished = false;  // the server closed it: its frames are dropped
    std::string why;
    std::vector<QKFrame> inbox;
    std::size_t inbox_bytes = 0;
    Clock::time_point tick_at = Clock::time_point::max();
    // Only the conversation thread that runs it touches these.
    std::unique_ptr<Play> play;
    Clock::time_point last_heard{};
    bool half_open() const { return !served && !gone && !cut; }
  };
  struct Timer {
    Clock::time_point at;
    std::uint64_t no;
    bool operator>(const Timer& o) const { return at > o.at; }
  };

  std::mutex mu;
  // The conversation threads with nothing to do wait on `wake`, all but one: that one waits
  // on `timer_wake` for the next tick due, so that a tick wakes one thread, not every one.
  std::condition_variable wake;
  std::condition_variable timer_wake;
  std::size_t idle = 0;        // guarded by mu: waiting on `wake`
  std::size_t woken = 0;       // guarded by mu: of those, the ones told to wake and not yet up
  bool timer_watched = false;  // guarded by mu
  Clock::time_point watched_until = Clock::time_point::max();             // guarded by mu
  std::map<std::uint64_t, std::shared_ptr<Conv>> conns;                   // guarded by mu, oldest first
  std::deque<std::shared_ptr<Conv>> ready;                                // guarded by mu
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;  // guarded by mu
  std::size_t served = 0;                                                 // guarded by mu
  bool stopping = false;                                                  // guarded by mu
  std::uint64_t next_no = 0;
  std::unique_ptr<qkserve::Poller> poller;
  std::vector<std::thread> talkers;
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
        ctx(qkserve::server_context(cert)),
        listener(options.port) {
    open_dev_account(core);
    // The development guilds, seated once in a guild store that holds none.
    if (const auto heroes = dev_characters(core); !heroes.empty()) seat_dev_guilds(core, heroes.front());
    admin = AdminDesk::open(core, options.state);
    poller = std::make_unique<qkserve::Poller>(
        ctx.get(), qkserve::PollerOptions{.threads = options.io_threads},
        qkserve::PollerHandlers{
            .opened = [this](std::uint64_t no) { return opened(no); },
            .frames = [this](std::uint64_t no, std::vector<QKFrame> f) { return arrived(no, std::move(f)); },
            .ended = [this](std::uint64_t no, std::string why) { ended(no, std::move(why)); }});
    const std::size_t n =
        options.conversation_threads != 0 ? options.conversation_threads : conversation_threads_from_env();
    for (std::size_t i = 0; i < n; ++i) {
      talkers.emplace_back([this] { talk(); });
      pthread_setname_np(talkers.back().native_handle(), ("ks2-talk-" + std::to_string(i)).c_str());
    }
  }

  // Stops the conversations once every connection has ended and been told so.
  void stop() {
    acceptor.request_stop();
    if (acceptor.joinable()) acceptor.join();
    // Every connection ends, each queued to its conversation; the poller stays until the
    // conversations are gone, as one may still be answering.
    poller->stop();
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    wake.notify_all();
    timer_wake.notify_all();
    for (auto& t : talkers) t.join();
    talkers.clear();
    poller.reset();
    std::lock_guard lock(mu);
    conns.clear();
  }

  // Queues `c` for a conversation thread. Called with mu held.
  void make_ready(const std::shared_ptr<Conv>& c) {
    if (c->queued || c->running) return;
    c->queued = true;
    ready.push_back(c);
    if (!wake_idle() && timer_watched) timer_wake.notify_one();
  }

  // Wakes a thread waiting on `wake` that no one woke yet; false when there is none. Called
  // with mu held.
  bool wake_idle() {
    if (idle <= woken) return false;
    ++woken;
    wake.notify_one();
    return true;
  }

  // Keeps a tick due at `at`. Called with mu held.
  void keep_tick(Conv& c, Clock::time_point at) {
    c.tick_at = at;
    timers.push({at, c.no});
    if (timer_watched && at < watched_until) timer_wake.notify_one();
  }

  // Closes the oldest connection still in its hand-shake among those `of` picks, when
  // `limit` of them wait already. Called with mu held.
  template <class Of>
  void make_room(Of of, std::size_t limit, std::string_view why) {
    std::size_t waiting = 0;
    for (const auto& [no, c] : conns) waiting += c->half_open() && of(*c) ? 1 : 0;
    if (waiting < limit) return;
    for (auto& [no, c] : conns) {
      if (!c->half_open() || !of(*c)) continue;
      logger()->warn("connection {} of {} closed: its hand-shake had not ended and {} {}", no, c->peer,
                     waiting, why);
      c->cut = true;
      poller->cut(no);
      return;
    }
  }

  void accept_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      const int fd = listener.accept(100ms);
      if (fd < 0) continue;
      auto c = std::make_shared<Conv>();
      c->peer = peer_of(fd);
      {
        std::lock_guard lock(mu);
        c->no = ++next_no;
        make_room([&](const Conv& o) { return o.peer == c->peer; }, options.half_open_per_address,
                  "more from that address wait");
        make_room([](const Conv&) { return true; }, std::max(HALF_OPEN_MAX, options.half_open_per_address),
                  "more wait");
        conns.emplace(c->no, c);
      }
      logger()->info("connection {} accepted from {}", c->no, c->peer);
      poller->add(c->no, fd, Clock::now() + options.handshake);
    }
  }

  std::shared_ptr<Conv> find(std::uint64_t no) {
    const auto it = conns.find(no);
    return it == conns.end() ? nullptr : it->second;
  }

  // The hand-shake ended: the connection counts among those served, or is closed when the
  // cap is reached. On an I/O thread.
  bool opened(std::uint64_t no) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c) return false;
    if (served >= options.connections_max) {
      logger()->warn("connection {} closed at once: {} are served already", no, served);
      return false;
    }
    c->served = true;
    ++served;
    make_ready(c);  // its conversation begins and ticks from now
    return true;
  }

  // Frames for a conversation, on an I/O thread; false holds the reading while too much
  // of them waits.
  bool arrived(std::uint64_t no, std::vector<QKFrame> frames) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c || c->finished) return true;
    for (QKFrame& f : frames) {
      c->inbox_bytes += f.body.size() + proto::HEADER_LEN;
      c->inbox.push_back(std::move(f));
    }
    make_ready(c);
    if (c->inbox_bytes < INBOX_HOLD) return true;
    c->held = true;
    return false;
  }

  void ended(std::uint64_t no, std::string why) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c) return;
    c->gone = true;
    c->why = std::move(why);
    if (c->served) --served;
    c->served = false;
    make_ready(c);
  }

  // A conversation thread: takes the next connection with frames, a tick due or an end,
  // and answers it.
  void talk() {
    std::unique_lock lock(mu);
    for (;;) {
      const auto now = Clock::now();
      while (!timers.empty() && timers.top().at <= now) {
        const Timer t = timers.top();
        timers.pop();
        if (const auto c = find(t.no); c && c->tick_at == t.at) {
          c->tick_at = Clock::time_point::max();
          make_ready(c);
        }
      }
      if (ready.empty()) {
        if (stopping) return;
        if (timer_watched) {
          ++idle;
          wake.wait(lock, [&] { return woken > 0 || stopping; });
          if (woken > 0) --woken;
          --idle;
        } else {
          // This thread watches the next tick (a copy of its time: the queue may grow and
          // move its timers while the lock is let go).
          timer_watched = true;
          watched_until = timers.empty() ? now + 1s : timers.top().at;
          timer_wake.wait_until(lock, watched_until);
          timer_watched = false;
          watched_until = Clock::time_point::max();
          wake_idle();  // another idle thread takes the watch over
        }
        continue;
      }
      const std::shared_ptr<Conv> c = std::move(ready.front());
      ready.pop_front();
      c->queued = false;
      c->running = true;
      std::vector<QKFrame> frames = std::move(c->inbox);
      c->inbox.clear();
      c->inbox_bytes = 0;
      const bool resume = std::exchange(c->held, false);
      const bool gone = c->gone, served_now = c->served, finished = c->finished;
      lock.unlock();
      if (resume) poller->resume(c->no);
      std::optional<Clock::time_point> next;
      bool closed = false;
      if (!finished && served_now && !gone) {
        next = answer(*c, frames, closed);
      } else if (!finished && gone && !frames.empty() && c->play) {
        // What came before the peer went is still answered, as it was read.
        answer(*c, frames, closed);
      }
      if (gone) {
        c->play.reset();
        if (!c->why.empty()) logger()->warn("connection {} {}", c->no, c->why);
        logger()->info("connection {} closed", c->no);
      } else if (closed) {
        c->play.reset();  // the account is let go at once; the socket follows
      }
      lock.lock();
      c->running = false;
      if (gone) {
        conns.erase(c->no);
        continue;
      }
      if (closed) c->finished = true;
      if (c->gone || (!c->finished && !c->inbox.empty())) {
        make_ready(c);
      } else if (next && !c->finished) {
        keep_tick(*c, *next);
      }
    }
  }

  // Answers a conversation's frames and ticks it; answers when it next wants a tick. Sets
  // `closed` when the connection is to end.
  std::optional<Clock::time_point> answer(Conv& c, const std::vector<QKFrame>& frames, bool& closed) {
    const auto now = Clock::now();
    std::vector<Reply> out;  // answered and not yet sent, in the order made
    try {
      if (!c.play) {
        c.play = std::make_unique<Play>(shared, c.peer);
        c.play->share_world_bodies();  // `send` reads Reply::bytes
        c.last_heard = now;
      }
      Play& play = *c.play;
      if (!frames.empty()) {
        c.last_heard = now;
      } else if (now - c.last_heard >= options.idle) {
        logger()->info("connection {} said nothing for {} s; closed", c.no,
                       std::chrono::duration_cast<std::chrono::seconds>(options.idle).count());
        return shut(c, closed);
      }
      // The frames whose rows run whole on the loop, the operator's look and the tick with
      // its next due time go in one hand-off to the loop: every connection is ticked
      // several times a second, and a wait on the loop for each frame, the tick and its due
      // time cost the loop more in the hand-offs than in the work. A frame whose row waits
      // for work off the loop (a log-in's hash) is answered between them on its own, what
      // came before it sent first.
      bool cut = false, ticked = false;
      std::optional<Clock::time_point> next;
      const auto answer_one = [&](const QKFrame& f) {
        heard(c.no, f);
        std::ranges::move(play.handle(f, Clock::now()), std::back_inserter(out));
      };
      const auto after_frames = [&] {
        ticked = true;
        if (play.closing()) return;
        if (auto lines = operator_cut(core, play.session())) {
          std::ranges::move(*lines, std::back_inserter(out));
          cut = true;
          return;
        }
        const auto at = Clock::now();
        std::ranges::move(play.tick(at), std::back_inserter(out));
        next = at + 250ms;
        if (const auto due = play.due()) next = std::min(*next, *due);
      };
      std::size_t i = 0;
      while (i < frames.size() && !play.closing()) {
        if (!play.on_loop(frames[i])) {
          send(c.no, std::exchange(out, {}));
          answer_one(frames[i++]);
          continue;
        }
        core.call([&] {
          while (i < frames.size() && !play.closing() && play.on_loop(frames[i])) answer_one(frames[i++]);
          if (i == frames.size() || play.closing()) after_frames();
        });
      }
      if (!ticked && !play.closing()) core.call(after_frames);
      send(c.no, std::exchange(out, {}));
      if (play.closing()) {
        // A rename or a rebirth went through: the player logs in again.
        logger()->info("connection {} closed for a new log-in", c.no);
        return shut(c, closed);
      }
      if (cut) {
        logger()->info("connection {} closed: the operator banned or deleted its account", c.no);
        return shut(c, closed);
      }
      return next;
    } catch (const std::exception& e) {
      logger()->warn("connection {} ended: {}", c.no, e.what());
      send(c.no, out);
      closed = true;
      poller->cut(c.no);
      return std::nullopt;
    }
  }

  std::optional<Clock::time_point> shut(const Conv& c, bool& closed) {
    closed = true;
    poller->close(c.no);
    return std::nullopt;
  }

  void send(std::uint64_t no, const std::vector<Reply>& replies) {
    if (replies.empty()) return;
    const bool told = logger()->should_log(spdlog::level::info);
    // One write for all of them: a player on a busy map is sent hundreds of frames a
    // second, and a TLS record for each costs more than the frames.
    core::Bytes bytes;
    const auto add = [&](std::uint16_t op, std::uint16_t sub, const core::Bytes& body) {
      const core::Bytes frame = proto::build(op, sub, body);
      if (told)
        logger()->info("connection {} {}", no, describe(QKFrame(proto::SERVER_ACK, sub, op, body), false));
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    };
    for (const Reply& r : replies) {
      if (r.batch) {
        // A map's presence records, read out here rather than on the loop.
        r.batch->each_for(r.to, [&](const server::world::Body& b) { add(r.opcode, r.subop, b.bytes()); });
      } else {
        add(r.opcode, r.subop, r.bytes());
      }
    }
    poller->send(no, std::move(bytes));
  }

  static void heard(std::uint64_t no, const QKFrame& f) {
    if (logger()->should_log(spdlog::level::info)) logger()->info("connection {} {}", no, describe(f, true));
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
  impl_->stop();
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
