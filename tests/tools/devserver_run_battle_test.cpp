// The fight's input in the real program against the development server: a skill hotkey set
// in the Skill window and used in the guard's staged fight, a skill that reaches every enemy,
// the pet's own skill list and its recall, the right button's row swap, a quick bottle
// and the fight's bag. Each order shows on the field and in the server's log as sent.
#include "client/platform/settings.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// Once back from the fight: the guard's page for its end closed, then the page it leads
// back to.
constexpr const char* CLOSE_THE_GUARDS_PAGES = R"SH(sleep 1.0
xdotool key Escape
sleep 0.8
xdotool key Escape
sleep 0.8
)SH";

// Takes the walk's Alt+Q off Arc again in the shared settings file, whoever holds it.
void forget_arc_key() {
  client::settings::edit([](core::Json& values) {
    auto table = values.find("skill_hotkeys");
    if (table == values.end() || !table->is_object()) return;
    std::vector<std::string> emptied;
    for (auto& [scope, row] : table->items()) {
      if (!row.is_object() || row.value("4", std::string()) != "Q") continue;
      row.erase("4");
      if (row.empty()) emptied.push_back(scope);
    }
    for (const std::string& scope : emptied) table->erase(scope);
  });
}

// The walk into the guard's practice fight: entered, the guard asked for it.
const std::string PRACTICE_FIGHT = ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
until_logged '-> 0x0c/0x21 fight start'
)SH";

// A walk's server whose fights wait a minute for each order, with Sable kept away.
bool start_fight_walk(DevWalk& walk, std::string& why) {
  devserver::Options options{{}, {}, 0, std::chrono::milliseconds(60000)};
  options.visitor_after.reset();
  return walk.start(why, options);
}

// The guard's fight that shows every blow (the world's script: the battle engine gives a
// character of this level no Arc, and the hare no Spark). Rounds, in order: Alt+Q (Arc,
// put on the key in the Skill window) on the dummy and the hare's Spark from its own
// list; the right button's swap to the pet's row, a click that turns its Spark on the
// goblin, and the HP bottle (the Great Potion); BAG, a double click on the Red Potions and
// the character to give them to, and the pet's RECALL; ATK on the dummy, which the round
// plays; ESC, which ends the fight (the staged dummy stands long: the guard's page for a
// fight not won, and its way back to his first page, are closed). Each round's orders
// are given while the round before plays (the orders stand from round to round, and the
// gauge sends them once it refills). Pictures: the Skill window with the key, the pet's
// list, the cast round, the bottle's round, the fight's bag, the recall: each drawn and
// unlike the one before. The server's log holds each order as the client sent it.
TEST(DevServerRun, APracticeFightIsFoughtWithAHotkeyAnAreaSkillThePetABottleAndTheBag) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_fight_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The staged first round plays long: each round's orders after the first wait for the
  // order of the round before to be sent, so that they stand for the next.
  const fs::path bottled = walk.scratch.path() / "bottled", bagged = walk.scratch.path() / "bagged",
                 struck = walk.scratch.path() / "struck";
  const std::jthread bottle = file_when_logged(log, " slot 4, pet 6 at 900002 skill 1", bottled);
  const std::jthread bag = file_when_logged(log, " slot 0, pet 8 at 0", bagged);
  const std::jthread strike = file_when_logged(log, ": command 1 at 900001, pet 0", struck);
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 543 571 click 1
sleep 1.0
xdotool mousemove --window "$wid" 265 244 click 1
sleep 0.5
xdotool key alt+q
sleep 0.3
xdotool key Return
shot 0.8
xdotool key Escape
sleep 0.5
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 344 click 1
sleep 4.0
xdotool mousemove --window "$wid" 300 300
xdotool key alt+q
sleep 0.3
xdotool mousemove --window "$wid" 110 230 click 1
sleep 0.5
xdotool mousemove --window "$wid" 658 543 click 1
sleep 0.5
xdotool mousemove --window "$wid" 380 160
shot 0.5
xdotool mousemove --window "$wid" 340 133 click 1
sleep 0.3
xdotool mousemove --window "$wid" 110 230 click 1
shot 7.0
xdotool mousemove --window "$wid" 300 200 click 3
sleep 0.3
xdotool mousemove --window "$wid" 200 230 click 1
sleep 0.3
xdotool mousemove --window "$wid" 612 472 click 1
)SH" + until_file(bottled) +
               R"SH(shot 3.0
