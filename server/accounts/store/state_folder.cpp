/*
 * Makes the state folder private, then walks everything below it and takes group and other
 * permissions off what the process's own user owns. The folder itself comes first, as failing to
 * make it throws; an entry that cannot be examined or changed is passed over. Only changes that
 * succeeded reach the closing log line.
 */
#include "server/accounts/store/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"

namespace ks2::server::accounts {

namespace fs = std::filesystem;

namespace {

// The mask drops the file type bits: 0100644 gives "0644".
std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

void private_state(const fs::path& state) {
  const auto log = core::log::get("ks2.accounts");
  const core::PrivateDir dir = core::make_private_dir(state);
  if (!dir.ok) throw core::IoError("cannot make the state folder " + state.string(), errno);
  if (dir.narrowed_from)
    log->warn("the state folder {} was open to others ({}); it is 0700 now", state.string(),
              octal(*dir.narrowed_from));
  // What an older server left open to others in it: folders narrowed to 0700, files to the
  // owner's own bits. Links and sockets are left as they are.
  std::vector<std::string> narrowed;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
      continue;
    // `chmod` follows symbolic links, so one let through here would change its target, perhaps
    // outside the folder.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    // A file at 0644 becomes 0600 and one at 0755 becomes 0700; a folder gets 0700 whatever it
    // had.
    const mode_t mode = S_ISDIR(st.st_mode) ? 0700 : (st.st_mode & 0700);
    if (::chmod(it->path().c_str(), mode) == 0)
      narrowed.push_back(fs::relative(it->path(), state, ec).string() + " " + octal(st.st_mode));
  }
  if (narrowed.empty()) return;
  std::string list;
  // The line names eight entries at most: eleven narrowed end in "and 3 more".
  for (std::size_t i = 0; i < narrowed.size() && i < 8; ++i) list += (i ? ", " : "") + narrowed[i];
  if (narrowed.size() > 8) list += " and " + std::to_string(narrowed.size() - 8) + " more";
  log->warn("{} file(s) in the state folder {} were open to others ({}); they are the owner's alone now",
            narrowed.size(), state.string(), list);
}

}  // namespace ks2::server::accounts
