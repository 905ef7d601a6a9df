// The development server: the server's host (server/host) on 127.0.0.1, speaking QK over
// TLS with a certificate it made in its state folder at first start, and a Play for every
// connection. The host runs the sockets, the conversation threads and every limit of a
// connection; what is the development world's is here: its world, stores and shared parts,
// and the Play each connection is given. With `trace`, every message received and sent is
// logged at debug, one line each (see describe).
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
#include "server/host/cert.h"
#include "server/host/host.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view CERT_FILE = "server.crt";
inline constexpr std::string_view KEY_FILE = "server.key";
inline constexpr std::string_view LOG_FILE = "devserver.log";

struct Options {
  fs::path world;          // the folder devworld wrote
  fs::path state;          // the server's own folder
  std::uint16_t port = 0;  // 0 takes any free port
  // How long a fight waits for an order, a go or an acknowledgement before it plays on;
  // longer than the client's opening countdown, so that the countdown's own attack opens.
  std::chrono::milliseconds round_wait{30000};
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
  // How long a log-in waits for another connection of its account to end before it is
  // refused as already logged in.
  std::chrono::milliseconds online_wait{2000};
  // Every limit of a connection: how many at once, the deadline of each stage, the
  // outbox, the frames of a turn, the threads (server/host/host.h). A load run raises the
  // connections; KS2_CONVERSATION_THREADS, when set, names the conversation threads.
  host::Limits limits;
  // Every message received and sent logged at debug (the server's logger, when at info,
  // is lowered to debug while it runs). The program turns it on with --trace only.
  bool trace = true;
};

// The certificate of the state folder, made (and its key written 0600) when there is
// none. A pair that does not read is moved aside and made again; a file that cannot be
// read for a moment throws.
host::Cert state_cert(const fs::path& state);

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
