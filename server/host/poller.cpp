#include "server/host/poller.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/error.h"
#include "core/tls.h"

namespace ks2::host {

namespace {

using namespace std::chrono_literals;

// The epoll key of a thread's own wake-up; connection numbers start at 1.
constexpr std::uint64_t WAKE = 0;
// Bytes handed to one SSL_write: a few TLS records, so that one large queue does not hold
// the thread from its other connections for long.
constexpr std::size_t WRITE_SLICE = 64u << 10;
// How often the thread looks at its connections' deadlines.
constexpr auto SWEEP = 50ms;
// Bytes a connection's socket holds that it has not yet sent: past them it takes no more,
// so that the answers of a peer that does not read wait in the outbox, whose room holds the
// reading, and not by the megabyte in the system's buffers (a socket on loopback took some
// 1.5 to 4 MiB of a peer's unread answers before its outbox grew at all). What the network
// carries is not counted: a peer that reads is sent as fast as before.
constexpr int SOCKET_UNSENT = 16 << 10;

bool transient(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

std::string seconds(std::chrono::milliseconds d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::size_t default_threads() {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(cores / 4, 1, 4);
}

}  // namespace

bool raise_priority(int steps) {
  // Reset on fork: a thread started from this one does not inherit the raise.
  const sched_param ordinary{};
  if (::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary) != 0) return false;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), -std::abs(steps)) == 0;
}

struct Poller::Worker {
  enum class Op { Add, Send, Close, Cut, Resume, Stop };
  struct Command {
    Op op;
    std::uint64_t no = 0;
    int fd = -1;
    Clock::time_point by{};
    core::Bytes bytes;
    bool counted = false;  // the bytes are on the backlog already
    std::shared_ptr<Backlog> backlog;
  };
  enum class State { Handshake, Open, Closing, Linger };
  struct Conn {
    std::uint64_t no = 0;
    int fd = -1;
    SslPtr ssl;
    State state = State::Handshake;
    Clock::time_point deadline{};  // of the hand-shake, or of the linger
    FrameBuffer frames;
    core::Bytes out;
    std::size_t out_at = 0;
    Clock::time_point last_written{};
    bool paused = false;
    std::shared_ptr<Backlog> backlog;
    bool over = false;  // the outbox reached the room and has not gone below it
    // Since when it is over without its peer taking a quarter of the room, and what the peer
    // took since then.
    Clock::time_point over_since{};
    std::size_t over_taken = 0;
    bool write_wants_read = false;  // a TLS write waits for the peer's bytes
    bool write_wants_write = false;
    bool hand_wants_write = false;
    std::uint32_t events = 0;
    bool dead = false;
    bool dirty = false;
    std::string why;  // what went wrong, told at the end
    std::size_t queued() const { return out.size() - out_at; }
  };

  SSL_CTX* ctx;
  const PollerOptions& options;
  const PollerHandlers& handlers;
  int ep = -1;
  int wake = -1;
  std::mutex mu;
  std::vector<Command> commands;  // guarded by mu
  bool stopped = false;           // guarded by mu: what is posted from now on is dropped
  std::unordered_map<std::uint64_t, std::unique_ptr<Conn>> conns;
  std::vector<Conn*> touched;
  std::thread thread;

