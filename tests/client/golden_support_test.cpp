// The golden-image helper every screen test compares its drawings with.
#include <gtest/gtest.h>

#include "client/ui/font.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

using client::ui::Colour;
using client::ui::make_surface;

// A 1x1 fill lets SDL pack the colour for whatever pixel format the surface has, so nothing here
// depends on the layout of its memory.
void paint(SDL_Surface* s, int x, int y, Colour c) {
  SDL_Rect r{x, y, 1, 1};
  SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

// The steps build on one another and cannot be reordered: the first compare needs the golden to be
// absent, the second writes it from the plain image, and the later ones compare an image painted
// further each time with that same file.
TEST(Golden, MissingUpdatedMatchingAndMismatching) {
  TempDir dir;
  auto golden = dir / "golden";
  auto out = dir / "out";
  auto img = make_surface(10, 10, Colour{10, 20, 30});

  {
    ScopedEnv off("KS2_UPDATE_GOLDEN", std::nullopt);
    auto missing = matches_golden_in(golden, out, img.get(), "box");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("KS2_UPDATE_GOLDEN=1"), std::string::npos);
  }
  {
    ScopedEnv on("KS2_UPDATE_GOLDEN", "1");
    EXPECT_TRUE(matches_golden_in(golden, out, img.get(), "box"));
    EXPECT_TRUE(std::filesystem::exists(golden / "box.png"));
  }
  // Holds to the end of the test, so the compares below read the golden and do not write it anew.
  ScopedEnv off("KS2_UPDATE_GOLDEN", std::nullopt);
  EXPECT_TRUE(matches_golden_in(golden, out, img.get(), "box"));

  // Within the channel tolerance, and within the share of differing pixels.
  paint(img.get(), 0, 0, Colour{14, 20, 30});
  // Red went from 10 to 14; a difference of 4 is within 8, so the pixel does not count and even a
  // share of 0 passes.
  EXPECT_TRUE(matches_golden_in(golden, out, img.get(), "box", {.channel = 8, .max_fraction = 0.0}));
  paint(img.get(), 1, 1, Colour{200, 20, 30});
  // Red is now 190 off in one pixel of 100. That share, 0.01, equals the limit and still passes;
  // the same image fails below once the limit is 0.
  EXPECT_TRUE(matches_golden_in(golden, out, img.get(), "box", {.channel = 8, .max_fraction = 0.01}));
  auto bad = matches_golden_in(golden, out, img.get(), "box", {.channel = 8, .max_fraction = 0.0});
  EXPECT_FALSE(bad);
  std::string msg = bad.message();
  EXPECT_NE(msg.find("1 of 100 pixels"), std::string::npos) << msg;
  EXPECT_TRUE(std::filesystem::exists(out / "box.actual.png"));
  EXPECT_TRUE(std::filesystem::exists(out / "box.diff.png"));
  EXPECT_NE(msg.find((out / "box.diff.png").string()), std::string::npos);

  auto other_size = make_surface(11, 10, Colour{10, 20, 30});
  auto sized = matches_golden_in(golden, out, other_size.get(), "box");
  EXPECT_FALSE(sized);
  EXPECT_NE(std::string(sized.message()).find("11x10"), std::string::npos);
}

}  // namespace
}  // namespace ks2::test
