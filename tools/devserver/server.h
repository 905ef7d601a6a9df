// The development server: listens on 127.0.0.1, speaks QK over TLS with a certificate it
// made in its state folder at first start, and gives every connection its own Play. A few
// I/O threads (qkserve::Poller) run every socket and its TLS and cut whole frames; a pool
// of conversation threads answers them, one thread at a time for a connection, in the
// order they came. Every message received and sent is logged, one line each (see
// describe); a connection that sends what is not QK framing, or goes silent and away,
// ends alone.
//
// The state folder holds server.crt (what the client pins), server.key (0600, never in
// the tree), the account store (auth.json), the character store (accounts.json: the
// characters, their figures and where each stands), the friend store (friends.json) and
// the log.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "server/auth/rules.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"
#include "tools/qkserve/cert.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view CERT_FILE = "server.crt";
inline constexpr std::string_view KEY_FILE = "server.key";
inline constexpr std::string_view LOG_FILE = "devserver.log";
// Connections served at once by default; more are closed as they come.
inline constexpr std::size_t CONNECTIONS_MAX = 16;
// Connections of one address still in their hand-shake, by default.
inline constexpr std::size_t HALF_OPEN_PER_ADDRESS = 64;
// Connections still in their hand-shake, from every address together (at least the cap
// of one address).
inline constexpr std::size_t HALF_OPEN_MAX = 256;
// Conversation threads by default: a conversation waits on the loop for its stores (and
// on the hashing pool at a log-in), so a few dozen keep the loop fed while others wait.
inline constexpr std::size_t CONVERSATION_THREADS = 32;

struct Options {
  fs::path world;          // the folder devworld wrote
  fs::path state;          // the server's own folder
  std::uint16_t port = 0;  // 0 takes any free port
  // How long a fight waits for an order, a go or an acknowledgement before it plays on;
  // longer than the client's opening countdown, so that the countdown's own attack opens.
  std::chrono::milliseconds round_wait{30000};
  // A connection that sends nothing for this long is closed (a peer gone without a word).
  std::chrono::milliseconds idle{30 * 60 * 1000};
  // A second player walks in this long after the character enters (visitor.h); nothing: never.
  std::optional<std::chrono::milliseconds> visitor_after = std::chrono::milliseconds(4000);
  // A letter and a friend message arrive this long after the character enters (post.h).
  std::chrono::milliseconds mail_after{0};
  // Sable asks to trade this long after the character enters (trade.h); nothing: never.
  std::optional<std::chrono::milliseconds> trade_after;
  std::optional<std::chrono::milliseconds> friend_after;  // Sable adds the character as a friend
  // The end of a practice fight brings a Magical Crystal's roll (off unless asked, so that
  // the walks that fight end on the fight's own pages).
  bool crystal_after_fight = false;
  // Walking Amberfield's fields meets wild packs fought by the battle engine (off unless
  // asked, so that the walks of other screens are not met on their way).
  bool wild_fights = false;
  // Password hashing: PBKDF2 iterations of a new hash (tests lower it to stay fast).
  int iterations = server::auth::ITERATIONS;
  // Seconds from a change of a store to its write.
  double save_delay = 0.5;
  // A damaged store of players' things is set aside and starts empty (CoreOptions).
  bool set_aside_damaged = false;
  // Connections served at once; more are closed as they come (a load run raises it). A
  // connection counts only once its TLS hand-shake has ended.
  std::size_t connections_max = CONNECTIONS_MAX;
  // How long a connection has to end its TLS hand-shake before it is closed.
  std::chrono::milliseconds handshake{5000};
  // Connections of one address whose hand-shake has not ended yet; one more closes the
  // oldest of them, so that connections left half-open never keep a player out.
  std::size_t half_open_per_address = HALF_OPEN_PER_ADDRESS;
  // How long a log-in waits for another connection of its account to end before it is
  // refused as already logged in.
  std::chrono::milliseconds online_wait{2000};
  // The threads that run the sockets (0: the poller's own count) and those that answer the
  // conversations (0: CONVERSATION_THREADS).
  std::size_t io_threads = 0;
  std::size_t conversation_threads = 0;
};

// The certificate of the state folder, made (and its key written 0600) when there is
// none. A pair that does not read is moved aside and made again; a file that cannot be
// read for a moment throws.
qkserve::Cert state_cert(const fs::path& state);

class DevServer {
 public:
  // Reads the world, the certificate and the saves, and starts listening. Throws
  // core::Error when any of them cannot be had.
  explicit DevServer(Options options);
  // Stops accepting, ends every connection and waits for its conversation to let go.
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  std::uint16_t port() const;
  fs::path cert_path() const;
  // The stores the server answers through.
  ServerCore& core();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ks2::devserver
