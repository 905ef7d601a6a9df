/*
 * Opens and runs one pinned TLS connection over a non-blocking loopback socket. Tls computes the
 * expected certificate digest and holds the client context, and has to exist before a Link is made
 * from it. Link connects, shakes hands and compares the peer's digest; after that, send and
 * receive move frames. Where OpenSSL or the socket cannot go on, the code polls for the direction
 * asked for, with the time left until a deadline fixed at the start of the call.
 */
#include "tools/loaddriver/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/files.h"
#include "core/tls.h"

namespace ks2::loaddriver {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait without end". Parts of a
// millisecond are cut off, so 0.9 ms left counts as 0.
int ms_left(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The steady clock keeps a deadline from moving when the machine's time of day is set.
Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

sockaddr_in address(const std::string& ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) throw LinkError("not an address: " + ip);
  // Nothing here leaves the machine.
  if ((ntohl(a.sin_addr.s_addr) >> 24) != 127) throw LinkError("not a loopback address: " + ip);
  return a;
}

// The digest of the peer's certificate, empty when it sent none.
std::string peer_digest(SSL* ssl) {
  // This call hands over a reference of our own, which X509_free below gives back.
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert) return {};
  // A null pointer makes i2d_X509 allocate the buffer itself, hence the OPENSSL_free once the
  // digest is taken.
  unsigned char* der = nullptr;
  const int len = i2d_X509(cert, &der);
  std::string digest;
  if (len > 0) digest = core::tls::fingerprint_of(core::ByteView(der, static_cast<std::size_t>(len)));
  OPENSSL_free(der);
  X509_free(cert);
  return digest;
}

}  // namespace

Tls::Tls(const std::filesystem::path& cert) {
  const std::optional<std::string> pem = core::try_read_file(cert);
  if (!pem) throw LinkError("the server's certificate " + cert.string() + " does not read");
  // The file is PEM text but the peer's certificate is digested as DER, so it is converted first;
  // otherwise the two digests could never match.
  const std::string der = core::tls::pem_to_der(*pem);
  pin_ = core::tls::fingerprint_of(
      core::ByteView(reinterpret_cast<const std::uint8_t*>(der.data()), der.size()));
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ctx_) throw LinkError("no TLS context: " + core::tls::last_error_text("OpenSSL error"));
  // The certificate is pinned: its digest is compared once the handshake is over.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
}

Tls::~Tls() {
  SSL_CTX_free(ctx_);
}

// One deadline covers both the TCP connect and the handshake: with 10 seconds given and 4 spent
// connecting, 6 remain for TLS.
Link::Link(const Tls& tls, const std::string& from, int port, double seconds) {
  const auto until = after(seconds);
  // Non-blocking, so that connect and the SSL calls return at once and the waiting is done in
  // wait(), where it has a limit.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw LinkError(std::string("no socket: ") + std::strerror(errno));
  // Without this, a small frame could be held back until earlier data is acknowledged, which would
  // distort measured answer times.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Source port 0 lets the system choose a free one.
  const sockaddr_in here = address(from, 0), there = address("127.0.0.1", port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0)
    throw LinkError("cannot bind to " + from + ": " + std::strerror(errno));
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&there), sizeof there) != 0) {
    if (errno != EINPROGRESS) throw LinkError(std::string("connect: ") + std::strerror(errno));
    if (!wait(POLLOUT, ms_left(until))) throw LinkError("connect: timed out");
    // The socket turns writable when the connect has ended, whether it succeeded or failed;
    // SO_ERROR tells which.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) throw LinkError(std::string("connect: ") + std::strerror(err));
  }
  ssl_ = SSL_new(tls.context());
  if (!ssl_) throw LinkError("no TLS session: " + core::tls::last_error_text("OpenSSL error"));
  // The session does not take over the descriptor, so the destructor closes it separately.
  SSL_set_fd(ssl_, fd_);
  for (;;) {
    const int r = SSL_connect(ssl_);
    if (r == 1) break;
    const int err = SSL_get_error(ssl_, r);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
      throw LinkError("TLS handshake: " + core::tls::last_error_text("the server closed the connection"));
    if (!wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ms_left(until)))
      throw LinkError("TLS handshake: timed out");
  }
  // The handshake accepts any certificate, so this comparison is what identifies the server. It
  // runs before the constructor returns, and so before a frame can be sent.
  if (peer_digest(ssl_) != tls.pin()) throw LinkError("the server's certificate is not the pinned one");
}

// The closing notice needs the session and the open socket, so it goes first, then the session is
// freed, then the descriptor closed. The server's own notice is not waited for.
Link::~Link() {
  if (ssl_) {
    (void)SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool Link::wait(short events, int ms) const {
  pollfd p{fd_, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    // Also true when poll reports an error or a hang-up; the SSL call that follows then meets the
    // failure itself.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

void Link::send(std::uint16_t opcode, std::uint16_t subop, core::ByteView body, double seconds) {
  const core::Bytes bytes = proto::build(opcode, subop, body);
  const auto until = after(seconds);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // After a "want" result OpenSSL expects the same write to be repeated. It is, since the offset
    // moves only when bytes were taken.
    const int r = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
      continue;
    }
    const int err = SSL_get_error(ssl_, r);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
      throw LinkError("the server closed the connection");
    // A write may have to wait for incoming data, so the direction comes from the error and not
    // from the operation.
    if (!wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ms_left(until)))
      throw LinkError("sending: no room within the time");
  }
}

void Link::receive(std::vector<proto::QKFrame>& out, double seconds) {
  const auto until = after(seconds);
  // The caller's vector may already hold frames; only growth past this size counts as something
  // received.
  const std::size_t had = out.size();
  for (;;) {
    // Bytes are read straight into the reader's buffer, and commit then turns them into finished
    // frames. The start of an unfinished frame stays in reader_ for the next read.
    const std::span<std::uint8_t> room = reader_.space();
    const int r = SSL_read(ssl_, room.data(), static_cast<int>(room.size()));
    if (r > 0) {
      try {
        reader_.commit(static_cast<std::size_t>(r), out);
      } catch (const core::Error& e) {
        throw LinkError(std::string("the server's frames do not read: ") + e.what());
      }
      // Reads on until OpenSSL has nothing more, because bytes it has already taken off the socket
      // would not wake poll.
      continue;
    }
    const int err = SSL_get_error(ssl_, r);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE)
      throw LinkError("the server closed the connection");
    if (out.size() > had) return;
    const int ms = ms_left(until);
    // With 0 seconds, what has already arrived is still read before this returns. Running out of
    // time is no error here, unlike in send.
    if (ms == 0 || !wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, ms)) return;
  }
}

}  // namespace ks2::loaddriver
