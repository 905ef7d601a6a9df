// The real program under a virtual X server walks Amberfield's lane into a wild pack that
// the battle engine fights: the countdown's own attack is the order, the round is the
// engine's, and the settled end pays gold and experience that the character store holds
// once the server has stopped; the bar's BAG opens the fight's bag in the countdown and
// in the playback, and on a screen too narrow for the chat window beside the game window;
// the bar's escape leaves the fight with a notice.
#include <map>
#include <sstream>
#include <string>

#include "client/ui/toast.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

constexpr std::uint32_t ZAREDIR = 1001;

// The character's gold and experience as the store holds them.
std::pair<std::int64_t, std::int64_t> purse_and_exp(devserver::ServerCore& core) {
  return core.call([&] {
    const core::Json c = core.characters().find_character_by_id(core::Json(ZAREDIR))->record;
    return std::pair{c.value("gold", std::int64_t{0}),
                     c.value("exp", std::int64_t{0}) + 1'000'000 * c.value("level", std::int64_t{0})};
  });
}

// Entry; a click 230 map pixels north-east of the spawn, on open grass (the pack is met
// after 100); the field and the countdown, whose attack at its end is the round's order;
// the round played and the end; the world again.
TEST(DevServerRun, AWalkIntoAWildPackIsFoughtByTheEngineToAWin) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const WildField field;
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_wild_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  const auto before = purse_and_exp(walk.server->core());
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 560 100 click 1
shot 4.0
sleep 26.0
shot 6.0
)SH",
           "wild-walk");
  EXPECT_EQ(missing_in_order(
                log, {"<- 0x03/0x01", "-> 0x0c/0x21 fight start", "<- 0x0c/0x22", "-> 0x0c/0x23 fight round",
                      "-> 0x0c/0x24 fight end (64 bytes): mode 1", "-> 0x0d/0x04 gold"}),
            "")
      << walk.out;
  for (const auto& l : log.lines()) {
    EXPECT_EQ(l.text.find("no order came in time"), std::string::npos)
        << "the countdown's attack is the order";
  }
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  devserver::ServerCore core(test_core(walk.state.path()));
  const auto after = purse_and_exp(core);
  EXPECT_GT(after.first, before.first) << "gold paid";
  EXPECT_GT(after.second, before.second) << "experience paid";
}

// The character row's BAG in a wild fight, pressed in the countdown and again while the
// round plays: each press opens the fight's bag, which asks the server for a fresh bag.
// Pictures: the countdown before the press, the bag open over the field, the bag open
// in the round's playback; the ones with the bag unlike the one without. Each press is
// made again until the server has the bag's request: the bar takes no click while the
// field's dissolve still runs, however long a busy machine takes over it.
TEST(DevServerRun, BagOpensTheFightsBagInTheCountdownAndInThePlayback) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const WildField field;
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_wild_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 560 100 click 1
until_logged '-> 0x0c/0x21 fight start'
xdotool mousemove --window "$wid" 300 300
shot 3.0
click_until_logged 682 484 '<- 0x07/0x01 bag'
shot 1.0
until_logged '-> 0x0c/0x23 fight round' 60
click_until_logged 682 484 '<- 0x07/0x01 bag' 1
shot 0.5
until_logged '-> 0x0c/0x24 fight end' 60
)SH" + until_said(BACK_FROM_THE_FIGHT, 60),
           "wild-bag");
  EXPECT_EQ(missing_in_order(log, {"-> 0x0c/0x21 fight start", "<- 0x07/0x01 bag (0 bytes)",
                                   "-> 0x0c/0x23 fight round", "<- 0x07/0x01 bag (0 bytes)"}),
            "")
      << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 20) << "the bag over the field";
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[0].get()), 20) << "the bag in the playback";
}

// The bar's escape pressed in a wild fight's countdown: the server ends the fight as fled,
// and back in the world the notice box says the character got away.
TEST(DevServerRun, AnEscapeFromAWildPackIsToldInTheNoticeBox) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const WildField field;
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_wild_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 560 100 click 1
until_logged '-> 0x0c/0x21 fight start'
sleep 2.0
xdotool mousemove --window "$wid" 778 484 click 1
until_logged '-> 0x0c/0x24 fight end' 60
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               "shot 0.2\n",
           "wild-escape");
  EXPECT_EQ(missing_in_order(log, {"-> 0x0c/0x21 fight start", "<- 0x0c/0x22", "-> 0x0c/0x24 fight end"}), "")
      << walk.out;
  EXPECT_TRUE(log.contains("escaped fight")) << walk.out;
  EXPECT_NE(walk.out.find(BACK_FROM_THE_FIGHT), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("the character got away from the fight"), std::string::npos) << walk.out;
  // The notice box's rim, around the middle of the world.
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  ASSERT_TRUE(walk.pics[0]);
  const Rgba rim{client::ui::toast::RIM.r, client::ui::toast::RIM.g, client::ui::toast::RIM.b, 255};
  int rim_pixels = 0;
  for (int y = 250; y < 345; ++y)
    for (int x = 250; x < 550; ++x)
      if (client::gfx::pixel(walk.pics[0].get(), x, y) == rim) ++rim_pixels;
  EXPECT_GT(rim_pixels, 300) << "the notice shows";
}

// The geometry xdotool gives of a window ("X=", "Y=", "WIDTH=", "HEIGHT=" lines), by name.
std::map<std::string, int> geometry(const std::string& out) {
  std::map<std::string, int> got;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key != "X" && key != "Y" && key != "WIDTH" && key != "HEIGHT") continue;
    try {
      got[key] = std::stoi(line.substr(eq + 1));
    } catch (const std::exception&) {
    }
  }
  return got;
}

// On a 1024 x 768 screen the game window, centred, leaves its chat window room for its
// whole width on neither side: the chat window narrows to the room beside the game
// window, whole on the screen, not over the bar's right end, so the character row's BAG
// (under the chat window's left edge while it was kept whole on the screen) opens the
// fight's bag.
TEST(DevServerRun, BagOpensTheFightsBagOnAScreenTooNarrowForTheChatWindowBeside) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const ScopedEnv screen("KS2_WALK_SCREEN", "1024x768x24");
  const WildField field;
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_wild_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
chat=$(xdotool search --name 'Thessil Chat' | head -n 1)
[ -n "$chat" ] && xdotool getwindowgeometry --shell "$chat"
xdotool mousemove --window "$wid" 560 100 click 1
until_logged '-> 0x0c/0x21 fight start'
sleep 2.0
click_until_logged 682 484 '<- 0x07/0x01 bag'
until_logged '-> 0x0c/0x24 fight end' 60
)SH" + until_said(BACK_FROM_THE_FIGHT, 60),
           "wild-bag-narrow");
  EXPECT_EQ(missing_in_order(
                log, {"-> 0x0c/0x21 fight start", "<- 0x07/0x01 bag (0 bytes)", "-> 0x0c/0x24 fight end"}),
            "")
      << walk.out;
  // The chat window beside the game window (112 to 912 across), whole on the screen.
  const std::map<std::string, int> chat = geometry(walk.out);
  ASSERT_TRUE(chat.contains("X") && chat.contains("WIDTH")) << walk.out;
  EXPECT_TRUE(chat.at("X") + chat.at("WIDTH") <= 112 || chat.at("X") >= 912) << walk.out;
  EXPECT_GE(chat.at("X"), 0) << walk.out;
  EXPECT_LE(chat.at("X") + chat.at("WIDTH"), 1024) << walk.out;
}

}  // namespace
}  // namespace ks2::test
