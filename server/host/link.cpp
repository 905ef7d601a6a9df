/*
 * Opens a loopback listening socket, reads and writes an accepted socket in plain TCP or TLS, and
 * cuts the received bytes into frames. Sockets never block, so the handshake, reads and writes try
 * the operation first and poll only when it cannot go on, then try again. A TLS link needs its
 * handshake before any read or write, since that is what gives the session its server role.
 * LinkEnded carries a lost peer or a stop up to the caller.
 */
#include "server/host/link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/tls.h"
#include "server/host/openssl.h"

namespace ks2::host {

namespace {

using namespace std::chrono_literals;
namespace tls = core::tls;

using namespace detail;

bool transient(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// The outcome of one SSL_read or SSL_write that returned `r`: the bytes moved, or -1 with
// `want` set to what to wait for. Throws LinkEnded when the connection is over.
long ssl_outcome(SSL* ssl, int r, short& want) {
  if (r > 0) return r;
  // SSL_get_error also looks at the thread's error queue, so callers clear it just before the
  // operation; an entry left by another session could make a plain wait look fatal.
  const int err = SSL_get_error(ssl, r);
  if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) throw LinkEnded{};
  // The direction comes from OpenSSL, not from the operation: a TLS read may have to write first,
  // and the reverse.
  want = err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
  return -1;
}

}  // namespace

void SslFree::operator()(SSL* ssl) const noexcept {
  SSL_free(ssl);
}
// Drops one reference only: each session holds its own, so a context may be released before the
// links made from it.
void SslFree::operator()(SSL_CTX* ctx) const noexcept {
  SSL_CTX_free(ctx);
}

SslCtxPtr server_context(const Cert& cert) {
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) throw core::ValueError("SSL_CTX_new: " + tls::last_error_text("OpenSSL error"));
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
  BioPtr cb = memory(cert.cert_pem);
  X509Ptr x(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
  BioPtr kb = memory(cert.key_pem);
  PkeyPtr key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
  // The certificate goes in first, so that loading the key also checks that the two match. The
  // context keeps its own references, and the local handles may go at return.
  if (!x || !key || SSL_CTX_use_certificate(ctx.get(), x.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1) {
    throw core::ValueError("server certificate: " + tls::last_error_text("unusable certificate or key"));
  }
  return ctx;
}

// ---------------------------------------------------------------- listener

Listener::Listener(std::uint16_t port) {
  const auto refuse = [&](const char* step) {
    // Saved first, because close may overwrite errno. The descriptor is closed here since a
    // constructor that throws never runs its destructor.
    const int err = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw core::ConnectionError("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + step + ": " +
                                std::strerror(err));
  };
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) refuse("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (port != 0) {
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) refuse("bind");
  // The longest queue the system allows: a crowd connecting at once waits in it to be
  // accepted, where a full queue would drop their openings and each would try again only
  // a second or more later.
  if (::listen(fd_, SOMAXCONN) != 0) refuse("listen");
  // With port 0 the system picks the number at bind, so it is read back from the socket.
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

int Listener::accept(std::chrono::milliseconds wait) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout and a failed or interrupted poll both answer -1, so the caller simply calls again.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// ---------------------------------------------------------------- link

Link::Link(int fd, SSL_CTX* ctx, std::stop_token stop) : fd_(fd), stop_(std::move(stop)) {
  if (ctx) {
    ssl_.reset(SSL_new(ctx));
    if (!ssl_) {
      ::close(fd_);
      // The descriptor is already closed when this throws; the caller must not close it again.
      throw core::ConnectionError("SSL_new: " + tls::last_error_text("OpenSSL error"));
    }
    SSL_set_fd(ssl_.get(), fd_);
  }
}

Link::~Link() {
  ssl_.reset();
  ::close(fd_);
}

void Link::wait(short events, Clock::time_point deadline) const {
  while (!stop_.stop_requested()) {
    // Returns normally both when ready and at the deadline, so callers look at the clock
    // themselves.
    if (Clock::now() >= deadline) return;
    pollfd p{fd_, events, 0};
    if (::poll(&p, 1, 20) > 0) return;
  }
  throw LinkEnded{};
}

void Link::handshake(Clock::time_point deadline) {
  if (!ssl_) return;
  for (;;) {
    ERR_clear_error();
    const int r = SSL_accept(ssl_.get());
    if (r == 1) return;
    const int err = SSL_get_error(ssl_.get(), r);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
      throw core::ConnectionError("handshake failed: " + tls::last_error_text("connection closed"));
    }
    if (Clock::now() >= deadline) throw core::ConnectionError("handshake timed out");
    wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
  }
}

std::size_t Link::read_some(core::Bytes& into, Clock::time_point deadline) {
  std::uint8_t chunk[65536];
  for (;;) {
    long n = -1;
    short want = POLLIN;
    if (ssl_) {
      ERR_clear_error();
      // Read before any wait: OpenSSL may hold decrypted bytes that poll on the socket cannot see.
      n = ssl_outcome(ssl_.get(), SSL_read(ssl_.get(), chunk, sizeof chunk), want);
    } else {
      n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n == 0 || (n < 0 && !transient(errno))) throw LinkEnded{};
    }
    if (n > 0) {
      into.insert(into.end(), chunk, chunk + n);
      return static_cast<std::size_t>(n);
    }
    // Checked after the attempt, so a deadline already past still makes one read without waiting.
    if (Clock::now() >= deadline) return 0;
    wait(want, deadline);
  }
}

void Link::write_all(core::ByteView bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    long n = -1;
    short want = POLLOUT;
    if (ssl_) {
      ERR_clear_error();
      n = ssl_outcome(ssl_.get(),
                      SSL_write(ssl_.get(), bytes.data() + off, static_cast<int>(bytes.size() - off)), want);
    } else {
      n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n < 0 && !transient(errno)) throw LinkEnded{};
    }
    if (n > 0) {
      // A stalled attempt leaves `off` alone, so SSL_write is repeated with the same bytes, as
      // OpenSSL requires.
      off += static_cast<std::size_t>(n);
    } else {
      // Counted afresh at each stall: a slow peer that keeps taking bytes is not cut.
      const auto until = Clock::now() + 5s;
      wait(want, until);
      if (Clock::now() >= until) throw LinkEnded{};
    }
  }
}

void Link::close() {
  if (ssl_) {
    ERR_clear_error();
    (void)SSL_shutdown(ssl_.get());
  }
  ::shutdown(fd_, SHUT_WR);
  // Closing a socket with unread input can reset the connection and lose answers still on their
  // way, hence the draining. A stop just ends it early.
  try {
    for (;;) {
      std::uint8_t tmp[4096];
      const auto until = Clock::now() + 2s;
      wait(POLLIN, until);
      if (Clock::now() >= until) return;
      const long n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n == 0 || (n < 0 && !transient(errno))) return;
    }
  } catch (const LinkEnded&) {
  }
}

// ---------------------------------------------------------------- frames

std::vector<proto::QKFrame> FrameBuffer::feed(core::ByteView bytes, std::size_t most) {
  if (!bytes.empty()) {
    // What was cut goes before more is added; a few frames at a time only move the mark.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  }
  std::vector<proto::QKFrame> out;
  // With three 20-byte frames held and `most` 2, the mark moves to 40 and 20 bytes stay; an empty
  // call then cuts the third and the buffer is emptied.
  at_ += proto::cut_frames(core::ByteView(buf_).subspan(at_), out, most);
  if (at_ == buf_.size()) {
    buf_.clear();
    at_ = 0;
  }
  return out;
}

}  // namespace ks2::host
