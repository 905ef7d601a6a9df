// The main menu's commands in the real program under a virtual X server, against the
// development server: one Escape asks before it quits, the producers' command says why it
// leads nowhere, and New Account leads through the server screen to the log-in screen
// opened on the registration form, which hides the screen under it.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

Rgba pixel_at(SDL_Surface* s, int x, int y) {
  Rgba c = client::gfx::pixel(s, x, y);
  c.a = 255;
  return c;
}

// Pictures: the menu after one Escape, after a click on the producers' command, and the
// log-in screen that New Account led to once the server answered.
TEST(MenuWalk, EscapeAsksProducersSaysWhyAndNewAccountOpensTheRegistrationForm) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, R"SH(xdotool key Escape
shot 0.6
xdotool mousemove --window "$wid" 700 473 click 1
shot 0.6
xdotool mousemove --window "$wid" 700 367 click 1
sleep 1.0
press_until Return logged '-> 0x00/0x03 hello echo'
sleep 1.5
xdotool mousemove --window "$wid" 20 20
shot 0.5)SH",
               walk.out, walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "menu-walk.1"),
               {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();

  EXPECT_EQ(walk.status, 0) << walk.out;
  // Still up after the one Escape: the program ran on to the walk's end.
  EXPECT_NE(walk.out.find("ks2 exit"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("quitting: Escape on the main menu"), std::string::npos) << walk.out;
  for (const char* said :
       {"Escape on the main menu: a second one quits", "Producers: This build has no producers",
        "New Account: the log-in screen opens on the registration form"}) {
    EXPECT_NE(walk.out.find(said), std::string::npos) << said << "\n" << walk.out;
  }
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The notice box stands in the middle of the menu: its translucent fill darkens the
  // menu's plain fill (20, 30, 50) beside its words.
  for (int i : {0, 1}) {
    const Rgba c = pixel_at(walk.pics[static_cast<std::size_t>(i)].get(), 292, 300);
    EXPECT_LT(c.b, 50) << "no notice box in picture " << i;
  }
  // The registration form's own fill, opaque, under its buttons' row.
  EXPECT_EQ(pixel_at(walk.pics[2].get(), 214, 396), (Rgba{8, 12, 48, 255}));
}

// The menu's Help, then the Announcement's tab: the page a player reads there. Picture: the
// Announcement, its rebirth paragraph on screen.
TEST(MenuWalk, HelpOpensThePagesAndTheAnnouncementReads) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, R"SH(xdotool mousemove --window "$wid" 700 526 click 1
for i in $(seq 100); do said 'Help: the information pages open' && break; sleep 0.1; done
sleep 1.5
xdotool mousemove --window "$wid" 700 306 click 1
xdotool mousemove --window "$wid" 20 20
shot 1.0)SH",
               walk.out, walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "menu-walk.2"),
               {"--server", "dev"});
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("Help: the information pages open"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
}

}  // namespace
}  // namespace ks2::test
