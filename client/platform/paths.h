// Where the program runs from and where it may write.
//
// A player build (the installable program) writes only to the per-user folder; a
// development run uses its source tree both as the install and as the place to write
// (the tree's data folder). Nothing is cached: every call works its answer out afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ks2::client::paths {

namespace fs = std::filesystem;

inline constexpr std::string_view GAME_NAME = "Kestrun II Thessil";
inline constexpr std::string_view BIN_DIR_NAME = "Bin";

// The top folder of the development tree (it holds client/ and data/).
fs::path repo();

// True in a player build. Fixed when the program is built (CMake option KS2_PLAYER_BUILD).
bool player_build();
// The folder of the program itself: the executable's folder in a player build, else repo().
fs::path bin_dir();
// The install's top folder: the parent of a "Bin" program folder (any case) in a player
// build, else bin_dir().
fs::path install_root();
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
void set(const Overrides& overrides);
void reset();

}  // namespace testing

}  // namespace ks2::client::paths
