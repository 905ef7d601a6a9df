#include "tests/support/qk_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include "client/net/tls.h"
#include "core/files.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 mistakes moving a script step (a std::variant of steps) for a read of
// uninitialised members; every step is fully built before it is moved.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace ks2::test {

namespace net = client::net;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- certificates

namespace {

template <class T, void (*F)(T*)>
struct Free {
  void operator()(T* p) const noexcept { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Free<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + net::tls::last_error_text("OpenSSL error"));
}

}  // namespace

TestCert make_cert(const std::string& common_name, long not_before_s, long not_after_s) {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("EC key");
  X509Ptr x(X509_new());
  if (!x) fail("X509_new");
  X509_set_version(x.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(x.get()), not_before_s);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), not_after_s);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0) fail("X509_sign");

  TestCert out;
  BioPtr cb(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(cb.get(), x.get());
  out.cert_pem = bio_text(cb.get());
  BioPtr kb(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_text(kb.get());
  unsigned char* der = nullptr;
  const int len = i2d_X509(x.get(), &der);
  out.der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  out.fingerprint = net::tls::fingerprint_of(core::as_bytes(out.der));
  return out;
}

fs::path TestCert::write_pem(const fs::path& dir, const std::string& name) const {
  const fs::path p = dir / name;
  core::write_atomic(p, cert_pem, {.sync = false});
  return p;
}

// ---------------------------------------------------------------- scripts

struct ExpectStep {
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
QkScript& QkScript::skip_to_frame(std::uint16_t opcode, std::uint16_t subop, std::chrono::milliseconds timeout) {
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

using SslCtxPtr = net::tls::SslCtxPtr;
using SslPtr = net::tls::SslPtr;

// A closed peer or our own stop: the end of a connection, not a failure.
struct ConnectionEnded {};

}  // namespace

struct QkServer::Impl {
  Options options;
  TestCert cert;
  SslCtxPtr ctx;
  int listen_fd = -1;
  std::uint16_t port = 0;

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
    if (options.transport == QkTransport::Plain || options.transport == QkTransport::Silent) return;
    ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx) fail("SSL_CTX_new");
    int version = TLS1_2_VERSION;
    if (options.transport == QkTransport::Tls13Only) version = TLS1_3_VERSION;
    if (options.transport == QkTransport::Tls11Only) {
      version = TLS1_1_VERSION;
      SSL_CTX_set_security_level(ctx.get(), 0);
      SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT:@SECLEVEL=0");
    }
    SSL_CTX_set_min_proto_version(ctx.get(), version);
    SSL_CTX_set_max_proto_version(ctx.get(), version);
    BioPtr cb(BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size())));
    X509Ptr x(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
    BioPtr kb(BIO_new_mem_buf(cert.key_pem.data(), static_cast<int>(cert.key_pem.size())));
    PkeyPtr key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
    if (!x || !key || SSL_CTX_use_certificate(ctx.get(), x.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1) {
      fail("server certificate");
    }
  }

  void listen() {
    listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(options.port);
    if (options.port != 0) {
      const int one = 1;
      ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_fd, 16) != 0) {
      const int err = errno;
      ::close(listen_fd);
      listen_fd = -1;
      errno = err;
      throw std::runtime_error(std::string("bind/listen: ") + std::strerror(errno));
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }

  void accept_loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd p{listen_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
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
    int fd;
    SslPtr ssl;
    std::stop_token stop;
    core::Bytes buf;
    std::deque<net::QKFrame> pending;

    void wait(short events, Clock::time_point deadline) const {
      while (!stop.stop_requested()) {
        if (Clock::now() >= deadline) return;
        pollfd p{fd, events, 0};
        if (::poll(&p, 1, 20) > 0) return;
      }
      throw ConnectionEnded{};
    }

    // Reads what is there (or waits until the deadline); false at the deadline.
    bool read_more(Clock::time_point deadline) {
      std::uint8_t chunk[65536];
      for (;;) {
        long n;
        short want = POLLIN;
        if (ssl) {
          ERR_clear_error();
          const int r = SSL_read(ssl.get(), chunk, sizeof chunk);
          if (r > 0) {
            n = r;
          } else {
            const int err = SSL_get_error(ssl.get(), r);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
              n = -1;
              want = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
            } else {
              throw ConnectionEnded{};
            }
          }
        } else {
          n = ::recv(fd, chunk, sizeof chunk, 0);
          if (n == 0) throw ConnectionEnded{};
          if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) throw ConnectionEnded{};
        }
        if (n > 0) {
          buf.insert(buf.end(), chunk, chunk + n);
          {
            std::lock_guard lock(impl->mu);
            impl->bytes += static_cast<std::size_t>(n);
            impl->cv.notify_all();
          }
          std::vector<net::QKFrame> got;
          std::size_t used = 0;
          try {
            used = net::cut_frames(buf, got);
          } catch (const std::exception& e) {
            impl->note_failure(std::string("server received bad framing: ") + e.what());
            throw ConnectionEnded{};
          }
          buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(used));
          std::lock_guard lock(impl->mu);
          for (auto& f : got) {
            impl->frames.push_back(f);
            pending.push_back(std::move(f));
          }
          impl->cv.notify_all();
          return true;
        }
        if (Clock::now() >= deadline) return false;
        wait(want, deadline);
      }
    }

    std::optional<net::QKFrame> next_frame(std::chrono::milliseconds timeout) {
      const auto deadline = Clock::now() + timeout;
      while (pending.empty()) {
        if (!read_more(deadline)) return std::nullopt;
      }
      net::QKFrame f = std::move(pending.front());
      pending.pop_front();
      return f;
    }

    void write_all(const std::uint8_t* p, std::size_t len) {
      std::size_t off = 0;
      while (off < len) {
        long n;
        short want = POLLOUT;
        if (ssl) {
          ERR_clear_error();
          const int r = SSL_write(ssl.get(), p + off, static_cast<int>(len - off));
          if (r > 0) {
            n = r;
          } else {
            const int err = SSL_get_error(ssl.get(), r);
            if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) throw ConnectionEnded{};
            n = -1;
            want = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
          }
        } else {
          n = ::send(fd, p + off, len - off, MSG_NOSIGNAL);
          if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) throw ConnectionEnded{};
        }
        if (n > 0) {
          off += static_cast<std::size_t>(n);
        } else {
          wait(want, Clock::now() + 5s);
        }
      }
    }

    void handshake() {
      ssl.reset(SSL_new(impl->ctx.get()));
      SSL_set_fd(ssl.get(), fd);
      const auto deadline = Clock::now() + 10s;
      for (;;) {
        ERR_clear_error();
        const int r = SSL_accept(ssl.get());
        if (r == 1) return;
        const int err = SSL_get_error(ssl.get(), r);
        if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
          impl->note_failure("server handshake failed: " + net::tls::last_error_text("connection closed"));
          throw ConnectionEnded{};
        }
        if (Clock::now() >= deadline) {
          impl->note_failure("server handshake timed out");
          throw ConnectionEnded{};
        }
        wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
      }
    }

    // Holds the line, recording what arrives, until the peer closes or the server stops.
    void hold() {
      for (;;) read_more(Clock::now() + 1h);
    }

    void close() {
      if (ssl) {
        ERR_clear_error();
        (void)SSL_shutdown(ssl.get());
      }
      ::shutdown(fd, SHUT_WR);
      // Drain until the peer closes too, so the client sees an orderly end.
      try {
        for (;;) {
          std::uint8_t tmp[4096];
          wait(POLLIN, Clock::now() + 2s);
          const long n = ::recv(fd, tmp, sizeof tmp, 0);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
      } catch (const ConnectionEnded&) {
      }
    }

    void run_step(QkScript::Step& step, bool& ended) {
      if (auto* e = std::get_if<ExpectStep>(&step.v)) {
        auto f = next_frame(e->timeout);
        const auto until = Clock::now() + e->timeout;
        while (e->skip_others && f && e->key && f->key() != *e->key && Clock::now() < until) {
          f = next_frame(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        }
        if (!f) {
          impl->note_failure("expected a frame, none came");
          ended = true;
          return;
        }
        if (e->key && f->key() != *e->key) {
          impl->note_failure("expected " + net::QKFrame(0, e->key->second, e->key->first).to_string() +
                             ", got " + f->to_string());
          ended = true;
          return;
        }
        if (e->check) e->check(*f);
      } else if (auto* s = std::get_if<SendStep>(&step.v)) {
        if (s->piece == 0) {
          write_all(s->bytes.data(), s->bytes.size());
        } else {
          for (std::size_t off = 0; off < s->bytes.size(); off += s->piece) {
            write_all(s->bytes.data() + off, std::min(s->piece, s->bytes.size() - off));
            std::this_thread::sleep_for(s->gap);
          }
        }
      } else if (auto* p = std::get_if<PauseStep>(&step.v)) {
        const auto until = Clock::now() + p->d;
        while (Clock::now() < until && !stop.stop_requested()) std::this_thread::sleep_for(5ms);
      } else if (std::get_if<CloseStep>(&step.v)) {
        close();
        ended = true;
      } else if (std::get_if<SilenceStep>(&step.v)) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(10ms);
        throw ConnectionEnded{};
      }
    }
  };

  void serve(std::stop_token stop, int fd, std::optional<QkScript> script) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Conn c{this, fd, nullptr, stop, {}, {}};
    bool script_done = false;
    try {
      if (options.transport == QkTransport::Silent || !script) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(10ms);
        throw ConnectionEnded{};
      }
      if (ctx) c.handshake();
      bool ended = false;
      for (auto& step : script->steps()) {
        c.run_step(step, ended);
        if (ended) break;
      }
      {
        std::lock_guard lock(mu);
        ++finished;
        script_done = true;
        cv.notify_all();
      }
      if (!ended) c.hold();
    } catch (const ConnectionEnded&) {
    } catch (const std::exception& e) {
      note_failure(std::string("server error: ") + e.what());
    }
    c.ssl.reset();
    ::close(fd);
    std::lock_guard lock(mu);
    if (!script_done && script) ++finished;
    ++closed;
    cv.notify_all();
  }

  template <class Pred>
  bool wait_for(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, timeout, pred);
  }
};

QkServer::QkServer() : QkServer(Options{}) {}

QkServer::QkServer(Options options) : impl_(std::make_unique<Impl>()) {
  std::signal(SIGPIPE, SIG_IGN);
  impl_->options = std::move(options);
  impl_->cert = impl_->options.cert ? *impl_->options.cert : make_cert();
  impl_->setup_tls();
  impl_->listen();
  impl_->acceptor = std::jthread([impl = impl_.get()](std::stop_token st) { impl->accept_loop(st); });
}

QkServer::~QkServer() {
  impl_->acceptor.request_stop();
  impl_->acceptor.join();
  std::vector<std::jthread> conns;
  {
    std::lock_guard lock(impl_->mu);
    conns = std::move(impl_->conns);
  }
  for (auto& t : conns) t.request_stop();
  conns.clear();  // joins
  ::close(impl_->listen_fd);
}

std::uint16_t QkServer::port() const {
  return impl_->port;
}
const TestCert& QkServer::cert() const {
  return impl_->cert;
}

void QkServer::add(QkScript script) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts.push_back(std::move(script));
}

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
