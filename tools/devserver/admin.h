// The operator's account tools on a development server's state folder:
//
//   devserver admin <command> --state DIR [--reason TEXT] [--for TIME] [--accounts]
//
// ban NAME, unban NAME, ban-ip ADDRESS, unban-ip ADDRESS, ban-device DEVICE|NAME (a device
// text "<machine>.<install>", or every device the account logged in from),
// unban-device PART, delete NAME, find TEXT (a piece of a name or e-mail), on-ip ADDRESS,
// on-device DEVICE|NAME, bans, brought-by ITEM (an "ip:" or "pc:" item of a ban that an
// address or device ban brought), permanent, whose KEY (a roster key), cheater NAME and
// uncheater NAME (a character's moderation mark, which holds and wears the Cheater title,
// on the character store's own operations), and the developer character's orders for a
// character named (tier NAME N, talent NAME N, trade NAME N, gold NAME N, reborn NAME
// [PICK], petreborn NAME UID ...: the request layer's own, server/serve/handlers), and its
// orders over every stored character (holy-upkeep: the stored Holy pieces brought to the
// current rules, each change listed). delete
// NAME takes a banned account whole: its characters go too, the guild, friend, letter and
// board stores told as at a player's own deletion. TIME is a whole
// number of seconds or one with s, m, h or d after it; without --for a ban is permanent.
// With --accounts an address or device ban bans the accounts seen there too, their bans
// marked as brought by it, and its lift lifts them. Every change is the account store's
// own operation (server/auth), or the character store's for the mark, written at once;
// each command prints what it did.
//
// On a stopped server's folder the tools open its account store themselves (every store of
// the server, as it would open them, for a command on characters or a deletion). A running
// server holds its folder (`StateLock`) and listens on its operator's socket there
// (admin.sock: the server's user only, and only a peer of that user is heard): the tools
// hand the command over, the server runs it on its loop against its own stores and
// answers what it printed. A character's order reaches the player in play with what it
// changed, and a rebirth ends its connection for the next log-in to build. A ban in force or a deletion there
// ends the connections of the accounts it reaches, the ban's own line told to the player first; the log-in is
// then refused as on any banned account.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/serve/session.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view LOCK_FILE = "devserver.lock";
inline constexpr std::string_view ADMIN_SOCKET = "admin.sock";

// The hold of a state folder: an exclusive lock on its devserver.lock (which names the
// holder's process id and what it is), let go when the hold is destroyed or the process
// ends.
class StateLock {
 public:
  // Who holds a folder: a running server, or an account tool's run on the stopped folder.
  enum class Holder { Server, Admin };
  // The hold, or nothing when another holds the folder. Throws core::IoError when the lock
  // file cannot be opened.
  static std::optional<StateLock> take(const fs::path& state, Holder as = Holder::Server);
  // Who the lock file of a held folder names: Admin only when it says so, else (a file
  // written before it named its holder) Server. A hold is taken and named in one step, so
  // that this never reads a holder half named.
  static Holder holder(const fs::path& state);
  StateLock(StateLock&& other) noexcept;
  StateLock& operator=(StateLock&&) = delete;
  StateLock(const StateLock&) = delete;
  ~StateLock();

 private:
  explicit StateLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class ServerCore;

// The operator's socket of a running server: the commands handed over on it run on the
// server's loop, one at a time. Stops listening (and removes the socket) when destroyed.
class AdminDesk {
 public:
  // The desk on `state`/admin.sock; nothing (logged) when the socket cannot be made: the
  // tools then find the server deaf and say so.
  static std::unique_ptr<AdminDesk> open(ServerCore& core, const fs::path& state);
  ~AdminDesk();
  AdminDesk(const AdminDesk&) = delete;
  AdminDesk& operator=(const AdminDesk&) = delete;

 private:
  AdminDesk(ServerCore& core, fs::path path, int fd);
  void listen(std::stop_token stop);
  void answer(int peer);

  ServerCore& core_;
  fs::path path_;
  int fd_;
  std::jthread thread_;
};

// What a connection of `session` sends before it ends when the operator asked its account's
// connection to end (the ban's line; nothing more for a deletion); nothing while none is
// asked.
std::optional<std::vector<Reply>> operator_cut(ServerCore& core, const server::serve::Session& session);

// The usage lines of the tools, for `devserver --help`.
extern const char* const ADMIN_USAGE;

// Runs one command (`args`: what follows "admin"); the exit code: 0 done, 1 refused or
// failed (the reason on `err`), 2 a command line that does not read.
int run_admin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ks2::devserver
