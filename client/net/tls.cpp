/*
 * Opens the client's TLS connection over an already connected non-blocking socket and accepts the
 * server by the digest of its certificate. wrap_client settles the expected digest first, then
 * makes a context and drives the handshake, waiting in wait_fd whenever OpenSSL wants the socket
 * readable or writable. Only after the handshake does it hash the received certificate and
 * compare. One steady-clock deadline and one optional cancel flag cover all the waits, and
 * failures leave as exceptions.
 */
#include "client/net/tls.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client/platform/paths.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::net::tls {

namespace {

// Answers nothing in a player build before the environment is looked at. A variable set to nothing
// still answers an empty string, which each caller handles for itself.
std::optional<std::string> dev_env(const char* name) {
  if (paths::player_build()) return std::nullopt;
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// Rounds down to whole milliseconds, so 0.9 ms left already counts as 0, and caps the value at
// 2^30 to fit poll's int.
int ms_left(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Says why a pin failed, at warning level; the same reason twice in a row (the server
// screen tries again and again) is said once.
void warn_pin(const std::string& reason) {
  // Shared by the whole process and therefore locked. Only the latest reason is kept: A, A, B, A
  // logs A, B, A.
  static std::mutex mu;
  static std::string last;
  std::lock_guard lock(mu);
  if (reason == last) return;
  last = reason;
  core::log::get("ks2.net.tls")->warn("{}", reason);
}

}  // namespace

bool wait_fd(int fd, short events, std::chrono::steady_clock::time_point deadline,
             const std::atomic<bool>* cancel) {
  for (;;) {
    if (cancel != nullptr && cancel->load()) throw core::ConnectionError("connect cancelled");
    // The deadline is tested before each poll, so once it has passed the answer is false even if
    // the socket is ready. With 120 ms left the polls last at most 50, 50 and about 20 ms.
    const int left = ms_left(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    const int pr = ::poll(&p, 1, std::min(left, 50));
    // A hang-up or socket error also counts as ready; the caller's next TLS call then meets it and
    // reports it.
    if (pr > 0) return true;
    if (pr < 0 && errno != EINTR) throw core::io_error("poll", errno);
  }
}

void SslDeleter::operator()(SSL* ssl) const noexcept {
  SSL_free(ssl);
}
void SslDeleter::operator()(SSL_CTX* ctx) const noexcept {
  SSL_CTX_free(ctx);
}

bool enabled() {
  auto v = dev_env("KS2_TLS");
  if (!v) return true;
  const std::string s = core::text::ascii_lower(core::text::strip(*v));
  return !(s == "off" || s == "0" || s == "false" || s == "no");
}

fs::path tls_dir() {
  return paths::bin_dir() / "data" / "tls";
}

fs::path cert_path() {
  if (auto v = dev_env("KS2_TLS_CERT"); v && !v->empty()) return fs::path(*v);
  return tls_dir() / "server.crt";
}

std::string pinned_fingerprint(const fs::path& path) {
  return fingerprint_of(core::as_bytes(pem_to_der(core::read_file(path))));
}

SslCtxPtr client_context() {
  SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) throw core::ConnectionError(last_error_text("cannot make a TLS context"));
  // The handshake goes through whatever certificate the server shows, so a connection made from
  // this context proves nothing until its certificate has been compared, as wrap_client does.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    throw core::ConnectionError(last_error_text("cannot limit TLS to version 1.2"));
  }
  // Partial, retried writes on a non-blocking socket.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A server that closes the TCP connection without a TLS close_notify has still closed.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  return ctx;
}

SslPtr wrap_client(int fd, const std::string& host, const std::optional<std::string>& fingerprint,
                   std::chrono::steady_clock::time_point deadline, const fs::path& pem_path,
                   const std::atomic<bool>* cancel) {
  // The expected digest first: a missing pin file ends the connect before any TLS byte.
  std::string want;
  if (fingerprint && !fingerprint->empty()) {
    want = core::text::ascii_lower(*fingerprint);
  } else {
    try {
      want = pinned_fingerprint(pem_path);
    } catch (const std::exception& e) {
      warn_pin("the server entry has no fingerprint and its pinned certificate " + pem_path.string() +
               " cannot be used (" + e.what() +
               "); add the server's fingerprint to servers.json or put its "
               "certificate there");
      throw;
    }
  }
  const int one = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // SSL_new takes its own reference to the context, so the connection outlives this local pointer.
  SslCtxPtr ctx = client_context();
  SslPtr ssl(SSL_new(ctx.get()));
  if (!ssl) throw core::ConnectionError(last_error_text("cannot make a TLS connection"));
  ERR_clear_error();
  if (SSL_set_fd(ssl.get(), fd) != 1)
    throw core::ConnectionError(last_error_text("cannot attach TLS to socket"));
  if (!host.empty()) (void)SSL_set_tlsext_host_name(ssl.get(), host.c_str());

  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so a leftover entry would turn a plain
    // wait into a failure. errno is zeroed likewise, so that 0 after a system-call error means the
    // peer closed.
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_connect(ssl.get());
    if (rc == 1) break;
    const int err = SSL_get_error(ssl.get(), rc);
    short events = 0;
    if (err == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (err == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else if (err == SSL_ERROR_SYSCALL) {
      const int e = errno;
      std::string why =
          last_error_text(e != 0 ? std::strerror(e) : "connection closed during the TLS handshake");
      throw core::ConnectionError("TLS handshake failed: " + why);
    } else if (err == SSL_ERROR_ZERO_RETURN) {
      throw core::ConnectionError("TLS handshake failed: connection closed during the TLS handshake");
    } else {
      throw core::ConnectionError("TLS handshake failed: " + last_error_text("TLS error"));
    }
    if (!wait_fd(fd, events, deadline, cancel)) throw core::ConnectionError("TLS handshake timed out");
  }

  std::string der;
  // This call hands over a reference, and i2d_X509 allocates the buffer when given a null pointer,
  // so both are freed here once the bytes are copied.
  if (X509* cert = SSL_get1_peer_certificate(ssl.get())) {
    unsigned char* out = nullptr;
    const int len = i2d_X509(cert, &out);
    if (len > 0) der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(len));
    OPENSSL_free(out);
    X509_free(cert);
  }
  const std::string got = fingerprint_of(core::as_bytes(der));
  if (got != want) {
    // Close the TLS session before reporting: nothing of this connection is used.
    (void)SSL_shutdown(ssl.get());
    ::shutdown(fd, SHUT_RDWR);
    warn_pin("the certificate of " + host + " does not match the pin: expected " + want + ", received " +
             got);
    throw PinMismatch("server certificate mismatch: " + got.substr(0, 16) + "... is not the pinned " +
                      want.substr(0, 16) + "...");
  }
  return ssl;
}

}  // namespace ks2::client::net::tls
