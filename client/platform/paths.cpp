#include "client/platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "client/platform/folders.h"
#include "client/platform/settings.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::paths {

namespace {

std::mutex g_mu;
testing::Overrides g_overrides;
std::optional<fs::path> g_chosen;  // this run's --install-dir

testing::Overrides overrides() {
  std::lock_guard lock(g_mu);
  return g_overrides;
}

}  // namespace

fs::path repo() {
  if (auto o = overrides(); o.repo) return *o.repo;
#ifdef KS2_SOURCE_ROOT
  // Worked out once a run: every table's path starts here, and resolving it walks each of
  // its folders on the disk.
  static const fs::path root = [] {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(KS2_SOURCE_ROOT), ec);
    return ec ? fs::path(KS2_SOURCE_ROOT) : p;
  }();
  return root;
#else
  // A player build names no folder of the machine that built it: its tree is its own folder.
  static const fs::path here = platform::executable_path().parent_path();
  return here;
#endif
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
  if (auto o = overrides(); o.executable) return o.executable->parent_path();
  // The program's folder, found once a run as the development tree is.
  static const fs::path here = platform::executable_path().parent_path();
  return here;
}

namespace {

// The rule of the layout: the parent of a "Bin" program folder, else the program's own.
fs::path beside_program() {
  fs::path here = bin_dir();
  if (player_build() && core::text::iequals_ascii(here.filename().string(), BIN_DIR_NAME)) {
    return here.parent_path();
  }
  return here;
}

std::optional<fs::path> saved_install_dir() {
  const core::Json saved = settings::load();
  const auto it = saved.find(std::string(INSTALL_DIR_SETTING));
  if (it == saved.end() || !it->is_string()) return std::nullopt;
  const std::string value = it->get<std::string>();
  if (value.empty()) return std::nullopt;
  return fs::path(value);
}

bool holds_packs(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir / std::string(PACKS_DIR_NAME), ec);
}

}  // namespace

fs::path install_root() {
  if (!player_build()) return bin_dir();
  return find_install().root;
}

InstallLookup find_install() {
  std::optional<fs::path> chosen;
  {
    std::lock_guard lock(g_mu);
    chosen = g_chosen;
  }
  InstallLookup out;
  for (const std::optional<fs::path>& dir : {chosen, saved_install_dir(), std::optional(beside_program())}) {
    if (dir && std::ranges::find(out.looked, *dir) == out.looked.end()) out.looked.push_back(*dir);
  }
  const auto found = std::ranges::find_if(out.looked, holds_packs);
  out.root = found != out.looked.end() ? *found : out.looked.front();
  return out;
}

void choose_install_dir(const fs::path& dir) {
  auto log = core::log::get("ks2.client.paths");
  if (dir.empty()) {
    log->warn("{} names no folder; it is ignored", INSTALL_DIR_OPTION);
    return;
  }
  std::error_code ec;
  fs::path full = fs::absolute(dir, ec);
  if (ec) full = dir;
  full = full.lexically_normal();
  if (full.has_relative_path() && full.filename().empty()) full = full.parent_path();
  {
    std::lock_guard lock(g_mu);
    g_chosen = full;
  }
  settings::update(core::Json{{std::string(INSTALL_DIR_SETTING), full.string()}});
  if (holds_packs(full)) {
    log->info("the game's files are read from {} (kept in the settings for later runs)", full.string());
  } else {
    log->warn("{} names {}, which holds no {} folder; kept in the settings all the same", INSTALL_DIR_OPTION,
              full.string(), PACKS_DIR_NAME);
  }
}

fs::path user_dir() {
  if (const char* v = std::getenv(std::string(USER_DIR_ENV).c_str()); v != nullptr && *v != '\0') {
    // The player's own folder (its tokens and settings): the owner's alone. A failure shows
    // where a caller reads or writes.
    core::make_private_dir(v);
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
  g_chosen.reset();
}

void reset() {
  set({});
}

}  // namespace testing

}  // namespace ks2::client::paths
