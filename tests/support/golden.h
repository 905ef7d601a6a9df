// Golden images: a drawn surface compared with tests/golden/<name>.png.
//
//   EXPECT_TRUE(ks2::test::matches_golden(surface, "mixed_line"));
//
// Pixels match when every channel (alpha included) differs by at most `tolerance`;
// the image matches when at most `max_fraction` of its pixels differ and the sizes are
// equal. On a mismatch the actual image and a diff (differing pixels red over a dimmed
// copy) are written under the build folder and their paths are in the failure message.
// With KS2_UPDATE_GOLDEN=1 the golden file is (re)written from the surface and the
// check passes. A missing golden file fails with a hint to set that flag.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ks2::test {

struct GoldenTolerance {
  int channel = 8;              // per-channel difference still counted as equal
  double max_fraction = 0.002;  // share of pixels allowed to differ
};

// Where the golden image of `name` lives in the source tree.
std::filesystem::path golden_path(const std::string& name);

::testing::AssertionResult matches_golden(SDL_Surface* actual, const std::string& name,
                                          GoldenTolerance tolerance = {});

// The same against <golden_dir>/<name>.png, writing a mismatch's images to `out_dir`.
::testing::AssertionResult matches_golden_in(const std::filesystem::path& golden_dir,
                                             const std::filesystem::path& out_dir, SDL_Surface* actual,
                                             const std::string& name, GoldenTolerance tolerance = {});

}  // namespace ks2::test
