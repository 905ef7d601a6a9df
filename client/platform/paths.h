// Where the program runs from and where it may write.
//
// A player build (the installable program) writes only to the per-user folder; a
// development run uses its source tree both as the install and as the place to write
// (the tree's data folder). Nothing is cached: every call works its answer out afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ks2::client::paths {

namespace fs = std::filesystem;

inline constexpr std::string_view GAME_NAME = "Kestrun II Thessil";
inline constexpr std::string_view BIN_DIR_NAME = "Bin";

// The top folder of the development tree (it holds client/ and data/); a player build,
// which is compiled without the tree's path, answers the program's own folder.
fs::path repo();

// True in a player build. Fixed when the program is built (CMake option KS2_PLAYER_BUILD).
bool player_build();
// The folder of the program itself: the executable's folder in a player build, else repo().
fs::path bin_dir();
// The install's top folder in a player build: the folder the run's --install-dir named,
// else the one saved in the settings, else the parent of a "Bin" program folder (any
// case); the first of these that holds the packs folder, or the first of them when none
// does. bin_dir() in a development run.
fs::path install_root();

// A package may lay the program apart from the game's files (Linux puts programs in
// /usr/bin): the player then names the install once, and it is kept in the settings.
inline constexpr std::string_view INSTALL_DIR_OPTION = "--install-dir";
inline constexpr std::string_view INSTALL_DIR_SETTING = "install_dir";
// The folder of the art packs at the install's top.
inline constexpr std::string_view PACKS_DIR_NAME = "Data";

// The folder named on this run's command line, made absolute against the working folder
// of the moment: used by install_root() for the rest of the run and saved in the
// settings for later runs. An empty path is refused with a warning.
void choose_install_dir(const fs::path& dir);

struct InstallLookup {
  fs::path root;                 // what install_root() answers
  std::vector<fs::path> looked;  // the folders tried, in order, without repeats
};
// The player build's search for the install (see install_root()).
InstallLookup find_install();
// Where the client writes: "<local app data>/Kestrun II Thessil" in a player build
// (created on every call that finds it missing; a failure to create is swallowed), or
// repo()/data in a development run (never created).
// The variable that names another folder for the player's own files (a test's own).
inline constexpr std::string_view USER_DIR_ENV = "KS2_USER_DIR";
fs::path user_dir();
// The folder of the game's tables (npcs.json, zones.json, the cover sidecars ...):
// KS2_DATA_DIR when set and not empty, else "data" in bin_dir(). The server list and its
// certificate stay in bin_dir()/data whatever this names.
inline constexpr std::string_view TABLE_DIR_ENV = "KS2_DATA_DIR";
fs::path table_dir();

// The folder of the client's own ready-made pictures beside the game's art (the HUD's
// baked groove fills): "client/assets/data" under bin_dir(), so a player build reads its
// install and a development run its tree.
fs::path client_data_dir();

namespace testing {

// Stand-ins that tests put in place of the build-time answers.
struct Overrides {
  std::optional<bool> player_build;
  std::optional<fs::path> repo;
  std::optional<fs::path> executable;
};
// set() and reset() also forget the folder chosen by choose_install_dir (a new run).
void set(const Overrides& overrides);
void reset();

}  // namespace testing

}  // namespace ks2::client::paths
