/*
 * Plays scripted connections for network tests. An acceptor thread gives each new connection the
 * oldest queued script and a thread of its own, which shakes hands, runs the steps in order and
 * then holds the line open. Frames, failures and counters from all connections collect in Impl
 * under one mutex, and the wait methods sleep on its condition variable until a count is reached.
 * A script must be queued before its client connects: a connection that finds none stays silent
 * until the server stops.
 */
#include "tests/support/qk_server.h"

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include "core/error.h"
#include "server/host/link.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 mistakes moving a script step (a std::variant of steps) for a read of
// uninitialised members; every step is fully built before it is moved.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace ks2::test {

namespace net = proto;  // the frames
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- scripts

struct ExpectStep {
  // The script builders set either `key` or `check`, never both; the one left unset is not tested.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> key;
  std::function<void(const net::QKFrame&)> check;
  std::chrono::milliseconds timeout{0};
  bool skip_others = false;  // frames of another key are passed over until the key comes
};
struct SendStep {
  core::Bytes bytes;
  std::size_t piece = 0;  // 0: all at once
  std::chrono::milliseconds gap{0};
};
struct PauseStep {
  std::chrono::milliseconds d;
};
struct CloseStep {};
struct SilenceStep {};

// Complete only in this file, which is why QkScript's constructors, destructor and assignments are
// defaulted below it.
struct QkScript::Step {
  std::variant<ExpectStep, SendStep, PauseStep, CloseStep, SilenceStep> v;
};

QkScript::QkScript() = default;
QkScript::~QkScript() = default;
QkScript::QkScript(const QkScript&) = default;
QkScript& QkScript::operator=(const QkScript&) = default;
QkScript::QkScript(QkScript&&) noexcept = default;
QkScript& QkScript::operator=(QkScript&&) noexcept = default;
std::vector<QkScript::Step>& QkScript::steps() {
  return steps_;
}

QkScript& QkScript::expect_frame(std::uint16_t opcode, std::uint16_t subop,
                                 std::chrono::milliseconds timeout) {
  steps_.push_back({ExpectStep{std::make_pair(opcode, subop), nullptr, timeout}});
  return *this;
}
QkScript& QkScript::skip_to_frame(std::uint16_t opcode, std::uint16_t subop,
                                  std::chrono::milliseconds timeout) {
  steps_.push_back({ExpectStep{std::make_pair(opcode, subop), nullptr, timeout, true}});
  return *this;
}
QkScript& QkScript::expect(std::function<void(const net::QKFrame&)> check,
                           std::chrono::milliseconds timeout) {
  steps_.push_back({ExpectStep{std::nullopt, std::move(check), timeout}});
  return *this;
}
QkScript& QkScript::send_frame(std::uint16_t opcode, std::uint16_t subop, core::Bytes body,
                               std::uint32_t ack) {
  // The frame is encoded while the script is being written, not when the step runs.
  steps_.push_back({SendStep{net::build(opcode, subop, body, ack), 0, {}}});
  return *this;
}
QkScript& QkScript::send_raw(core::Bytes bytes) {
  steps_.push_back({SendStep{std::move(bytes), 0, {}}});
  return *this;
}
QkScript& QkScript::send_split(core::Bytes bytes, std::size_t piece, std::chrono::milliseconds gap) {
  steps_.push_back({SendStep{std::move(bytes), piece, gap}});
  return *this;
}
QkScript& QkScript::pause(std::chrono::milliseconds d) {
  steps_.push_back({PauseStep{d}});
  return *this;
}
QkScript& QkScript::close() {
  steps_.push_back({CloseStep{}});
  return *this;
}
QkScript& QkScript::silence() {
  steps_.push_back({SilenceStep{}});
  return *this;
}

// ---------------------------------------------------------------- server

namespace {

using host::LinkEnded;

}  // namespace

struct QkServer::Impl {
  Options options;
  TestCert cert;
  host::SslCtxPtr ctx;
  std::optional<host::Listener> listener;

  // Mutable so that the const wait methods and getters can lock.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::deque<QkScript> scripts;
  std::vector<net::QKFrame> frames;
  std::vector<std::string> failures;
  std::size_t bytes = 0;
  std::size_t accepted = 0;
  std::size_t finished = 0;
  std::size_t closed = 0;

  std::vector<std::jthread> conns;  // guarded by mu; joined before the members go
  std::jthread acceptor;

  void note_failure(const std::string& s) {
    std::lock_guard lock(mu);
    failures.push_back(s);
    cv.notify_all();
  }

