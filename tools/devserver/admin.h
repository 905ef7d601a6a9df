// The operator's account tools on a stopped development server's state folder:
//
//   devserver admin <command> --state DIR [--reason TEXT] [--for TIME] [--accounts]
//
// ban NAME, unban NAME, ban-ip ADDRESS, unban-ip ADDRESS, ban-device DEVICE|NAME (a device
// text "<machine>.<install>", or every device the account logged in from),
// unban-device PART, delete NAME, find TEXT (a piece of a name or e-mail), on-ip ADDRESS,
// on-device DEVICE|NAME, bans, brought-by ITEM (an "ip:" or "pc:" item of a ban that an
// address or device ban brought), permanent, whose KEY (a roster key). TIME is a whole
// number of seconds or one with s, m, h or d after it; without --for a ban is permanent.
// With --accounts an address or device ban bans the accounts seen there too, their bans
// marked as brought by it, and its lift lifts them. Every change is the account store's
// own operation (server/auth), written at once; each command prints what it did.
//
// A running server holds its state folder (`StateLock`); the tools refuse to touch a folder
// that is held.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view LOCK_FILE = "devserver.lock";

// The hold of a state folder: an exclusive lock on its devserver.lock (which names the
// holder's process id), let go when the hold is destroyed or the process ends.
class StateLock {
 public:
  // The hold, or nothing when another holds the folder. Throws core::IoError when the lock
  // file cannot be opened.
  static std::optional<StateLock> take(const fs::path& state);
  StateLock(StateLock&& other) noexcept;
  StateLock& operator=(StateLock&&) = delete;
  StateLock(const StateLock&) = delete;
  ~StateLock();

 private:
  explicit StateLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The usage lines of the tools, for `devserver --help`.
extern const char* const ADMIN_USAGE;

// Runs one command (`args`: what follows "admin"); the exit code: 0 done, 1 refused or
// failed (the reason on `err`), 2 a command line that does not read.
int run_admin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ks2::devserver
