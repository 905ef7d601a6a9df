// The server's state folder is the user's alone: the stores in it hold e-mails, salts and
// password hashes, the log who connected from where, the key the server's certificate
// proves itself with. The folder is made 0700, and every file the server writes into it is
// made 0600 from its first write (core::write_atomic, the journals, the log); a folder or
// file left open to others by an older server is narrowed at the start, with a line in the
// log saying which.
#pragma once

#include <filesystem>

namespace ks2::server::accounts {

// Makes `state` (and any missing parents) exist, the folder 0700, and narrows it and what
// lies in it (folders to 0700, files to the owner's bits) where others may read them.
// Throws core::IoError when the folder cannot be had.
void private_state(const std::filesystem::path& state);

}  // namespace ks2::server::accounts
