#include "client/platform/paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "client/platform/folders.h"
#include "core/text.h"

#ifndef KS2_SOURCE_ROOT
#error "KS2_SOURCE_ROOT must name the development tree"
#endif

namespace ks2::client::paths {

namespace {

std::mutex g_mu;
testing::Overrides g_overrides;

testing::Overrides overrides() {
  std::lock_guard lock(g_mu);
  return g_overrides;
}

}  // namespace

fs::path repo() {
  if (auto o = overrides(); o.repo) return *o.repo;
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(KS2_SOURCE_ROOT), ec);
  return ec ? fs::path(KS2_SOURCE_ROOT) : p;
}

bool player_build() {
  if (auto o = overrides(); o.player_build) return *o.player_build;
#ifdef KS2_PLAYER_BUILD
  return true;
#else
  return false;
#endif
}

fs::path bin_dir() {
  if (!player_build()) return repo();
  auto o = overrides();
  fs::path exe = o.executable ? *o.executable : platform::executable_path();
  return exe.parent_path();
}

fs::path install_root() {
  fs::path here = bin_dir();
  if (player_build() && core::text::iequals_ascii(here.filename().string(), BIN_DIR_NAME)) {
    return here.parent_path();
  }
  return here;
}

fs::path user_dir() {
  if (const char* v = std::getenv(std::string(USER_DIR_ENV).c_str()); v != nullptr && *v != '\0') {
    std::error_code ec;
    fs::create_directories(v, ec);  // a failure shows where a caller reads or writes
    return fs::path(v);
  }
  if (!player_build()) return repo() / "data";
  fs::path dir = platform::local_app_data() / std::string(GAME_NAME);
  std::error_code ec;
  fs::create_directories(dir, ec);  // a failure shows where a caller reads or writes
  return dir;
}

fs::path table_dir() {
  const char* v = std::getenv(std::string(TABLE_DIR_ENV).c_str());
  if (v != nullptr && *v != '\0') return fs::path(v);
  return bin_dir() / "data";
}

fs::path client_data_dir() {
  return bin_dir() / "client" / "assets" / "data";
}

namespace testing {

void set(const Overrides& o) {
  std::lock_guard lock(g_mu);
  g_overrides = o;
}

void reset() {
  set({});
}

}  // namespace testing

}  // namespace ks2::client::paths
