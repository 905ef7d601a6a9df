// The real program under a virtual X server against the development server, as
// `scripts/run --server dev` starts them: the menu, the server screen, the log-in typed
// through the X server, the roster, the world, a click on the guard that opens his
// conversation, the practice fight he offers (the world dissolves into the field: the
// character and its hare on the right, the dummy, the goblin and a placeholder for the
// wisp whose sheet is missing on the left, the bar and the countdown; then back to the
// world once the fight's rounds and end have played), and Quit from the Exit Game menu. F8 takes a
// picture at each step; the server's log shows the exchange in order.
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

TEST(DevServerRun, TheProgramLogsInEntersTalksToTheGuardTakesHisFightAndQuits) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, off the guard's
  // page, whenever her script takes it in.
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }

  // Menu; information pages; server screen; log-in typed; roster; world; a click on Guard
  // Tomas (160 map pixels east and 90 south of the spawn, his figure above his feet); his
  // second line, "Fight the dummy." (the battle engine's, its rounds as many as the pack
  // stands); the field; the world again after the fight, with the guard's page for its end
  // (Escape closes it); Escape opens Exit Game; Quit. Each step waits on what the server
  // logs or the program says, so a slow build only runs longer.
  walk.run_script(
      binary,
      R"SH(shot 0
xdotool mousemove --window "$wid" 700 314 click 1
sleep 1.0
xdotool key Return
shot 1.0
press_until Return logged '-> 0x00/0x03 hello echo'
sleep 1.5
xdotool type --delay 40 dev
xdotool key Tab
xdotool type --delay 40 amberfield
shot 0.3
xdotool key Return
until_logged '-> 0x03/0x07 character list'
shot 2.0
)SH" + ENTER +
          R"SH(shot 3.0
xdotool mousemove --window "$wid" 560 360 click 1
)SH" + until_said("(Guard Tomas) shows page", 30) +
          R"SH(shot 1.0
xdotool mousemove --window "$wid" 200 270 click 1
until_logged '-> 0x0c/0x21 fight start' 30
shot 1.8
)SH" + until_said(BACK_FROM_THE_FIGHT) +
          R"SH(for i in $(seq 300); do said "(Guard Tomas) shows page 'won'" && break; sleep 0.1; done
shot 1.0
xdotool key Escape
sleep 0.8
xdotool key Escape
shot 1.0
xdotool mousemove --window "$wid" 400 335 click 1
for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid
echo "ks2 exit $?"
exit 0)SH",
      "devserver-walk.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001) at (900, 950)"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 9002 (Guard Tomas) shows page 'post'"), std::string::npos) << out;
  // The fight opened the battle scene and closed again, on the guard's page for a win; the
  // session dropped none of the fight's frames as unreadable.
  EXPECT_EQ(out.find("has no battle scene"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 9002 (Guard Tomas) shows page 'won'"), std::string::npos) << out;
  EXPECT_NE(out.find("the fight is over: back in Amberfield"), std::string::npos) << out;
  EXPECT_EQ(out.find("dropped frame 0x0c"), std::string::npos) << out;

  // Menu, server screen, log-in, roster, world, conversation, the field, the world after
  // the fight, Exit Game: each drawn, each unlike the one before.
  ASSERT_EQ(pics.size(), 9u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 100)
        << "picture " << i << " looks like the one before";
  }

  // The server's log: the exchange in order, one line a message.
  const std::vector<std::string> expected = {"<- 0x00/0x02 hello",
                                             "-> 0x00/0x03 hello echo",
                                             "<- 0x10/0x03 log-in by password",
                                             "-> 0x10/0x04 log-in answer",
                                             "<- 0x02/0x00 identity",
                                             "-> 0x03/0x07 character list",
                                             "<- 0x03/0x08 select character",
                                             "-> 0x03/0x41 location",
                                             "-> 0x05/0x01 status table",
                                             "<- 0x04/0x46 talk",
                                             "<- 0x0c/0x20 fight request",
                                             "-> 0x0c/0x21 fight start",
                                             "-> 0x0c/0x23 fight round",
                                             "-> 0x0c/0x23 fight round",
                                             "-> 0x0c/0x24 fight end",
                                             "<- 0x03/0x40 location save"};
  const std::vector<std::string> lines = exchange(log);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing from the server's log in order: "
                                 << (at < expected.size() ? expected[at] : "");
  for (const std::string& line : lines)
    EXPECT_EQ(line.find(devserver::DEV_PASSWORD), std::string::npos) << line;

  // Where the character stood when the program quit is what the next start finds.
  const auto hero = stored_character(walk.state.path(), 1001);
  ASSERT_TRUE(hero.has_value());
  EXPECT_EQ(hero->map, 1u);
}

