// The program's per-user configuration folder, which holds what Windows would keep in
// the registry and in its per-user data protection. It and its contents are private
// to the user: the folder is 0700, the files in it 0600.
#pragma once

#include <filesystem>

namespace ks2::client::platform {

namespace fs = std::filesystem;

// "<configuration folder>/Kestrun II Thessil"; worked out afresh on each call.
fs::path app_config_dir();

// Makes `dir` (and any missing parents) exist; the last folder is created 0700, and an
// existing one of ours that others may enter is narrowed to 0700. True when `dir` is a
// folder afterwards.
bool make_private_dir(const fs::path& dir);

}  // namespace ks2::client::platform