  void setup_tls() {
    // In these two modes ctx stays null, and serve hands that null to the link.
    if (options.transport == QkTransport::Plain || options.transport == QkTransport::Silent) return;
    ctx = host::server_context(cert);
    if (options.transport == QkTransport::Tls13Only) {
      // Equal lower and upper bounds pin the protocol to a single version.
      SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
    }
    if (options.transport == QkTransport::Tls11Only) {
      // Recent OpenSSL does not negotiate TLS 1.1 above security level 0, so the level has to drop
      // as well as the version bounds.
      SSL_CTX_set_security_level(ctx.get(), 0);
      SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT:@SECLEVEL=0");
      SSL_CTX_set_min_proto_version(ctx.get(), TLS1_1_VERSION);
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_1_VERSION);
    }
  }

  void accept_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      // The short wait lets the loop look at the stop request again, which bounds how long the
      // destructor waits for this thread.
      const int fd = listener->accept(50ms);
      if (fd < 0) continue;
      // Held to the end of the pass, so the count, the script queue and the thread list change
      // together. A new connection thread that needs the mutex waits until then.
      std::lock_guard lock(mu);
      ++accepted;
      std::optional<QkScript> script;
      if (!scripts.empty()) {
        script = std::move(scripts.front());
        scripts.pop_front();
      }
      conns.emplace_back(
          [this, fd, s = std::move(script)](std::stop_token st) mutable { serve(st, fd, std::move(s)); });
      cv.notify_all();
    }
  }

  // One accepted connection.
  struct Conn {
    Impl* impl;
    host::Link& link;
    std::stop_token stop;
    host::FrameBuffer buf;
    std::deque<net::QKFrame> pending;

    // Reads what is there (or waits until the deadline); false at the deadline.
    bool read_more(Clock::time_point deadline) {
      // A zero return is the deadline. The end of the connection arrives as a LinkEnded exception
      // instead, which serve catches.
      core::Bytes got;
      if (link.read_some(got, deadline) == 0) return false;
      {
        std::lock_guard lock(impl->mu);
        // Counted before parsing, so bytes that turn out to be badly framed still show in
        // bytes_received.
        impl->bytes += got.size();
        impl->cv.notify_all();
      }
      std::vector<net::QKFrame> frames;
      try {
        frames = buf.feed(got);
      } catch (const std::exception& e) {
        impl->note_failure(std::string("server received bad framing: ") + e.what());
        // The failure is already noted; LinkEnded ends the connection without serve noting a
        // second one.
        throw LinkEnded{};
      }
      std::lock_guard lock(impl->mu);
      // Each frame goes both to the server-wide record and to this connection's queue. One read
      // may complete several frames: if three arrive together, the first expect step takes one and
      // the other two wait in `pending` for later steps.
      for (auto& f : frames) {
        impl->frames.push_back(f);
        pending.push_back(std::move(f));
      }
      impl->cv.notify_all();
      return true;
    }

    std::optional<net::QKFrame> next_frame(std::chrono::milliseconds timeout) {
      // One deadline covers all the reads, so bytes trickling in without completing a frame do not
      // extend the wait. A frame already pending is returned even with a zero timeout.
      const auto deadline = Clock::now() + timeout;
      while (pending.empty()) {
        if (!read_more(deadline)) return std::nullopt;
      }
      net::QKFrame f = std::move(pending.front());
      pending.pop_front();
      return f;
    }

    void handshake() {
      try {
        link.handshake(Clock::now() + 60s);
      } catch (const core::ConnectionError& e) {
        impl->note_failure(std::string("server ") + e.what());
        throw LinkEnded{};
      }
    }

    // Holds the line, recording what arrives, until the peer closes or the server stops.
    void hold() {
      // The result is ignored because a passed deadline just starts another wait; only an
      // exception leaves this loop.
      for (;;) read_more(Clock::now() + 1h);
    }

    void run_step(QkScript::Step& step, bool& ended) {
      if (auto* e = std::get_if<ExpectStep>(&step.v)) {
        auto f = next_frame(e->timeout);
        const auto until = Clock::now() + e->timeout;
        // If time runs out with a frame of another key in hand, the loop ends and the key check
        // below reports the mismatch. If nothing more came, `f` is empty and the missing frame is
        // reported.
        while (e->skip_others && f && e->key && f->key() != *e->key && Clock::now() < until) {
          f = next_frame(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        }
        if (!f) {
          impl->note_failure("expected a frame, none came");
          ended = true;
          return;
        }
        if (e->key && f->key() != *e->key) {
          // The key pair is opcode then subop, while the QKFrame constructor takes the subop
          // first, hence the swapped order.
          impl->note_failure("expected " + net::QKFrame(0, e->key->second, e->key->first).to_string() +
                             ", got " + f->to_string());
          ended = true;
          return;
        }
        // An exception thrown by the check leaves the script and is recorded by serve as a server
        // error.
        if (e->check) e->check(*f);
      } else if (auto* s = std::get_if<SendStep>(&step.v)) {
        if (s->piece == 0) {
          link.write_all(s->bytes);
        } else {
          // Ten bytes with a piece of 4 go out as 4, 4 and 2, with the gap slept after each piece,
          // the last one included.
          for (std::size_t off = 0; off < s->bytes.size(); off += s->piece) {
            link.write_all(core::ByteView(s->bytes).subspan(off, std::min(s->piece, s->bytes.size() - off)));
            std::this_thread::sleep_for(s->gap);
          }
        }
      } else if (auto* p = std::get_if<PauseStep>(&step.v)) {
        // Sleeps in small slices so that stopping the server cuts a long pause short.
        const auto until = Clock::now() + p->d;
        while (Clock::now() < until && !stop.stop_requested()) std::this_thread::sleep_for(5ms);
      } else if (std::get_if<CloseStep>(&step.v)) {
        link.close();
        // Keeps later steps from running and stops serve from holding a line that is already
        // closed.
        ended = true;
      } else if (std::get_if<SilenceStep>(&step.v)) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(10ms);
        // Leaves the script from inside this step, so a silent script is not counted as finished
        // until the server stops.
        throw LinkEnded{};
      }
    }
  };

  // Runs one connection from start to end on its own thread. Whatever way it ends, `closed` goes
  // up once, and `finished` goes up once if there was a script.
  void serve(std::stop_token stop, int fd, std::optional<QkScript> script) {
    bool script_done = false;
    try {
      host::Link link(fd, ctx.get(), stop);
      Conn c{this, link, stop, {}, {}};
      // No handshake takes place here: the connection is accepted and then left unanswered.
      if (options.transport == QkTransport::Silent || !script) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(10ms);
        throw LinkEnded{};
      }
      c.handshake();
      bool ended = false;
      for (auto& step : script->steps()) {
        c.run_step(step, ended);
        if (ended) break;
      }
      {
        std::lock_guard lock(mu);
        ++finished;
        // Set under the same lock as the count, so that the tail of serve does not count this
        // script again if holding the line ends in an exception.
        script_done = true;
        cv.notify_all();
      }
      if (!ended) c.hold();
    } catch (const LinkEnded&) {
    } catch (const std::exception& e) {
      note_failure(std::string("server error: ") + e.what());
    }
    // The link was local to the try block, so it is already destroyed when wait_closed sees the
    // new count.
    std::lock_guard lock(mu);
    if (!script_done && script) ++finished;
    ++closed;
    cv.notify_all();
  }

  // The predicate runs with `mu` held, so it reads the fields directly and must not lock again.
  // The result is the predicate's value, so a timeout gives false unless the condition has just
  // come true.
  template <class Pred>
  bool wait_for(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, timeout, pred);
  }
};