// The guard's practice fight played round by round, as the battle engine fights it: the
// command phase (the server waits for an order that does not come), the first round under
// way, and the world again once the end has played. The server waits long enough for each
// round to be acknowledged once, whatever number of rounds the pack stands.
TEST(DevServerRun, ThePracticeFightPlaysItsRoundsAndEnds) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, off the guard.
  walk.options.round_wait = std::chrono::milliseconds(8000);
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "Fight the dummy."; then, from the click: the command
  // phase at 4 s, round 1 (sent at 8 s) under way at 11 s, the world once the end played.
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
shot 4.0
shot 7.0
)SH" + until_said(BACK_FROM_THE_FIGHT, 90) +
               R"SH(shot 1.0
xdotool key Escape
sleep 0.8
)SH",
           "devserver-rounds.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the fight is over: back in Amberfield"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 5)
        << "picture " << i << " looks like the one before";
  }
  // Each round sent and then acknowledged once, in order, and the end after the last (whose
  // acknowledgement the engine's settlement need not wait for).
  const std::vector<std::string> lines = exchange(log);
  const auto round_of = [](const std::string& line) {
    const auto at = line.find(": round ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
  };
  int sent = 0;  // the last round sent
  std::vector<int> acks;
  bool started = false, ended = false;
  for (const std::string& line : lines) {
    started = started || line.rfind("-> 0x0c/0x21", 0) == 0;
    if (line.rfind("-> 0x0c/0x23", 0) == 0) sent = std::max(sent, round_of(line));
    if (line.rfind("<- 0x0c/0x26", 0) == 0) {
      acks.push_back(round_of(line));
      EXPECT_EQ(acks.back(), sent) << "acknowledged as it was sent: " << line;
    }
    if (line.rfind("-> 0x0c/0x24", 0) == 0) {
      ended = true;
      EXPECT_GE(static_cast<int>(acks.size()), sent - 1)
          << "the end after the rounds before the last were acknowledged";
    }
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(ended);
  EXPECT_GE(sent, 2) << "the pack stands more than one round";
  EXPECT_LE(static_cast<int>(acks.size()), sent);
  for (std::size_t i = 0; i < acks.size(); ++i) {
    EXPECT_EQ(acks[i], static_cast<int>(i) + 1) << "each round once";
  }
}

TEST(DevServerRun, AWatchedBoutPlaysToItsEndAndBack) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, off the guard's
  // page, whenever her script takes it in.
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard's conversation; its fourth line, "Let me watch a bout.";
  // the bout once it has begun; the world once its end has played.
  // The line is clicked once the program says the conversation is open.
  walk.run(binary,
           ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 560 360 click 1
)SH" + until_said("(Guard Tomas) shows page", 30) +
               R"SH(shot 1.0
xdotool mousemove --window "$wid" 200 320 click 1
until_logged '-> 0x0c/0x21 fight start' 30
shot 3.0
)SH" + until_said(BACK_FROM_THE_FIGHT, 150) +
               R"SH(shot 1.0
)SH",
           "devserver-watch.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the fight is over: back in Amberfield"), std::string::npos) << out;
  // The world, the conversation, the bout, the world again: drawn, each unlike the one before.
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 100)
        << "picture " << i << " looks like the one before";
  }
  // Each line: its start, and what its detail says. The bout is the battle engine's: how
  // many rounds it takes is the engine's, each acknowledged before the next.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"-> 0x0c/0x2b", ""},           {"-> 0x0c/0x21", ""},          {"-> 0x0c/0x2a", ""},
      {"-> 0x0c/0x23", ": round 1,"}, {"<- 0x0c/0x26", ": round 1"}, {"-> 0x0c/0x24", ""}};
  const std::vector<std::string> lines = exchange(log);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at].first, 0) == 0 &&
        line.find(expected[at].second) != std::string::npos) {
      ++at;
    }
  }
  EXPECT_EQ(at, expected.size()) << "missing from the server's log in order: "
                                 << (at < expected.size() ? expected[at].first + expected[at].second : "");
}

