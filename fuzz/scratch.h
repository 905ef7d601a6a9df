// A scratch user for the fuzz targets that read files: a private folder made once per
// process, with every per-user folder and the development tree pointed into it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/platform/paths.h"
#include "client/platform/registry.h"
#include "core/files.h"
#include "core/log.h"

inline const std::filesystem::path& fuzz_scratch() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ks2-fuzz-XXXXXX").string();
    std::filesystem::path d = ::mkdtemp(tmpl.data());
    ::setenv("HOME", (d / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (d / "xdgdata").c_str(), 1);
    ::setenv("LOCALAPPDATA", (d / "localappdata").c_str(), 1);
    ::unsetenv("KS2_DEVICE_ID");
    ks2::core::log::set_level(spdlog::level::critical);  // no log line per input
    ks2::client::paths::testing::set({.player_build = false, .repo = d / "tree"});
    ks2::client::platform::testing::set_machine_id_path(d / "machine-id");
    std::filesystem::create_directories(d / "tree" / "data");
    return d;
  }();
  return dir;
}

// Puts `bytes` at `path` (its folder made when missing; scratch, so never synced).
inline void fuzz_put(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  ks2::core::write_atomic(path, bytes, {.create_dirs = true, .mode = 0644, .sync = false});
}
