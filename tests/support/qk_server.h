// A scripted QK server on 127.0.0.1 for transport and session tests, and the
// certificates it presents, made at run time with OpenSSL.
//
//   ks2::test::QkServer server;                        // TLS 1.2, a fresh certificate
//   server.add(ks2::test::QkScript()
//                  .expect_frame(0x00, 0x02)            // wait for the client's hello
//                  .send_frame(0x00, 0x03)              // answer it
//                  .close());                           // then an orderly close
//   QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
//   ...
//   EXPECT_TRUE(server.wait_scripts(1));
//   EXPECT_THAT(server.failures(), testing::IsEmpty());
//
// Each accepted connection runs the next script added (in the order added); a connection
// with no script left holds the line silently. After its last step a script holds the
// connection open, receiving and recording frames, until the peer closes or the server
// is destroyed. Every frame received on any connection is recorded in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/qkframe.h"
#include "server/host/cert.h"

namespace ks2::test {

namespace fs = std::filesystem;

// A self-signed certificate (EC P-256, SHA-256) and its private key, made by the QK
// server library the development server shares.
using TestCert = host::Cert;
using host::make_cert;

enum class QkTransport {
  Tls12,      // TLS 1.2 with the server's certificate: what the game server speaks
  Plain,      // plain TCP
  Tls13Only,  // a TLS server that refuses anything but 1.3
  Tls11Only,  // a TLS server that refuses anything but 1.1
  Silent,     // accepts the TCP connection and never says or answers anything
};

class QkScript {
 public:
  struct Step;

  QkScript();
  ~QkScript();
  QkScript(const QkScript&);
  QkScript& operator=(const QkScript&);
  QkScript(QkScript&&) noexcept;
  QkScript& operator=(QkScript&&) noexcept;

  // Waits (up to `timeout`) for the next frame; a frame of another (opcode, subop), or
  // none, is recorded as a failure and ends the script.
  QkScript& expect_frame(std::uint16_t opcode, std::uint16_t subop,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits (up to `timeout` in all) for a frame of (opcode, subop), passing over frames of
  // any other key (they are still recorded); none in time is a failure that ends the script.
  QkScript& skip_to_frame(std::uint16_t opcode, std::uint16_t subop,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the next frame and hands it to `check` (use EXPECT_* inside it).
  QkScript& expect(std::function<void(const proto::QKFrame&)> check,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Sends one built frame.
  QkScript& send_frame(std::uint16_t opcode, std::uint16_t subop, core::Bytes body = {},
                       std::uint32_t ack = proto::SERVER_ACK);
  // Sends bytes as they stand (garbage, half frames, many frames at once).
  QkScript& send_raw(core::Bytes bytes);
  // Sends `bytes` in pieces of `piece` bytes with `gap` between the pieces.
  QkScript& send_split(core::Bytes bytes, std::size_t piece,
                       std::chrono::milliseconds gap = std::chrono::milliseconds(2));
  QkScript& pause(std::chrono::milliseconds d);
  // An orderly close (TLS close_notify, then the end of the TCP stream); ends the script.
  QkScript& close();
  // Says nothing and answers nothing until the server is destroyed; ends the script.
  QkScript& silence();

  std::vector<Step>& steps();

 private:
  std::vector<Step> steps_;
};

class QkServer {
 public:
  struct Options {
    QkTransport transport = QkTransport::Tls12;
    // The certificate to present; a fresh one when not given.
    std::optional<TestCert> cert;
    // The port to listen on; 0 takes any free one. Construction throws when it is taken.
    std::uint16_t port = 0;
  };

  QkServer();
  explicit QkServer(Options options);
  ~QkServer();
  QkServer(const QkServer&) = delete;
  QkServer& operator=(const QkServer&) = delete;

  std::uint16_t port() const;
  const TestCert& cert() const;

  // The script for the next accepted connection.
  void add(QkScript script);
  // Waits until `n` connections have finished their scripts (reached their end).
  bool wait_scripts(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // Waits until `n` frames have been received in all.
  bool wait_received(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // Waits until `n` connections have ended (the peer closed, or the script closed).
  bool wait_closed(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  std::vector<proto::QKFrame> received() const;
  // Bytes of the game protocol received after the handshake, over all connections.
  std::size_t bytes_received() const;
  std::size_t accepted() const;
  // Expectations that failed, handshake and framing errors, as texts.
  std::vector<std::string> failures() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ks2::test