// Sable, the development server's second player, walks in west of the character a few
// seconds after it enters, with her name and title over her head and a party pennant;
// the party she leads takes the character in, and the HUD's party column shows both.
// One picture before she comes, one while she walks: both drawn, unlike each other
// where she stands and in the party column.
TEST(DevServerRun, AnotherPlayerWalksInAndTheHudShowsHerParty) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.visitor_after = std::chrono::milliseconds(7000);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Menu; information pages; server screen; log-in; roster; the world before she comes;
  // the world while she walks in her party.
  walk.run(binary, ENTER + R"SH(shot 3.0
shot 7.0
)SH",
           "devserver-visitor.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001) at (900, 950)"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  SDL_Surface* without = pics[0].get();
  SDL_Surface* with = pics[1].get();
  EXPECT_GT(lattice_colours(without), 20u);
  EXPECT_GT(lattice_colours(with), 20u);
  // She walks 220 to 100 map pixels west of the character (the middle of the window)
  // and 40 north; her label and pennant stand above her.
  EXPECT_GT(lattice_differences(with, without, SDL_Rect{150, 140, 200, 180}, 2), 200);
  // The party column down the left edge: two heads.
  EXPECT_GT(lattice_differences(with, without, SDL_Rect{2, 112, 82, 150}, 2), 200);
  EXPECT_TRUE(log.contains("0x03/0x50", "ks2.devserver"));
  EXPECT_TRUE(log.contains("0x03/0x65", "ks2.devserver"));
}

// In Sable's party the character walks behind her: it starts following as the party push
// takes it in, walks up to her place in line and goes back and forth with her. Pictures
// while she walks: all drawn, each unlike the last; the location saves name spots west of
// where the character entered, on her path.
TEST(DevServerRun, APartyMemberFollowsItsLeadersWalk) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.visitor_after = std::chrono::milliseconds(1000);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 6.0
shot 2.0
shot 2.0
)SH",
           "devserver-follow.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("following the party leader, behind character 1900001"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  const SDL_Rect field{0, 0, pics[0]->w, pics[0]->h};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), field, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), field, 2), 100);
  // A save of a spot on her path (she walks 680 to 800 along y 910): the character left
  // its entry spot (900, 950) behind her.
  bool behind = false;
  for (const auto& line : log.lines()) {
    const auto at = line.text.find("map 1 at (");
    if (line.logger != "ks2.devserver" || at == std::string::npos) continue;
    const int x = std::atoi(line.text.c_str() + at + 10);
    if (x > 600 && x < 860) behind = true;
  }
  EXPECT_TRUE(behind) << out;
}

// The status page from the player's orb: two points staged on stamina and sent with
// Change Status, the server's fresh table read back; then Change title, a row picked and
// worn. A picture after each step.
TEST(DevServerRun, StatusPointsAndATitleGoThroughTheServer) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The orb at (43, 39) opens the page at (0, 78): "+" of STA at (310, 394), Change
  // Status at (250, 505), Change title at (273, 169); the title window at (378, 78): its
  // second row at (418, 224), Confirm at (587, 193).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 43 39 click 1
shot 1.0
xdotool mousemove --window "$wid" 310 394 click 1
sleep 0.3
xdotool click 1
shot 0.5
xdotool mousemove --window "$wid" 250 505 click 1
shot 1.0
xdotool mousemove --window "$wid" 273 169 click 1
shot 1.0
xdotool mousemove --window "$wid" 418 224 click 1
sleep 0.3
xdotool mousemove --window "$wid" 587 193 click 1
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-status.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  // Opened, staged, sent (the server's table back), the title window, the title worn:
  // each unlike the one before, on the page or in the title window.
  const SDL_Rect page{0, 78, 372, 450};
  const SDL_Rect titles{378, 78, 263, 268};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), page, 1), 0);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), page, 1), 0);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), titles, 2), 100);
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), titles, 1), 0);
  EXPECT_TRUE(log.contains("<- 0x05/0x02 attribute points", "ks2.devserver"));
  EXPECT_TRUE(log.contains("<- 0x05/0x22 wear title", "ks2.devserver"));
  EXPECT_TRUE(log.contains("-> 0x05/0x21 titles", "ks2.devserver"));
}

