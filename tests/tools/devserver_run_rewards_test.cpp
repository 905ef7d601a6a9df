// The real program under a virtual X server against the development server: a pet's
// card over the Pet status window's list, then the guard's practice fight won (the battle
// engine's), whose settlement's lines the system-message box writes once the fight's
// scene has gone and keeps there, the names under it showing through, with the purse the
// store holds and one status request for them all;
// and the Wing Scroll, which marks where the character stands and, after a walk, carries
// it back there.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// A walk whose character stands where it entered: Sable stays away.
class DevServerRunItems : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = xvfb_missing(binary)) {
      WALK_CANNOT_RUN() << *why;
    }
    if (std::string why; !walk.start(why, [](devserver::Options& o) { o.visitor_after.reset(); })) {
      WALK_CANNOT_RUN() << why;
    }
  }
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  LogCapture log;
  DevWalk walk;
};

TEST_F(DevServerRunItems, APetsCardAndAWonFightsGoldAndPayout) {
  // The paw orb at (78, 79) opens the Pet status window at (191, 14); its list's first row
  // is at (217..354, 96..116). Then the guard at (560, 360) and "Fight the dummy."; the
  // fight's end opens the guard's page, which Escape closes.
  walk.run(binary,
           std::string(ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 78 79 click 1
sleep 1.0
xdotool mousemove --window "$wid" 300 300
shot 0.5
xdotool mousemove --window "$wid" 240 106
shot 0.8
xdotool key Escape
sleep 0.8
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
)SH") + until_said(BACK_FROM_THE_FIGHT, 90) +
               R"SH(sleep 1.0
xdotool key Escape
shot 1.0
shot 16.0
)SH",
           "devserver-rewards.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("the fight is over: back in Amberfield"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 4u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  for (const auto& p : walk.pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  // The card stands below the hovered row, over the window and the world.
  const SDL_Rect card{150, 110, 330, 200};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), card, 2), 100) << "no pet card";
  // The system-message box at the lower right holds the fight's lines.
  const SDL_Rect box{602, 440, 190, 89};
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[0].get(), box, 1), 20) << "no system messages";
  // The lines do not leave with time: sixteen seconds on they are all there.
  EXPECT_GT(lattice_differences(walk.pics[3].get(), walk.pics[0].get(), box, 1), 20)
      << "the fight's lines left the box";
  // Gossip Lin stands under the box: the lines stay for as long as the world runs, so the
  // box hides nothing; her name is drawn under it and shows there, its yellow dimmed by the
  // box's fill, sixteen seconds on as well.
  for (const std::size_t pic : {std::size_t{2}, std::size_t{3}}) {
    int dimmed_yellow = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
      for (int x = box.x; x < box.x + box.w; ++x) {
        const client::gfx::Rgba c = client::gfx::pixel(walk.pics[pic].get(), x, y);
        if (c.r >= 136 && c.r <= 156 && c.g >= 134 && c.g <= 154 && c.b <= 12) ++dimmed_yellow;
      }
    EXPECT_GT(dimmed_yellow, 10) << "an NPC's name under the system-message box is not drawn (picture " << pic
                                 << ")";
  }
  // The server's side: the end and the gold figure the store holds after the settlement
  // (no drill's payout: that is the script's), then one status request.
  const std::vector<std::string> lines = exchange(log);
  std::size_t end = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("-> 0x0c/0x24", 0) == 0) end = i;
  }
  ASSERT_LT(end, lines.size()) << "no fight end";
  // The reserve's push may come between: every fight's end tells the fighter its reserve.
  std::size_t next = end + 1;
  while (next < lines.size() && lines[next].rfind("-> 0x07/0x54", 0) == 0) ++next;
  ASSERT_LT(next, lines.size());
  EXPECT_EQ(lines[next].rfind("-> 0x0d/0x04", 0), 0u) << lines[next];
  const auto asked = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end(),
                                   [](const std::string& l) { return l.rfind("<- 0x05/0x01", 0) == 0; });
  EXPECT_EQ(asked, 1) << "one status request after the fight";
}

// The pet's growth window, opened from the Pet status window's Growth: its Exp box holds the
// growth figure from its left and the growth items' counts against its right, neither
// drawn over the other (no ink of the green figure where the dim counts begin).
TEST_F(DevServerRunItems, ThePetsGrowthFigureAndItsCountsStandApart) {
  // The paw orb at (78, 79) opens the Pet status window at (191, 14), its Growth at
  // (487, 440); the growth window stands at (509, 409), its Exp box at (597, 456, 174, 19).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 78 79 click 1
sleep 1.0
xdotool mousemove --window "$wid" 487 440 click 1
sleep 0.5
xdotool mousemove --window "$wid" 300 300
shot 0.5
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-growth.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  SDL_Surface* p = walk.pics[0].get();
  ASSERT_TRUE(p);
  // The figure's ink is green (far more green than red); the counts' dim ink has the red
  // that the box's field and the green lack.
  // Inside the box's rim.
  const SDL_Rect exp{599, 458, 170, 15};
  const Rgba field = client::gfx::pixel(p, exp.x + 1, exp.y + 1);
  int green_right = -1, dim_left = 1 << 20, dim = 0;
  for (int y = exp.y; y < exp.y + exp.h; ++y)
    for (int x = exp.x; x < exp.x + exp.w; ++x) {
      const Rgba c = client::gfx::pixel(p, x, y);
      if (c.g > c.r + 60) green_right = std::max(green_right, x);
      if (c.r > field.r + 30) {
        dim_left = std::min(dim_left, x);
        ++dim;
      }
    }
  EXPECT_GT(green_right, exp.x + 30) << "no growth figure";
  EXPECT_GT(dim, 40) << "no counts";
  EXPECT_LT(green_right, dim_left) << "the figure runs into the counts";
}

TEST_F(DevServerRunItems, TheWingScrollMarksASpotAndCarriesTheCharacterBack) {
  // The bag (Ctrl+E) at (210, 85): slot 7, the scroll, at (311, 410); a right click asks
  // "Mark this spot?", whose "Yes." stands at (162, 248). The bag closed, a click on the
  // ground walks away; the scroll again, "Yes.", and the character is back (the bag is
  // closed once the dissolve that brings it back has played).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 311 410 click 3
shot 1.0
xdotool mousemove --window "$wid" 162 248 click 1
sleep 1.0
xdotool key ctrl+e
sleep 0.5
xdotool mousemove --window "$wid" 150 470 click 1
sleep 5.0
xdotool mousemove --window "$wid" 760 160
shot 0.5
xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 311 410 click 3
sleep 1.0
xdotool mousemove --window "$wid" 162 248 click 1
sleep 3.0
xdotool key ctrl+e
sleep 0.5
xdotool mousemove --window "$wid" 760 160
shot 0.5
)SH",
           "devserver-wing.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  for (const auto& p : walk.pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get()), 100)
      << "the character was not carried back";
  // Two uses, each told in the marks push; the second carries the character to the mark.
  const std::vector<std::string> lines = exchange(log);
  std::size_t uses = 0, marks = 0, moves = 0;
  for (const std::string& l : lines) {
    uses += l.rfind("<- 0x07/0x05", 0) == 0;
    marks += l.rfind("-> 0x03/0x46", 0) == 0;
    moves += l.rfind("-> 0x03/0x41", 0) == 0 && uses == 2;
  }
  EXPECT_EQ(uses, 2u);
  EXPECT_EQ(marks, 2u);
  EXPECT_EQ(moves, 1u);
}

}  // namespace
}  // namespace ks2::test
