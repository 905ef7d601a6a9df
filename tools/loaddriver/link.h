// One player's connection to the server: a TCP socket bound to a source address of its own
// on 127.0.0.0/8, TLS over it with the server's certificate pinned (the digest of its DER
// bytes), and the QK frames both ways. One thread uses a link; every wait is bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "proto/qkframe.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace ks2::loaddriver {

// A connection that could not be made, or that ended; what() says which step and why.
KS2_DECLARE_ERROR(LinkError, core::Error);

// What every link of a run shares: the TLS client context and the pin, the digest of the
// certificate file the server wrote.
class Tls {
 public:
  explicit Tls(const std::filesystem::path& cert);
  ~Tls();
  Tls(const Tls&) = delete;
  Tls& operator=(const Tls&) = delete;
  SSL_CTX* context() const { return ctx_; }
  const std::string& pin() const { return pin_; }

 private:
  SSL_CTX* ctx_ = nullptr;
  std::string pin_;
};

class Link {
 public:
  // Connects from `from` (an address of 127.0.0.0/8) to 127.0.0.1:`port` and seals the
  // connection, within `seconds`; throws LinkError otherwise.
  Link(const Tls& tls, const std::string& from, int port, double seconds);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Sends one frame whole (waiting at most `seconds` for room); throws LinkError.
  void send(std::uint16_t opcode, std::uint16_t subop, core::ByteView body = {}, double seconds = 30);
  // Appends the frames that came within `seconds` (returning as soon as some came, or at
  // once with 0); throws LinkError when the connection ended.
  void receive(std::vector<proto::QKFrame>& out, double seconds);

 private:
  // Waits for `events` on the socket up to `ms` milliseconds; false when the time ran out.
  bool wait(short events, int ms) const;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  proto::FrameReader reader_;
};

}  // namespace ks2::loaddriver