  Worker(SSL_CTX* c, const PollerOptions& o, const PollerHandlers& h, std::size_t index)
      : ctx(c), options(o), handlers(h) {
    ep = ::epoll_create1(EPOLL_CLOEXEC);
    wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ep < 0 || wake < 0) {
      const int err = errno;
      if (ep >= 0) ::close(ep);
      if (wake >= 0) ::close(wake);
      throw core::ConnectionError(std::string("cannot start an I/O thread: ") + std::strerror(err));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = WAKE;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, wake, &ev);
    thread = std::thread([this] {
      if (options.priority > 0) raise_priority(options.priority);
      run();
    });
    const std::string name = "ks2-io-" + std::to_string(index);
    pthread_setname_np(thread.native_handle(), name.c_str());
  }

  ~Worker() {
    stop();
    ::close(wake);
    ::close(ep);
  }

  // Ends every connection (each told `ended`) and the thread; later posts are dropped.
  void stop() {
    if (!thread.joinable()) return;
    post({.op = Op::Stop});
    {
      std::lock_guard lock(mu);
      stopped = true;
    }
    thread.join();
  }

  void post(Command c) {
    {
      std::lock_guard lock(mu);
      if (stopped) return;
      commands.push_back(std::move(c));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }

  void run() {
    epoll_event evs[256];
    auto next_sweep = Clock::now() + SWEEP;
    bool stopping = false;
    std::vector<Command> mine;
    while (!stopping) {
      const int n = ::epoll_wait(ep, evs, 256, static_cast<int>(SWEEP.count()));
      for (int i = 0; i < n; ++i) {
        if (evs[i].data.u64 == WAKE) {
          std::uint64_t v = 0;
          (void)!::read(wake, &v, sizeof v);
          continue;
        }
        Conn* c = find(evs[i].data.u64);
        if (c == nullptr) continue;
        // A held connection is not read, so its peer's end would be told again and again:
        // it ends here, and its owner still answers the frames it was handed, those read and
        // not yet handed among them.
        if ((evs[i].events & (EPOLLERR | EPOLLHUP)) != 0 && c->paused) {
          hand_rest(*c);
          end(*c, "");
          continue;
        }
        progress(*c);
      }
      {
        std::lock_guard lock(mu);
        mine.swap(commands);
      }
      for (Command& cmd : mine) stopping |= apply(cmd);
      mine.clear();
      // What the commands queued goes out in one pass over each connection.
      for (Conn* c : touched) {
        c->dirty = false;
        if (!c->dead) progress(*c);
      }
      touched.clear();
      if (const auto now = Clock::now(); now >= next_sweep) {
        sweep(now);
        next_sweep = now + SWEEP;
      }
      std::erase_if(conns, [](const auto& kv) { return kv.second->dead; });
    }
    for (auto& [no, c] : conns)
      if (!c->dead) end(*c, "");
    conns.clear();
  }

  Conn* find(std::uint64_t no) {
    const auto it = conns.find(no);
    return it == conns.end() || it->second->dead ? nullptr : it->second.get();
  }

  void touch(Conn& c) {
    if (c.dirty) return;
    c.dirty = true;
    touched.push_back(&c);
  }

  // Answers true on the stop.
  bool apply(Command& cmd) {
    if (cmd.op == Op::Stop) return true;
    if (cmd.op == Op::Add) {
      add(cmd);
      return false;
    }
    Conn* c = find(cmd.no);
    if (c == nullptr) return false;
    switch (cmd.op) {
      case Op::Send:
        if (c->state != State::Open) {
          if (cmd.counted) c->backlog->fetch_sub(cmd.bytes.size());
          break;
        }
        if (!cmd.counted) c->backlog->fetch_add(cmd.bytes.size());
        if (c->queued() + cmd.bytes.size() > options.outbox_max) {
          end(*c, "read too slowly (" + std::to_string(c->queued()) + " bytes waited to be sent and " +
                      std::to_string(cmd.bytes.size()) + " more came); cut off");
          break;
        }
        if (c->queued() == 0) c->last_written = Clock::now();
        if (c->out.capacity() < c->out.size() + cmd.bytes.size()) {
          // The queue grows to what it holds, what was sent dropped: a buffer doubled as it
          // grew would hold twice the answers of every connection whose peer reads none.
          core::Bytes grown;
          grown.reserve(c->queued() + cmd.bytes.size());
          grown.insert(grown.end(), c->out.begin() + static_cast<std::ptrdiff_t>(c->out_at), c->out.end());
          c->out.swap(grown);
          c->out_at = 0;
        }
        c->out.insert(c->out.end(), cmd.bytes.begin(), cmd.bytes.end());
        if (!c->over && c->queued() >= options.outbox_room) {
          c->over = true;
          c->over_since = Clock::now();
          c->over_taken = 0;
        }
        touch(*c);
        break;
      case Op::Close:
        if (c->state == State::Handshake) {
          end(*c, "");
        } else if (c->state == State::Open) {
          c->state = State::Closing;
          touch(*c);
        }
        break;
      case Op::Cut:
        end(*c, "");
        break;
      case Op::Resume:
        if (c->paused) {
          c->paused = false;
          touch(*c);
        }
        break;
      case Op::Add:
      case Op::Stop:
        break;
    }
    return false;
  }

  void add(const Command& cmd) {
    auto conn = std::make_unique<Conn>();
    Conn& c = *conn;
    c.no = cmd.no;
    c.fd = cmd.fd;
    c.deadline = cmd.by;
    c.backlog = cmd.backlog;
    conns[cmd.no] = std::move(conn);
    // Not a TCP socket (a test's pair of another kind): it keeps the system's buffers.
    (void)::setsockopt(c.fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &SOCKET_UNSENT, sizeof SOCKET_UNSENT);
    if (ctx != nullptr) {
      c.ssl.reset(SSL_new(ctx));
      if (!c.ssl) {
        end(c, "ended: SSL_new: " + core::tls::last_error_text("OpenSSL error"));
        return;
      }
      SSL_set_fd(c.ssl.get(), c.fd);
      // A connection between two requests holds no TLS record buffers (some 34 KiB each):
      // most of a thousand players are idle at any moment.
      SSL_set_mode(c.ssl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                    SSL_MODE_RELEASE_BUFFERS);
      // A renegotiation would make a read wait on a write; the game's client never asks one.
      SSL_set_options(c.ssl.get(), SSL_OP_NO_RENEGOTIATION);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = c.no;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev) != 0) {
      end(c, std::string("ended: epoll: ") + std::strerror(errno));
      return;
    }
    c.events = EPOLLIN;
    if (ctx == nullptr) opened(c);
    touch(c);
  }

  void opened(Conn& c) {
    c.state = State::Open;
    if (!handlers.opened(c.no)) c.state = State::Closing;
  }

  // Moves the connection on as far as its socket allows without waiting.
  void progress(Conn& c) {
    if (c.dead) return;
    if (c.state == State::Handshake && !handshake(c)) return;
    // What is queued goes first, so that the room it leaves lets the requests in.
    if ((c.state == State::Open || c.state == State::Closing) && !write(c)) return;
    if (c.state == State::Open && !c.paused && room(c) && !read(c)) return;
    if (c.state == State::Closing && !write(c)) return;
    if (c.state == State::Closing && c.queued() == 0) {
      if (c.ssl) {
        ERR_clear_error();
        (void)SSL_shutdown(c.ssl.get());
      }
      ::shutdown(c.fd, SHUT_WR);
      c.state = State::Linger;
      c.deadline = Clock::now() + options.linger;
    }
    if (c.state == State::Linger && !linger(c)) return;
    interest(c);
  }

  // False when the connection ended.
  bool handshake(Conn& c) {
    ERR_clear_error();
    const int r = SSL_accept(c.ssl.get());
    if (r == 1) {
      c.hand_wants_write = false;
      opened(c);
      return true;
    }
    const int err = SSL_get_error(c.ssl.get(), r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      c.hand_wants_write = err == SSL_ERROR_WANT_WRITE;
      interest(c);
      return false;
    }
    end(c, "ended: handshake failed: " + core::tls::last_error_text("connection closed"));
    return false;
  }

  // Whether the outbox leaves room to read the connection's requests.
  bool room(const Conn& c) const { return c.queued() < options.outbox_room; }

  // Hands the owner the frames of `bytes` and of what is held, `frames_at_once` at a time,
  // until no whole frame is held or the owner holds the reading. Throws core::DecodeError.
  void hand(Conn& c, core::ByteView bytes) {
    const std::size_t most =
        options.frames_at_once == 0 ? std::numeric_limits<std::size_t>::max() : options.frames_at_once;
    for (std::vector<proto::QKFrame> got = c.frames.feed(bytes, most); !got.empty();
         got = c.frames.feed({}, most)) {
      if (!handlers.frames(c.no, std::move(got))) {
        c.paused = true;
        return;
      }
    }
  }
  // Every whole frame held, handed at once (the connection is ending).
  void hand_rest(Conn& c) {
    try {
      if (std::vector<proto::QKFrame> got = c.frames.feed({}); !got.empty())
        handlers.frames(c.no, std::move(got));
    } catch (const core::DecodeError&) {  // NOLINT(bugprone-empty-catch): what follows a bad frame is dropped
    }
  }

  // Reads until the socket has nothing more, the owner holds the reading or the outbox is
  // full, what was read and not yet handed going first. False when the connection ended.
  bool read(Conn& c) {
    std::uint8_t chunk[16384];
    if (!c.paused && room(c) && c.frames.held() > 0 && !cut(c, {})) return true;
    while (!c.paused && room(c)) {
      long n = 0;
      if (c.ssl) {
        ERR_clear_error();
        const int r = SSL_read(c.ssl.get(), chunk, sizeof chunk);
        if (r <= 0) {
          const int err = SSL_get_error(c.ssl.get(), r);
          if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return true;
          end(c, "");
          return false;
        }
        n = r;
      } else {
        n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && transient(errno)) return true;
        if (n <= 0) {
          end(c, "");
          return false;
        }
      }
      if (!cut(c, core::ByteView(chunk, static_cast<std::size_t>(n)))) return true;
    }
    return true;
  }
  // `hand` for `bytes`; false when they are not QK framing, the connection closing for it.
  bool cut(Conn& c, core::ByteView bytes) {
    try {
      hand(c, bytes);
      return true;
    } catch (const core::DecodeError& e) {
      c.why = std::string("sent what is not QK framing (") + e.what() + "); closed";
      c.out.clear();
      c.out_at = 0;
      c.backlog->store(0);
      c.state = State::Closing;
      return false;
    }
  }

  // Writes what is queued until the socket takes no more. False when the connection ended.
  bool write(Conn& c) {
    c.write_wants_read = c.write_wants_write = false;
    while (c.queued() > 0) {
      const std::size_t len = std::min(c.queued(), WRITE_SLICE);
      long n = 0;
      if (c.ssl) {
        ERR_clear_error();
        const int r = SSL_write(c.ssl.get(), c.out.data() + c.out_at, static_cast<int>(len));
        if (r <= 0) {
          const int err = SSL_get_error(c.ssl.get(), r);
          if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            (err == SSL_ERROR_WANT_READ ? c.write_wants_read : c.write_wants_write) = true;
            return true;
          }
          end(c, "");
          return false;
        }
        n = r;
      } else {
        n = ::send(c.fd, c.out.data() + c.out_at, len, MSG_NOSIGNAL);
        if (n < 0 && transient(errno)) {
          c.write_wants_write = true;
          return true;
        }
        if (n <= 0) {
          end(c, "");
          return false;
        }
      }
      c.out_at += static_cast<std::size_t>(n);
      c.backlog->fetch_sub(static_cast<std::size_t>(n));
      c.last_written = Clock::now();
      if (c.over && room(c)) {
        c.over = false;
        if (handlers.drained) handlers.drained(c.no);
      } else if (c.over) {
        // A peer that keeps taking its answers, however slowly its link carries them, is
        // reading: a burst larger than the room (the content sync at log-in) never cuts it.
        c.over_taken += static_cast<std::size_t>(n);
        if (c.over_taken >= options.outbox_room / 4) {
          c.over_taken = 0;
          c.over_since = c.last_written;
        }
      }
    }
    c.out.clear();
    c.out_at = 0;
    if (c.out.capacity() > WRITE_SLICE) c.out.shrink_to_fit();
    return true;
  }

  // Drops what the peer sends after the close until it closes too. False when it ended.
  bool linger(Conn& c) {
    std::uint8_t tmp[4096];
    for (;;) {
      const long n = ::recv(c.fd, tmp, sizeof tmp, 0);
      if (n > 0) {
        c.deadline = Clock::now() + options.linger;
        continue;
      }
      if (n < 0 && transient(errno)) return true;
      end(c, "");
      return false;
    }
  }

  void interest(Conn& c) {
    std::uint32_t want = 0;
    switch (c.state) {
      case State::Handshake:
        want = c.hand_wants_write ? EPOLLOUT : EPOLLIN;
        break;
      case State::Open:
      case State::Closing:
        if ((!c.paused && c.state == State::Open && room(c)) || c.write_wants_read) want |= EPOLLIN;
        if (c.write_wants_write) want |= EPOLLOUT;
        break;
      case State::Linger:
        want = EPOLLIN;
        break;
    }
    if (want == c.events) return;
    epoll_event ev{};
    ev.events = want;
    ev.data.u64 = c.no;
    ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    c.events = want;
  }

  void sweep(Clock::time_point now) {
    for (auto& [no, conn] : conns) {
      Conn& c = *conn;
      if (c.dead) continue;
      if (c.state == State::Handshake && now >= c.deadline) {
        end(c, "ended: handshake timed out");
      } else if (c.state == State::Linger && now >= c.deadline) {
        end(c, "");
      } else if (c.queued() > 0 && now - c.last_written >= options.write_stall) {
        end(c, "read nothing of " + std::to_string(c.queued()) + " bytes for " +
                   seconds(options.write_stall) + " s; cut off");
      } else if (c.over && now - c.over_since >= options.write_stall) {
        end(c, "kept " + std::to_string(options.outbox_room) + " bytes or more waiting to be sent for " +
                   seconds(options.write_stall) + " s; cut off");
      }
    }
  }

  void end(Conn& c, std::string why) {
    if (c.dead) return;
    c.dead = true;
    ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
    c.ssl.reset();
    ::close(c.fd);
    c.out = {};
    c.backlog->store(0);
    handlers.ended(c.no, c.why.empty() ? std::move(why) : std::move(c.why));
  }
};