// The pet window in the real program: the paw orb opens it on the development pets (the
// server's table at entry), a "+" of STA and Change Status spend a point through the
// server (its fresh table back), and Skill opens the pet's skill page on the server's
// skill table. Each picture is drawn and unlike the one before it.
TEST(DevServerRun, ThePetWindowSpendsAPointAndOpensItsSkills) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The paw orb at (78, 79) opens the window at (191, 14): "+" of STA at (507, 330),
  // Change Status at (484, 418), Skill at (371, 441); the skill page at (535, 297).
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 78 79 click 1
shot 1.0
xdotool mousemove --window "$wid" 507 330 click 1
shot 0.5
xdotool mousemove --window "$wid" 484 418 click 1
shot 1.0
xdotool mousemove --window "$wid" 371 441 click 1
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-pets.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  const SDL_Rect window{191, 14, 372, 450};
  const SDL_Rect skills{535, 297, 265, 303};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), window, 1), 0);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), window, 1), 0);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), skills, 2), 100);
  EXPECT_TRUE(log.contains("<- 0x05/0x10 pet table request", "ks2.devserver"));
  EXPECT_TRUE(log.contains("<- 0x05/0x12 pet points", "ks2.devserver"));
  EXPECT_TRUE(log.contains("<- 0x05/0x1d pet skill request", "ks2.devserver"));
  EXPECT_TRUE(log.contains("-> 0x05/0x1e pet skill table", "ks2.devserver"));
}

// The toolbar's list windows in the real program, played by the account's second
// character, who leads the scripted party with Wren waiting: the skill window opens on
// the horn and an Upgrade click goes to the server (whose fresh table moves the talent),
// the banner opens the party window on its applicant list and Refuse turns Wren away,
// and the money hex opens the item mall with its generated stock. Each picture is drawn
// and unlike the one before it.
TEST(DevServerRun, SkillUpgradePartyRefusalAndTheMall) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.visitor_after = std::chrono::milliseconds(1000);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Menu; information pages; server screen; log-in; the roster's second character; the
  // world; the skill window (horn), a row and Upgrade Skill; the party window (Alt+T) and
  // Refuse; the mall (the money hex); Quit.
  walk.run(binary, R"SH(xdotool key Down
sleep 0.3
xdotool key Return
sleep 4.0
xdotool mousemove --window "$wid" 543 571 click 1
sleep 1.0
xdotool mousemove --window "$wid" 30 186 click 1
shot 0.8
xdotool mousemove --window "$wid" 290 488 click 1
xdotool mousemove --window "$wid" 300 300
shot 1.2
xdotool key Escape
sleep 0.5
xdotool key alt+t
shot 1.0
xdotool mousemove --window "$wid" 379 322 click 1
xdotool mousemove --window "$wid" 600 300
shot 1.2
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 756 57 click 1
xdotool mousemove --window "$wid" 700 500
shot 1.0
xdotool key Escape
sleep 0.5
)SH",
           "devserver-panels.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // The skill window's talent after the upgrade; the party list without Wren; the mall
  // over the world where the party window stood.
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), SDL_Rect{0, 78, 370, 440}, 2), 5);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), SDL_Rect{235, 120, 330, 232}, 2), 100);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), SDL_Rect{253, 188, 258, 18}, 1), 20);
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), SDL_Rect{137, 85, 513, 390}, 2), 100);
  EXPECT_TRUE(log.contains("upgrade_skill: id=", "ks2.accounts")) << out;
  EXPECT_TRUE(log.contains("0x03/0x62", "ks2.devserver"));
  EXPECT_TRUE(log.contains("0x07/0x48", "ks2.devserver"));
}

// A letter and a friend message from Sable arrive a few seconds after the character
// enters: the HUD's envelope appears beside the zone's name plate. One picture before
// they come and one after: both drawn, unlike each other where the envelope stands.
TEST(DevServerRun, TheEntryMailLightsTheHudsEnvelope) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  walk.options.mail_after = std::chrono::milliseconds(5000);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 3.0
shot 6.0
)SH",
           "devserver-mail.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001) at (900, 950)"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  SDL_Surface* before = pics[0].get();
  SDL_Surface* after = pics[1].get();
  EXPECT_GT(lattice_colours(before), 20u);
  EXPECT_GT(lattice_colours(after), 20u);
  // The envelope: 32 pixels square, left of the name plate at the top right.
  EXPECT_GT(lattice_differences(after, before, SDL_Rect{599, 2, 32, 32}, 2), 20);
  EXPECT_TRUE(log.contains("0x03/0xc6 mailbox", "ks2.devserver"));
  EXPECT_TRUE(log.contains("0x03/0xb5 friend messages", "ks2.devserver"));
}

