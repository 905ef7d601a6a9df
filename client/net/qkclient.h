// The client's one connection to the game server.
//
// A TCP connection, sealed with TLS 1.2 and the certificate pin unless TLS is switched
// off, over which QK frames travel. The connect runs on a background thread "qk-connect"
// so the window keeps drawing; a "qk-reader" thread receives up to 65,536 bytes at a
// time, cuts frames and queues them. Everything else happens on the main thread: `poll`
// drains the queue, `send` writes, `poll_connect` reports a background attempt's outcome
// exactly once.
//
// Threads and locking. Every connection is a shared Link (socket, TLS session, its own
// "alive" flag and an I/O lock). The socket is non-blocking: the reader waits with poll()
// outside the lock and takes the lock only for the read itself; `send` takes the same
// lock for each write and waits for room outside it, so OpenSSL never sees one session
// read and written at the same moment. Writes never raise SIGPIPE. A reader writes the
// client's `error` and queue only while its Link is still the current one, so the
// reader of an earlier connection never touches a newer one. The client owns both
// threads; its destructor stops and joins them, so no thread outlives what it reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/qkframe.h"

namespace ks2::client::net {

// The frames are the protocol's (proto/qkframe.h); the client names them as its own.
using proto::build;
using proto::cut_frames;
using proto::FrameBody;
using proto::FrameReader;
using proto::HEADER_LEN;
using proto::MAX_BODY;
using proto::parse_frames;
using proto::ParsedFrames;
using proto::QKFrame;
using proto::SERVER_ACK;

class QKClient {
 public:
  static constexpr std::size_t RECV_SIZE = 65536;
  static constexpr double DEFAULT_TIMEOUT = 5.0;
  // Caps on the received-frame queue: a server that floods faster than the main loop
  // drains loses the connection ("receive queue full") instead of exhausting memory.
  static constexpr std::size_t MAX_QUEUED_FRAMES = 100000;
  static constexpr std::size_t MAX_QUEUED_BYTES = 64u << 20;
  // What the system has not taken yet waits in a send queue of at most this many bytes; a
  // send past it ends the connection ("send queue full").
  static constexpr std::size_t MAX_SEND_QUEUE = 4u << 20;
  // A server that takes none of the waiting bytes for this long is lost.
  static constexpr double SEND_STALL = 15.0;

  explicit QKClient(std::string host = "127.0.0.1", int port = 9008,
                    std::optional<std::string> fingerprint = std::nullopt);
  ~QKClient();
  QKClient(const QKClient&) = delete;
  QKClient& operator=(const QKClient&) = delete;

  // Starts a background connect and returns at once; ignored while one is out.
  void begin_connect(double timeout = DEFAULT_TIMEOUT);
  // True once when an attempt landed, false once when it failed (see error()) or was
  // cancelled by close(), nothing otherwise.
  std::optional<bool> poll_connect();
  bool connecting() const;
  bool connected() const;
  // The last failure of a background attempt or of the reader, or nothing.
  std::optional<std::string> error() const;

  // Hands `data` to the system without waiting: what it does not take now waits in the
  // send queue and goes with the next send or poll. Throws core::ConnectionError("not
  // connected") when no socket is held; a full queue, a peer that has taken nothing for
  // send_stall seconds, or the socket's or TLS's failure end the connection (error()
  // says why) and throw core::ConnectionError.
  void send(core::ByteView data);
  double send_stall = SEND_STALL;
  // The bytes waiting in the send queue.
  std::size_t waiting() const;
  // Every queued frame, in order received; never waits. Also moves waiting sends on.
  std::vector<QKFrame> poll();
  // Ends the connection and cancels an attempt that is out. Does not wait for threads.
  void close();
  // Called from the client's own threads (and from a failing send) whenever there is
  // news for the main thread: frames queued, an attempt settled, the connection lost. It
  // must be quick and safe from any thread; the shell's wakes its idle wait. Once this
  // returns, the waker it replaced is not running and is never called again.
  void set_waker(std::function<void()> waker);
  // The blocking connect on the calling thread; failures reach the caller. The program
  // connects in the background (begin_connect); tests wait here.
  KS2_TEST_SEAM void connect(double timeout = DEFAULT_TIMEOUT);

  struct Link;  // one established connection (internal)

 private:
  // Moves waiting sends on; a failure loses the connection as a failed read does.
  void flush_sends();
  // The one door of both connect forms (the design's `_open`).
  std::shared_ptr<Link> open(double timeout, const std::atomic<bool>* cancel);
  // What a new connection replaces: its end is sealed (the link shut down, then the
  // reader joined) when this goes, which must be outside the lock.
  struct Retired {
    std::shared_ptr<Link> link;
    std::jthread reader;
    Retired() = default;
    Retired(Retired&&) = default;
    Retired& operator=(Retired&&) = default;
    ~Retired();
  };
  // Makes `link` the connection and starts its reader; called with mu_ held.
  Retired install(std::shared_ptr<Link> link);
  void read_loop(std::stop_token stop, std::shared_ptr<Link> link);
  void reader_finished(const std::shared_ptr<Link>& link, std::optional<std::string> why);
  void wake();

  const std::string host_;
  const int port_;
  const std::optional<std::string> fingerprint_;

  std::mutex waker_mu_;  // guards waker_, held while it runs
  std::function<void()> waker_;
  mutable std::mutex mu_;  // guards everything below
  std::shared_ptr<Link> sock_;
  std::deque<QKFrame> rx_;
  std::size_t rx_bytes_ = 0;
  std::optional<std::string> error_;
  // The reason of the last failed attempt that was logged as a warning: the retries that
  // fail the same way go to the debug level.
  std::optional<std::string> told_failure_;
  bool connecting_ = false;
  std::optional<bool> result_;
  std::uint64_t gen_ = 0;
  std::shared_ptr<std::atomic<bool>> cancel_;  // the out attempt's cancel flag
  std::jthread reader_;
  std::jthread connector_;
};

}  // namespace ks2::client::net