xdotool mousemove --window "$wid" 682 484 click 1
sleep 0.5
xdotool mousemove --window "$wid" 492 222 click 1
shot 0.5
xdotool click --repeat 2 --delay 120 1
sleep 0.5
xdotool mousemove --window "$wid" 683 265 click 1
sleep 0.3
xdotool mousemove --window "$wid" 754 543 click 1
)SH" + until_file(bagged) +
               R"SH(shot 3.0
xdotool mousemove --window "$wid" 633 484 click 1
sleep 0.3
xdotool mousemove --window "$wid" 110 230 click 1
)SH" + until_file(struck) +
               R"SH(sleep 1.0
xdotool mousemove --window "$wid" 778 484 click 1
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               CLOSE_THE_GUARDS_PAGES,
           "devserver-battle-input.1");
  forget_arc_key();

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 6u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < walk.pics.size(); ++i) {
    EXPECT_GT(lattice_colours(walk.pics[i].get()), 20u) << "picture " << i;
    if (i > 0) {
      EXPECT_GT(lattice_differences(walk.pics[i].get(), walk.pics[i - 1].get()), 20) << "picture " << i;
    }
  }
  const std::vector<std::string> expected = {
      ": command 6 at 900001 skill 4, pet 6 at 900001 skill 1",
      " slot 4, pet 6 at 900002 skill 1",
      " slot 0, pet 8 at 0",
      ": command 1 at 900001, pet 0",
      "-> 0x0c/0x23",
      "-> 0x0c/0x24",
  };
  for (const std::string& line : exchange(log)) {
    // The gauge may send the hare's standing Spark before the recall is given: its MP has
    // run out by then, and the server's refusal is the only one there may be.
    const bool refused = line.rfind("-> 0x0c/0x25", 0) == 0;
    EXPECT_TRUE(!refused || line.find(": reason 1 on the pet's row") != std::string::npos)
        << "refused: " << line;
  }
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";
  int drinks = 0;
  for (const auto& l : log.lines()) drinks += l.text.find("drinks item") != std::string::npos;
  EXPECT_EQ(drinks, 2) << "the bottle and the bag each drink one";
}

// The pet's CHANGE in the practice fight (the battle engine's): the character's attack on
// the dummy, then the pet row's CHANGE opens the pet list over the field, the fox is
// picked and its Battle button hands it to the order; the fox joins and comes out in the
// hare's place. Pictures:
// the list with the fox picked, the round with the fox on the field: drawn and unlike
// each other. The server's log: the order with the change, the join, the fight's end. The
// steps wait on the server's log for the fight's start, the join and the end, and on the
// program's for its return to the field, where the guard's "won" page is closed: how many
// rounds the pack stands is the engine's roll, and a busy machine plays each round slower.
TEST(DevServerRun, ThePetIsChangedForTheFoxInThePracticeFight) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_fight_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           PRACTICE_FIGHT + R"SH(sleep 4.0
xdotool mousemove --window "$wid" 633 484 click 1
sleep 0.3
xdotool mousemove --window "$wid" 110 230 click 1
sleep 0.5
xdotool mousemove --window "$wid" 778 543 click 1
sleep 0.8
xdotool mousemove --window "$wid" 257 126 click 1
shot 0.5
xdotool mousemove --window "$wid" 421 253 click 1
xdotool mousemove --window "$wid" 300 420
until_logged '-> 0x0c/0x27 fight join'
shot 5.0
until_logged '-> 0x0c/0x24 fight end' 150
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               R"SH(sleep 1.0
xdotool key Escape
sleep 1.0
)SH",
           "devserver-battle-change.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 20)
      << "the field looks like the list";
  const std::vector<std::string> expected = {": command 1 at ", ", pet 9 at 2", "-> 0x0c/0x27",
                                             "-> 0x0c/0x24"};
  for (const std::string& line : exchange(log))
    EXPECT_EQ(line.rfind("-> 0x0c/0x25", 0), std::string::npos) << line;
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";
  // The battle engine made the change.
  EXPECT_TRUE(log.contains("changed 'Meadow Hare' for 'Ember Fox'", "ks2.combat"));
}

