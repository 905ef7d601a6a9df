// The real program under a virtual X server against the development server: the ticker's
// line crawls across the top of the field between the HUD's orb and its map plate, and
// stops short of the mail envelope standing in its strip.
#include <cstdlib>

#include "client/ui/ticker.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// A ticker line every 20 s; once the first has come, six pictures while it crawls leftwards
// from the strip's right end, the envelope (the character has letters) at (599, 2, 32, 32).
TEST(DevServerRun, TheTickersLineCrawlsBetweenTheOrbAndTheMapPlate) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  TempDir texts;
  core::write_atomic(
      texts.path() / "announcements.json",
      R"({"ticker": {"every_seconds": 20, "lines": ["Duels in Brightwater tonight: come and watch the best fighters of the realm"]}})");
  ::setenv("KS2_ANNOUNCEMENTS_PATH", (texts.path() / "announcements.json").c_str(), 1);
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
until_logged '0x0f/0x04' 60
shot 1.0
shot 2.0
shot 2.0
shot 2.0
shot 2.0
shot 2.0
)SH",
           "devserver-ticker.1");
  ::unsetenv("KS2_ANNOUNCEMENTS_PATH");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 6u) << walk.out;
  const Rgba ink{client::ui::ticker::INK.r, client::ui::ticker::INK.g, client::ui::ticker::INK.b, 255};
  const auto inked = [&](SDL_Surface* s, int x0, int x1) {
    int n = 0;
    for (int y = 2; y < 34; ++y)
      for (int x = x0; x < x1; ++x) n += client::gfx::pixel(s, x, y) == ink;
    return n;
  };
  int shown = 0;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    shown += inked(p.get(), client::ui::ticker::LEFT, 595);
    EXPECT_EQ(inked(p.get(), 599, 632), 0) << "the line runs over the envelope";
  }
  EXPECT_GT(shown, 0) << "the line never showed";
}

}  // namespace
}  // namespace ks2::test
