// The server's side of a QK connection on 127.0.0.1: the listening socket, one accepted
// connection (plain TCP or TLS) read and written with waits that a stop token cuts
// short, and the buffer that cuts the received stream into frames with the protocol's
// codec (proto/qkframe.h), which the client reads with too. The development server
// listens with these (its connections are the Poller's); the tests' scripted server also
// serves its one connection through a Link.
//
// Sockets are non-blocking; every wait polls in short slices so that a stop is seen
// within 20 ms. Writes never raise SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stop_token>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/qkframe.h"
#include "server/host/cert.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace ks2::host {

using Clock = std::chrono::steady_clock;

// Owning handles of a TLS session and of a context.
struct SslFree {
  void operator()(SSL* ssl) const noexcept;
  void operator()(SSL_CTX* ctx) const noexcept;
};
using SslPtr = std::unique_ptr<SSL, SslFree>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslFree>;

// The end of a connection: the peer closed or failed, or the stop was asked. Not an
// error: whoever serves the connection just lets it go.
struct LinkEnded {};

// A server context presenting `cert`, speaking exactly TLS 1.2 (what the game server
// speaks); callers may narrow or widen the versions afterwards. Throws core::ValueError.
SslCtxPtr server_context(const Cert& cert);

class Listener {
 public:
  // Listens on 127.0.0.1:`port`; 0 takes any free port. Throws core::ConnectionError
  // ("cannot listen on 127.0.0.1:<port>: <reason>").
  explicit Listener(std::uint16_t port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }
  // A newly accepted, non-blocking socket, or -1 when none came within `wait`.
  int accept(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class Link {
 public:
  // Takes `fd` (closed with the link). `ctx` null speaks plain TCP.
  Link(int fd, SSL_CTX* ctx, std::stop_token stop);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The server's TLS handshake (nothing for plain TCP). Throws core::ConnectionError
  // ("handshake failed: <reason>", "handshake timed out") and LinkEnded on a stop.
  KS2_TEST_SEAM void handshake(Clock::time_point deadline);
  // Appends what has arrived to `into`, waiting for it until `deadline`; answers the
  // count of bytes read, 0 at the deadline. Throws LinkEnded.
  KS2_TEST_SEAM std::size_t read_some(core::Bytes& into, Clock::time_point deadline);
  // Writes all of `bytes` (each stalled write waits up to 5 s). Throws LinkEnded.
  KS2_TEST_SEAM void write_all(core::ByteView bytes);
  // An orderly close: TLS close_notify and the end of the TCP stream, then what the peer
  // still sends is read and dropped until it closes too (2 s at most between reads).
  KS2_TEST_SEAM void close();
  // Waits until the socket is ready for `events` or the deadline; throws LinkEnded on a
  // stop.
  KS2_TEST_SEAM void wait(short events, Clock::time_point deadline) const;

 private:
  int fd_;
  SslPtr ssl_;
  std::stop_token stop_;
};

// The received stream of one connection cut into frames.
class FrameBuffer {
 public:
  // Adds bytes and answers the frames they complete, `most` at most: the bytes of the
  // others stay held, to be cut by a later call (with no bytes, or more). Throws
  // core::DecodeError for a stream that is not QK frames; what stays held is less than one
  // frame whenever fewer than `most` came.
  std::vector<proto::QKFrame> feed(core::ByteView bytes,
                                   std::size_t most = std::numeric_limits<std::size_t>::max());
  std::size_t held() const { return buf_.size() - at_; }

 private:
  core::Bytes buf_;
  std::size_t at_ = 0;  // the bytes before it are cut already
};

}  // namespace ks2::host