QkServer::QkServer() : QkServer(Options{}) {}

QkServer::QkServer(Options options) : impl_(std::make_unique<Impl>()) {
  // A write to a connection the client has dropped could otherwise raise SIGPIPE and end the test
  // process. The setting applies to the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  impl_->options = std::move(options);
  impl_->cert = impl_->options.cert ? *impl_->options.cert : make_cert();
  impl_->setup_tls();
  impl_->listener.emplace(impl_->options.port);
  // Started last, because the thread uses the listener and the TLS context at once.
  impl_->acceptor = std::jthread([impl = impl_.get()](std::stop_token st) { impl->accept_loop(st); });
}

QkServer::~QkServer() {
  impl_->acceptor.request_stop();
  // With the acceptor joined, no new connection thread can be added while the others are being
  // stopped.
  impl_->acceptor.join();
  std::vector<std::jthread> conns;
  {
    std::lock_guard lock(impl_->mu);
    // Moved out so that the joins happen without the mutex: each connection thread locks it on its
    // way out, and joining under it would deadlock.
    conns = std::move(impl_->conns);
  }
  // All are asked to stop before any is joined, so they wind down side by side.
  for (auto& t : conns) t.request_stop();
  conns.clear();  // joins
  impl_->listener.reset();
}

std::uint16_t QkServer::port() const {
  return impl_->listener->port();
}
const TestCert& QkServer::cert() const {
  return impl_->cert;
}

void QkServer::add(QkScript script) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts.push_back(std::move(script));
}

// The counts are totals since the server started, over all connections: after one finished script,
// waiting for the next means asking for 2.
bool QkServer::wait_scripts(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait_for(timeout, [&] { return impl_->finished >= n; });
}
bool QkServer::wait_received(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait_for(timeout, [&] { return impl_->frames.size() >= n; });
}
bool QkServer::wait_closed(std::size_t n, std::chrono::milliseconds timeout) const {
  return impl_->wait_for(timeout, [&] { return impl_->closed >= n; });
}

std::vector<net::QKFrame> QkServer::received() const {
  std::lock_guard lock(impl_->mu);
  // A copy, because connection threads may go on adding frames once the lock is released.
  return impl_->frames;
}
std::size_t QkServer::bytes_received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->bytes;
}
std::size_t QkServer::accepted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}
std::vector<std::string> QkServer::failures() const {
  std::lock_guard lock(impl_->mu);
  return impl_->failures;
}

}  // namespace ks2::test
