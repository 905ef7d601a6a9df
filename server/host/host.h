// A server's host: listens on 127.0.0.1, runs every connection's TLS on the poller's I/O
// threads, and hands each connection's frames to a conversation of its own, made by the
// server program's factory and answered on a pool of conversation threads, one thread at a
// time for a connection and in the order its frames came. Every limit a connection meets
// is in one table, `Limits`: how many connections in all, how many before their log-in in
// all and from one address, a deadline for each stage of a connection, how much of a
// connection's requests is read while its answers wait unsent, and how many of its frames
// one turn answers.
//
// The host knows no game: a conversation says which stage it stands in (`stage`), answers
// the frames it is given as far as its line has room, and says when it wants its next
// turn with no frames (a tick).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "proto/qkframe.h"
#include "server/host/link.h"

namespace ks2::host {

// Connections the process's file limit leaves room for (its soft limit, raised first to
// the hard one where the system allows it, less what the program's files and the refusals
// under way take), and never fewer than MIN_CONNECTIONS.
inline constexpr std::size_t MIN_CONNECTIONS = 1000;
std::size_t default_connections();

// The limits of the connections a host serves, each with its default.
struct Limits {
  // A connection that sends nothing for this long, once past its log-in, is closed.
  std::chrono::milliseconds idle{30 * 60 * 1000};
  // Connections open at once, players in play and those before their log-in alike, counting
  // those still in their TLS hand-shake. One more takes the place of the connection that
  // has waited longest before its log-in; when every one is in play, it is refused: its
  // hand-shake ends and it is closed at once.
  std::size_t connections = default_connections();
  // Connections before their log-in has passed (in their hand-shake, before their hello,
  // at the log-in) open at once. One more takes the place of the one of them that has
  // waited longest and is not at work, so that connections that hold their place and say
  // nothing keep nobody out, and one that opens again goes to the back. At work is only
  // what a stranger cannot do for free: a hand-shake under way, a turn running (a log-in's
  // hash), answers being written, the moment after the hand-shake's end and after the
  // hello's answer; never a frame. While every place is at work a newcomer waits before its
  // hand-shake, and a place that frees goes first to the one whose network, then address,
  // holds fewest: the listener never stops for anyone's places.
  std::size_t before_login = 256;
  // The same for one source address (a household, a NAT, this machine's loopback).
  std::size_t per_address = 64;
  // How long a connection has to end its TLS hand-shake.
  std::chrono::milliseconds handshake{5000};
  // How long, from the hand-shake's end, a connection has to say its hello.
  std::chrono::milliseconds hello{10000};
  // How long, from the hand-shake's end, a connection has to pass the log-in.
  std::chrono::milliseconds login{5 * 60 * 1000};
  // Bytes of answers waiting to be sent from which a connection's requests are no longer
  // read nor answered; an outbox that stays there for `write_stall` cuts the connection.
  // The socket keeps few answers unsent of its own, so a peer that does not read its
  // answers meets this room soon: it leaves its own buffers' worth, a few KiB in the socket
  // and this room unread, and its other requests wait in the network, however many it sent,
  // costing no other connection's answers their time.
  std::size_t outbox_room = 64u << 10;
  // Bytes of answers waiting to be sent that no answer may take the outbox past: the one
  // that would cuts the connection.
  std::size_t outbox_max = 8u << 20;
  // How long a connection may leave its answers unread (none of them taken, or the outbox
  // at `outbox_room` or more while its peer takes less than a quarter of the room) before it
  // is cut.
  std::chrono::milliseconds write_stall{5000};
  // Frames answered in one turn of a connection; the rest wait for its next turn, after
  // the other connections ready before it. One with more waiting than this waits behind
  // those with a request or two, as one with a share of its outbox unsent does.
  std::size_t frames_per_turn = 32;
  // Frames read ahead of a connection's answers; its reading holds at this many. What one
  // read brings beyond them (a few KiB of small frames is a thousand) stays as its bytes
  // until they are taken, a turn's worth at a time.
  std::size_t inbox_frames = 64;
  // The threads that run the sockets (0: one per four cores, at most four) and those that
  // answer the conversations. A conversation's thread waits out its turn's answers: the
  // loop's pass and its store's write (a log-in's hash parks its turn, `Turn::parked`, and
  // holds none). So their count bounds how many
  // connections are answered at once, not the processors they take. With 32, a thousand
  // log-ins at once held the entries of those already in behind them: the last of 1,000
  // new characters in after 15.6 to 16.5 s, against 13.5 to 13.8 s with 128. The turns with
  // no request to answer (ticks, what the world left to send, ends) and those of
  // connections that flood or do not read hold a quarter of them at most, so that a
  // player's request finds a thread and few hand-offs ahead of it on the loop.
  std::size_t io_threads = 0;
  std::size_t conversation_threads = 128;
};

// The limits one per line, each with its value, for a program's --help.
std::string describe(const Limits& limits);

// Where a conversation stands, for its deadlines: before its hello, before its log-in has
// passed, or past both (only the idle limit applies).
enum class Stage : std::uint8_t { Hello, LogIn, Served };

// What a conversation reaches of its connection, on the thread that runs its turn.
class Line {
 public:
  virtual ~Line() = default;
  virtual std::uint64_t no() const = 0;
  virtual const std::string& peer() const = 0;
  // Whether another frame is worth answering now: the connection is not cut nor closing,
  // and its outbox has room. After an orderly end by the peer the frames it sent before
  // are still answered (a last save), their answers dropped.
  virtual bool room() const = 0;
  // How many bytes of answers the outbox takes before it has no room (0 when `room()` is
  // false): what one batch of answers made before it is sent keeps to, so that a peer that
  // reads none of them leaves the room's worth waiting at most, not a batch past it.
  virtual std::size_t room_left() const { return room() ? std::numeric_limits<std::size_t>::max() : 0; }
  // Queues whole frames to send; false (and nothing queued) when the connection is gone,
  // cut or closing, or when they would take its outbox past its cap, which cuts it.
  virtual bool send(core::Bytes frames) = 0;
  // Closes the connection once what is queued is sent (`why` goes to the log at info).
  virtual void close(std::string_view why) = 0;
  // What makes the conversation's next turn come at once (with no frames), callable from
  // any thread while the conversation lasts: a world that left it frames to send (a flush
  // of presence) has them sent then, not at its next request. Empty: none.
  virtual std::function<void()> waker() { return {}; }
};

// The server program's side of one connection: what answers its frames, a turn at a time
// on a conversation thread.
class Responder {
 public:
  virtual ~Responder() = default;
  struct Turn {
    std::size_t answered = 0;               // of the frames given, in order; the rest come again
    std::optional<Clock::time_point> next;  // when the next turn without frames is due
    // A request waits for work off the conversation threads (a log-in's hash): the next turn
    // comes when the conversation wakes it (Line::waker), not for the frames that wait, and
    // the connection counts as at work before its log-in meanwhile.
    bool parked = false;
  };
  // Answers `frames` in order, each only while `line.room()`, and then, when every one
  // was answered, does what is due. An exception cuts the connection.
  virtual Turn turn(std::span<const proto::QKFrame> frames, Line& line) = 0;
  virtual Stage stage() const = 0;
  // What the host calls once, from a socket's thread, when the connection's socket is gone
  // while the conversation lives (its turn may be running, waiting for work off it): it
  // must reach nothing the turn owns. Asked once, as the conversation is made; empty: none.
  virtual std::function<void()> when_gone() { return {}; }
};

// Makes the conversation of a new connection, on its first turn.
using Factory = std::function<std::unique_ptr<Responder>(Line& line)>;

class Host {
 public:
  // Listens on 127.0.0.1:`port` (0: any free port) with `ctx` (null: plain TCP) and starts
  // its threads; what happens to the connections is logged on the logger `log_name`. The
  // lines of a connection before its log-in count among the strangers' in the log's pacing
  // (core/paced.h) at the moment `pace_at` gives, which must be on the clock the server's own
  // lines of strangers count at (empty: the steady clock's now).
  // Throws core::ConnectionError when it cannot listen.
  Host(SSL_CTX* ctx, std::uint16_t port, Limits limits, Factory factory,
       const std::string& log_name = "ks2.host", std::function<Clock::time_point()> pace_at = {});
  // Stops accepting, ends every connection and waits for its conversation to let go.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  std::uint16_t port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ks2::host
