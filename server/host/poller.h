// Many QK connections served by a few threads: each I/O thread waits on its own epoll set
// of non-blocking sockets, runs their TLS (hand-shake, reads, writes) without blocking,
// cuts what arrives into whole frames and hands them over, and writes what it is given
// from each connection's outbox. Whoever serves the frames never touches a socket: it
// queues bytes to send, asks for an orderly close or a cut, and holds a connection's
// reading while its frames wait unanswered.
//
// A connection is named by the number its owner gave it at `add`; it belongs to one I/O
// thread for its whole life, so its frames come out in the order they were sent and its
// handlers are never called for it on two threads at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/qkframe.h"
#include "server/host/link.h"

namespace ks2::host {

struct PollerOptions {
  // I/O threads; 0 takes one per four cores (at least one, at most four).
  std::size_t threads = 0;
  // Bytes queued to send and not yet taken by the socket: an append that would pass it
  // cuts the connection (a client that never reads is cut off, not buffered without bound).
  std::size_t outbox_max = 8u << 20;
  // Bytes queued to send from which the connection is no longer read: its requests wait in
  // the socket until the peer has taken enough of its answers. The socket itself keeps a
  // few KiB unsent at most, so that what a peer leaves unread comes to the outbox at once.
  std::size_t outbox_room = 64u << 10;
  // Bytes waiting to be sent that the socket has not taken any of for this long cut the
  // connection too, and so does an outbox that stays at `outbox_room` or more this long while
  // its peer takes less than a quarter of the room.
  std::chrono::milliseconds write_stall{5000};
  // Frames handed over at once: the rest of what was read stays as bytes until the owner
  // takes more, so that a read of many small frames holds no more of them than its reading
  // allows (0: every frame a read completes).
  std::size_t frames_at_once = 0;
  // After an orderly close, how long what the peer still sends is read and dropped.
  std::chrono::milliseconds linger{2000};
  // Nice steps above the ordinary priority each I/O thread asks for (raise_priority).
  int priority = 0;
};

// Raises the calling thread `steps` nice steps above the ordinary priority, its own alone
// (the threads it starts later begin at the ordinary one). False when the system does not
// allow it: the thread runs as it was.
bool raise_priority(int steps);

// What the poller tells its owner. Each is called on the connection's I/O thread and must
// not wait long: it holds every other connection of that thread.
struct PollerHandlers {
  // The TLS hand-shake of the connection ended; false closes it at once (orderly).
  std::function<bool(std::uint64_t no)> opened;
  // Whole frames, in order; false holds the connection's reading until `resume`.
  std::function<bool(std::uint64_t no, std::vector<proto::QKFrame> frames)> frames;
  // The connection is gone and its socket closed: `why` says what went wrong (a failed or
  // late hand-shake, a stream that is not QK framing, a reader too slow), empty when the
  // peer or the owner ended it. Called once for every connection added.
  std::function<void(std::uint64_t no, std::string why)> ended;
  // The outbox, having reached `outbox_room`, went below it again (may be empty).
  std::function<void(std::uint64_t no)> drained;
};

// The bytes queued for one connection and not yet taken by its socket, readable from any
// thread: counted up when they are handed to `send`, down as the socket takes them.
using Backlog = std::atomic<std::size_t>;

class Poller {
 public:
  // `ctx` null speaks plain TCP. Starts the I/O threads.
  Poller(SSL_CTX* ctx, PollerOptions options, PollerHandlers handlers);
  // Cuts every connection still served (each told `ended`) and joins the threads.
  ~Poller();
  // The same, leaving the poller in place: what is asked of it afterwards (a send from a
  // conversation still answering) does nothing. Called again, does nothing.
  void stop();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Takes the non-blocking socket `fd` as connection `no` (numbers never used again),
  // whose hand-shake must end by `handshake_by`. Answers its backlog, which `send` counts.
  std::shared_ptr<Backlog> add(std::uint64_t no, int fd, Clock::time_point handshake_by);
  // Queues `bytes` for the connection (nothing when it is gone or closing); they count on
  // its backlog once its I/O thread has them.
  KS2_TEST_SEAM void send(std::uint64_t no, core::Bytes bytes);
  // The same, counting the bytes on `backlog` (what `add` answered) as they are queued.
  void send(std::uint64_t no, Backlog& backlog, core::Bytes bytes);
  // An orderly close once what is queued is sent: TLS close_notify, the end of the stream,
  // then the peer's last bytes read and dropped (`linger` at most).
  void close(std::uint64_t no);
  // Ends the connection at once, its queue dropped.
  void cut(std::uint64_t no);
  // Reads the connection again after `frames` answered false.
  void resume(std::uint64_t no);

  struct Worker;

 private:
  Worker& of(std::uint64_t no) const;
  PollerOptions options_;
  PollerHandlers handlers_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace ks2::host