// The bar's escape, then the pet row's DEF aimed at the pet itself (a guard it cannot take),
// in the practice fight's first round: the decided escape hides no countdown while the
// guard's pick is open, and at the countdown's end the pick closes and the escape goes with
// the pet's attack, long before the server's wait for an order runs out; the character
// leaves the fight told it got away, on the guard's page for a fight not won (closed, with
// its way back to his first page).
TEST(DevServerRun, AnEscapeWithThePetsGuardLeftOpenStillGoes) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_fight_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           PRACTICE_FIGHT + R"SH(sleep 4.0
xdotool mousemove --window "$wid" 778 484 click 1
sleep 0.5
xdotool mousemove --window "$wid" 706 543 click 1
sleep 0.5
xdotool mousemove --window "$wid" 575 240 click 1
until_logged '-> 0x0c/0x24 fight end' 50
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               CLOSE_THE_GUARDS_PAGES,
           "devserver-battle-escape-guard.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_EQ(walk.out.find("without an order from us"), std::string::npos) << walk.out;
  EXPECT_EQ(missing_in_order(log, {": command 3 at 0, pet 1 at ", "-> 0x0c/0x24"}), "") << walk.out;
  EXPECT_NE(walk.out.find("the character got away from the fight"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("NPC 9002 (Guard Tomas) shows page 'lost'"), std::string::npos) << walk.out;
}

// The bar's escape, then the pet row's DEF, as a player gives them: the pet's aim opens and
// its tip asks whom the pet guards; a click on the pet itself is told on the banner that a
// pet cannot guard itself; a click on the character names him as the one the pet guards,
// and the round goes at once, long before the countdown's end, with the escape and the
// guard on the character. Pictures: the aim, the pet's click told, the order gone.
TEST(DevServerRun, AnEscapeWithThePetsGuardSaysWhomToClickAndGoesAtOnce) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_fight_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           PRACTICE_FIGHT + R"SH(sleep 4.0
xdotool mousemove --window "$wid" 778 484 click 1
sleep 0.5
xdotool mousemove --window "$wid" 706 543 click 1
sleep 0.3
xdotool mousemove --window "$wid" 640 380
shot 0.3
xdotool mousemove --window "$wid" 575 245 click 1
shot 0.3
logged ': command 3 at 0' && echo "the round went with the pet's own click"
xdotool mousemove --window "$wid" 682 262 click 1
until_logged ': command 3 at 0, pet 2 at ' 12
until_logged '-> 0x0c/0x24 fight end' 50
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               CLOSE_THE_GUARDS_PAGES,
           "devserver-battle-escape-guard.2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_EQ(walk.out.find("the round went with the pet's own click"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("not logged within 12 s"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("without an order from us"), std::string::npos) << walk.out;
  EXPECT_EQ(missing_in_order(log, {": command 3 at 0, pet 2 at ", "-> 0x0c/0x24"}), "") << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u);
  // The aim's tip and the banner's word are drawn: the two pictures differ in the banner.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), SDL_Rect{0, 0, 800, 40}, 2), 0);
}

// The practice fight's opening line: it asks for a command while the countdown runs, and
// leaves the banner strip once both rows have their orders (two clicks on the dummy, the
// character's attack and the pet's), while the gauges charge and the round goes, rather
// than reading "Battle is about to start" over the round. Pictures: the countdown with the
// line; just after the second click, the strip without it (empty, or with the round's first
// line already).
TEST(DevServerRun, TheFightsOpeningLineLeavesOnceBothRowsHaveTheirOrders) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_fight_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The dummy stands at (110, 230): a click there is the character's attack, the next the
  // pet's.
  walk.run(binary,
           PRACTICE_FIGHT + R"SH(shot 3.0
xdotool mousemove --window "$wid" 110 230 click 1
sleep 0.3
xdotool mousemove --window "$wid" 110 231 click 1
shot 0.1
until_logged '-> 0x0c/0x24 fight end' 150
)SH" + until_said(BACK_FROM_THE_FIGHT, 60) +
               R"SH(sleep 1.0
xdotool key Escape
sleep 1.0
)SH",
           "devserver-battle-opening.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  EXPECT_EQ(missing_in_order(log, {": command 1 at ", "-> 0x0c/0x24"}), "");
  // The strip's lettering (white, the line's ink) in the countdown's picture; another
  // strip once the orders are in.
  const SDL_Rect strip{0, 4, 800, 20};
  int white = 0;
  for (int y = strip.y; y < strip.y + strip.h; ++y)
    for (int x = 0; x < 800; ++x)
      white += client::gfx::pixel(walk.pics[0].get(), x, y) == Rgba{255, 255, 255, 255};
  EXPECT_GT(white, 100) << "no opening line while the countdown runs";
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), strip, 1), 100)
      << "the opening line stands over the charging gauges";
}

}  // namespace
}  // namespace ks2::test
