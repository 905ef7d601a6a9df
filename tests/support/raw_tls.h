// A TLS client of the tests' own from a source address of 127.0.0.0/8, on a blocking socket
// whose every read and write waits one second at most: a peer that does only what a test
// tells it (a hello and nothing more, a flood, a wait), and that tells how the server ended
// its stream (in order, with TLS close_notify, or broken off).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "proto/requests/hello.h"
#include "server/host/link.h"

namespace ks2::test {

// Binds the TCP socket `fd` to `from` (of 127.0.0.0/8) and connects it to the server on
// 127.0.0.1:`port`; false when either fails.
inline bool connect_from(int fd, std::uint16_t port, const char* from) {
  sockaddr_in me{};
  me.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &me.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) == 0 &&
         ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

// A TCP connection to the server from `from` that sends nothing: a hand-shake never begun.
struct HalfOpen {
  explicit HalfOpen(std::uint16_t port, const char* from = "127.0.0.1")
      : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    connected = fd >= 0 && connect_from(fd, port, from);
  }
  ~HalfOpen() {
    if (fd >= 0) ::close(fd);
  }
  HalfOpen(const HalfOpen&) = delete;
  HalfOpen& operator=(const HalfOpen&) = delete;
  // Whether the server closed it within `wait`.
  bool closed_within(std::chrono::milliseconds wait) const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c = 0;
    return ::recv(fd, &c, 1, 0) <= 0;
  }
  int fd;
  bool connected = false;
};

class RawTls {
 public:
  // How the server's end of the stream came, when it came.
  enum class End { None, Orderly, Broken };

  // `receive_buffer`: the socket's receive buffer asked for before it connects (0: the
  // system's), which bounds what the server can send it that it does not read.
  RawTls(std::uint16_t port, const char* from, int receive_buffer = 0)
      : ctx_(SSL_CTX_new(TLS_client_method())) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (!connect_from(fd_, port, from)) return;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    // A server whose places are all at work leaves the hand-shake waiting until one frees:
    // it is waited for (60 s at most), one second of the socket's timeout at a time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      ERR_clear_error();
      const int r = SSL_connect(ssl_);
      shaken_ = r == 1;
      const int err = SSL_get_error(ssl_, r);
      if (shaken_ || std::chrono::steady_clock::now() >= until ||
          !((err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_SYSCALL) &&
            (errno == EAGAIN || errno == EWOULDBLOCK)))
        break;
    }
  }
  ~RawTls() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  RawTls(const RawTls&) = delete;
  RawTls& operator=(const RawTls&) = delete;

  // Whether the TLS hand-shake ended: the server took the connection.
  bool shaken() const { return shaken_; }
  // Writes all of `bytes`; false when the server stopped taking them for a second or went.
  bool send(core::ByteView bytes) {
    if (!shaken_) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
      ERR_clear_error();
      const int n = SSL_write(ssl_, bytes.data() + at, static_cast<int>(bytes.size() - at));
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool send(std::uint16_t op, std::uint16_t sub, core::ByteView body = {}) {
    return send(proto::build(op, sub, body));
  }
  // The next frame, or nothing when none came within `wait` or the stream ended.
  std::optional<proto::QKFrame> frame(std::chrono::seconds wait = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (shaken_ && pending_.empty() && end_ == End::None && std::chrono::steady_clock::now() < until) {
      std::uint8_t chunk[16384];
      ERR_clear_error();
      const int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n <= 0) {
        if (!timed_out(n)) break;
        continue;
      }
      for (auto& f : frames_.feed(core::ByteView(chunk, static_cast<std::size_t>(n))))
        pending_.push_back(std::move(f));
    }
    if (pending_.empty()) return std::nullopt;
    proto::QKFrame f = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return f;
  }
  // How the server ended the stream within `wait` (what it still sent read and dropped).
  End end_within(std::chrono::seconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (shaken_ && end_ == End::None && std::chrono::steady_clock::now() < until) {
      std::uint8_t chunk[16384];
      ERR_clear_error();
      const int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n <= 0) timed_out(n);
    }
    return end_;
  }
  bool ended_within(std::chrono::seconds wait) { return end_within(wait) != End::None; }

 private:
  // Whether a failed read only waited its second out; else the end is noted.
  bool timed_out(int n) {
    const int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_ZERO_RETURN) {
      end_ = End::Orderly;
      return false;
    }
    if ((err == SSL_ERROR_WANT_READ || err == SSL_ERROR_SYSCALL) && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    end_ = End::Broken;
    return false;
  }
  SSL_CTX* ctx_;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool shaken_ = false;
  End end_ = End::None;
  host::FrameBuffer frames_;
  std::vector<proto::QKFrame> pending_;
};

// The hello a client opens with (u16 1 and u16 49).
inline const core::Bytes HELLO = proto::requests::hello_body();

// Says hello; true when the server answered it.
inline bool greeted(RawTls& c) {
  if (!c.send(proto::OP_HELLO, proto::SUB_HELLO, HELLO)) return false;
  for (auto f = c.frame(); f; f = c.frame()) {
    if (f->opcode == proto::OP_HELLO && f->subop == proto::SUB_HELLO_ECHO) return true;
  }
  return false;
}

}  // namespace ks2::test