Poller::Poller(SSL_CTX* ctx, PollerOptions options, PollerHandlers handlers)
    : options_(options), handlers_(std::move(handlers)) {
  const std::size_t n = options_.threads == 0 ? default_threads() : options_.threads;
  for (std::size_t i = 0; i < n; ++i)
    workers_.push_back(std::make_unique<Worker>(ctx, options_, handlers_, i));
}

Poller::~Poller() {
  stop();
  workers_.clear();
}

void Poller::stop() {
  for (const auto& w : workers_) w->stop();
}

Poller::Worker& Poller::of(std::uint64_t no) const {
  return *workers_[no % workers_.size()];
}

std::shared_ptr<Backlog> Poller::add(std::uint64_t no, int fd, Clock::time_point handshake_by) {
  auto backlog = std::make_shared<Backlog>(0);
  of(no).post({.op = Worker::Op::Add, .no = no, .fd = fd, .by = handshake_by, .backlog = backlog});
  return backlog;
}

void Poller::send(std::uint64_t no, core::Bytes bytes) {
  of(no).post({.op = Worker::Op::Send, .no = no, .bytes = std::move(bytes)});
}

void Poller::send(std::uint64_t no, Backlog& backlog, core::Bytes bytes) {
  backlog.fetch_add(bytes.size());
  of(no).post({.op = Worker::Op::Send, .no = no, .bytes = std::move(bytes), .counted = true});
}

void Poller::close(std::uint64_t no) {
  of(no).post({.op = Worker::Op::Close, .no = no});
}

void Poller::cut(std::uint64_t no) {
  of(no).post({.op = Worker::Op::Cut, .no = no});
}

void Poller::resume(std::uint64_t no) {
  of(no).post({.op = Worker::Op::Resume, .no = no});
}

}  // namespace ks2::host
