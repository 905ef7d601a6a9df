// The per-user folders of this platform. On Linux the Windows notions map as:
//   local application data -> $LOCALAPPDATA when set (as on Windows), else
//                             $XDG_DATA_HOME, else ~/.local/share
//   configuration          -> $XDG_CONFIG_HOME, else ~/.config
//   Pictures               -> the XDG pictures folder (user-dirs.dirs), else ~/Pictures
// Every answer reads the environment afresh, so tests point them elsewhere with it.
#pragma once

#include <filesystem>

namespace ks2::client::platform {

namespace fs = std::filesystem;

fs::path home_dir();
fs::path local_app_data();
fs::path config_dir();
fs::path pictures_dir();
// The running executable, links resolved.
fs::path executable_path();

}  // namespace ks2::client::platform