// The errands of the development world under the real program: the world map on TAB, a
// drink from the HUD's HP groove (the server restores the HP), the teller's Vault (a new
// character's has no PIN: it opens at once), and the gambler's stake revealed in the lottery
// box, row by row. Each step is a picture, drawn and unlike the one before.
TEST(DevServerRun, WorldMapDrinkVaultPinAndLotteryBox) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, not to the bank.
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; TAB: the world map; TAB again; a right press on the HP groove;
  // Teller Ada (80 west, 110 south of the spawn) and "Open my Vault." (no PIN is set);
  // Gambler Rook (170 west, 180 south) and his stake; Next three times.
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool key Tab
shot 1.0
xdotool key Tab
sleep 0.5
xdotool mousemove --window "$wid" 110 26 click 3
shot 1.5
xdotool mousemove --window "$wid" 320 380 click 1
shot 2.5
xdotool mousemove --window "$wid" 200 254 click 1
shot 1.5
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$wid" 230 452 click 1
shot 3.0
xdotool mousemove --window "$wid" 200 254 click 1
shot 1.5
xdotool mousemove --window "$wid" 160 388 click 1
sleep 0.4
xdotool mousemove --window "$wid" 160 388 click 1
shot 0.8
xdotool mousemove --window "$wid" 160 388 click 1
shot 0.8
xdotool key Escape
sleep 0.5
)SH",
           "devserver-walk.3");
  if (const char* keep = std::getenv("KS2_KEEP_WALK_PICTURES")) {
    for (const fs::path& p : walk.shots.made())
      fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
  }
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("NPC 216 (Teller Ada) shows page 'desk'"), std::string::npos) << out;
  EXPECT_NE(out.find("bank job vault at NPC 216"), std::string::npos) << out;
  // The world, the map, the drink, the teller, the Vault, the gambler, the reveal box, two
  // rows, the outcome.
  ASSERT_EQ(pics.size(), 9u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < 7; ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 100)
        << "picture " << i << " looks like the one before";
  }
  // The reveals change the grid's cells (140 x 140 from (140, 230)) and the outcome line.
  const SDL_Rect grid{140, 230, 140, 140};
  EXPECT_GT(lattice_differences(pics[7].get(), pics[6].get(), grid, 2), 200)
      << "the first two rows did not show";
  EXPECT_GT(lattice_differences(pics[8].get(), pics[7].get(), grid, 2), 100) << "the third row did not show";
  EXPECT_GT(lattice_differences(pics[8].get(), pics[7].get(), SDL_Rect{130, 205, 300, 25}, 2), 20)
      << "no outcome line";
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  const std::vector<std::string> expected = {"<- 0x07/0x05", "-> 0x0d/0x01", "<- 0x04/0x46", "<- 0x07/0x57",
                                             "-> 0x07/0x58", "<- 0x07/0x4a", "-> 0x07/0x47", "<- 0x07/0x49"};
  const std::vector<std::string> lines = exchange(log);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing from the server's log in order: "
                                 << (at < expected.size() ? expected[at] : "");
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The Equipment window in the real program: Ctrl+E opens it on the development bag, a
// double click on the Practice Sword wears it (the doll shows it), and Sort lays the bag
// out again. Each picture drawn and unlike the one before; the server got the wear and
// the sort.
TEST(DevServerRun, TheEquipmentWindowWearsAPieceAndSortsTheBag) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log in and enter; the window opened; the sword (bag slot 1, window at (210, 85))
  // worn by a double click; Sort pressed with the pointer moved off the window.
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool key ctrl+e
shot 1.0
xdotool mousemove --window "$wid" 308 367 click --repeat 2 --delay 80 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool mousemove --window "$wid" 520 490 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0)SH",
           "devserver-walk.equip", "");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 0)
        << "picture " << i << " looks like the one before";
  }
  const std::vector<std::string> lines = exchange(log);
  const auto got = [&](const std::string& mark) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
  };
  EXPECT_TRUE(got("<- 0x07/0x41")) << out;   // the wear
  EXPECT_TRUE(got("<- 0x07/0x5c")) << out;   // the sort
  EXPECT_FALSE(got("-> 0x07/0x44")) << out;  // nothing refused
}

