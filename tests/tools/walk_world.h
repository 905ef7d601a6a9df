// The development world the walks of the real program run on: written once for a whole
// test run by ctest's walk_world fixture (tools/devworld into the build tree, named to the
// walks by KS2_WALK_WORLD), and read by every walk side by side, none of which writes into
// it. A walk run on its own, outside ctest, or one whose fixture folder is missing or of
// another generator version, has the world written once for its program instead.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/files.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {

// The development world's timed event, which its events table holds open all day (its
// three Scarecrows stand south of the rebirth sage on the start map): its key and id.
inline constexpr std::string_view DEV_EVENT_KEY = "harvest_fair";
inline constexpr std::uint32_t DEV_EVENT_ID = 5;

// The folder KS2_WALK_WORLD names when the generator of this program wrote it whole (its
// stamp, written last, is this generator's version); nothing otherwise.
inline std::optional<std::filesystem::path> fixture_world() {
  const char* named = std::getenv("KS2_WALK_WORLD");
  if (named == nullptr || *named == '\0') return std::nullopt;
  const std::filesystem::path dir = named;
  const auto stamp = core::try_read_file(dir / devkit::world::STAMP_FILE);
  if (!stamp || *stamp != std::string(devkit::world::VERSION) + "\n") {
    std::cerr << "KS2_WALK_WORLD names " << dir << ", which holds no world of " << devkit::world::VERSION
              << " (stamp: " << stamp.value_or("none") << "); this program writes its own\n";
    return std::nullopt;
  }
  return dir;
}

// The world every walk of this program reads.
inline const std::filesystem::path& walk_world() {
  static const std::filesystem::path dir = [] {
    if (auto fixture = fixture_world()) return *fixture;
    static const TempDir own;
    devkit::world::write_world(own.path());
    return own.path();
  }();
  return dir;
}

// A walk's view of that world, spelled as the walks' folders are (`world.path()`).
struct WalkWorld {
  const std::filesystem::path& path() const { return walk_world(); }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return walk_world() / p; }
};

}  // namespace ks2::test