// The guard's fight that shows every blow: its first round stages a cast of each rank, a
// miss, a combo, a counter, a healing item, a drain and a capture that fails and then
// holds. Pictures: the command phase, then three moments of the staged round (numbers
// rising, casts, the net), each drawn and unlike the one before; the round went out with
// all its events and the client played every one of them.
TEST(DevServerRun, TheFightOfEveryBlowPlaysItsStagedRound) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, off the guard.
  walk.options.round_wait = std::chrono::milliseconds(8000);
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "Show me every blow." (his fifth line); the command
  // phase; the round (played by the server's wait at 8 s) some 4, 10 and 16 s in.
  walk.run(binary, ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 344 click 1
shot 4.0
shot 8.0
shot 6.0
shot 6.0
)SH",
           "devserver-blows.1", "");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 5)
        << "picture " << i << " looks like the one before";
  }
  EXPECT_EQ(out.find("could not be played"), std::string::npos) << out;
  // The wisp's missing monster sheet stood as a placeholder.
  EXPECT_NE(out.find("npc/Npc404b.mda of Lost Wisp cannot be read"), std::string::npos) << out;
  bool staged = false;
  for (const std::string& line : exchange(log)) {
    staged = staged ||
             (line.rfind("-> 0x0c/0x23", 0) == 0 && line.find(": round 1, 21 event(s)") != std::string::npos);
  }
  EXPECT_TRUE(staged) << "the staged round did not go out";
}

// The practice fight fought with the orders the client sends, by the battle engine: the
// countdown runs out and arms the attack, the gauge fills and sends it, the server pauses
// each round before each fighter of the character's side and the client answers with its
// go; the pack falls and the world comes back. Pictures: the countdown, a round, the world
// again, each drawn and unlike the one before; the server's log: each order answered with
// the round's next frame, each round acknowledged once, nothing refused.
TEST(DevServerRun, ThePracticeFightIsWonWithTheOrdersTheClientSends) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.round_wait = std::chrono::milliseconds(60000);
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "Fight the dummy."; the countdown; a round; the world.
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
shot 4.0
shot 22.5
)SH" + until_said(BACK_FROM_THE_FIGHT) +
               R"SH(shot 1.0
xdotool key Escape
sleep 0.8
)SH",
           "devserver-orders.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the fight is over: back in Amberfield"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  // The round shows the same field without the countdown's digits; the world is another
  // picture altogether.
  const SDL_Rect digits{350, 100, 130, 70};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), digits, 1), 100) << "the countdown is still up";
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get()), 100) << "the world looks like the field";
  // Every order (the first of a round, then a go for each fighter the round waits on) is
  // answered by the round's next frame; each round is acknowledged once, in order; the
  // pack falls to the attacks.
  const std::vector<std::string> lines = exchange(log);
  const auto round_of = [](const std::string& line) {
    const auto at = line.find(": round ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
  };
  int orders = 0, frames = 0, sent = 0;
  std::vector<int> acks;
  std::string end;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("-> 0x0c/0x25"), std::string::npos) << "refused: " << line;
    if (line.rfind("<- 0x0c/0x22", 0) == 0) {
      ++orders;
      EXPECT_NE(line.find(": command 1 at "), std::string::npos) << line;
    }
    if (line.rfind("-> 0x0c/0x23", 0) == 0) {
      ++frames;
      EXPECT_EQ(frames, orders) << "a frame for each order: " << line;
      sent = std::max(sent, round_of(line));
    }
    if (line.rfind("<- 0x0c/0x26", 0) == 0) acks.push_back(round_of(line));
    if (line.rfind("-> 0x0c/0x24", 0) == 0) end = line;
  }
  EXPECT_NE(end.find(": mode 1"), std::string::npos) << "won: " << end;
  EXPECT_GE(sent, 1);
  EXPECT_GT(orders, sent) << "the rounds wait on the character's go";
  // The last round's acknowledgement may come after the end.
  EXPECT_GE(static_cast<int>(acks.size()), sent - 1);
  EXPECT_LE(static_cast<int>(acks.size()), sent);
  for (std::size_t i = 0; i < acks.size(); ++i) EXPECT_EQ(acks[i], static_cast<int>(i) + 1);
}

}  // namespace
}  // namespace ks2::test
