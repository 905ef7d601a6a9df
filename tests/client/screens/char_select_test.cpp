/*
 * Drives the character selection screen with made-up rosters, key presses, clicks and server
 * frames, and checks the requests it sends, the world it opens and the pixels it draws. The usual
 * path is start(), which builds an app with a real session among fake services, then listed(),
 * which sets the roster and enters the screen. Most tests feed frames straight into the session
 * and then call the screen's update(), which acts on them. A few run a scripted server and loop
 * until a condition holds. Time passes only by the seconds given to update().
 */
#include "client/screens/char_select.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>

#include "client/assets/vfs.h"
#include "client/net/session.h"
#include "client/screens/front.h"
#include "client/shell/app.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/maps/zones.h"
#include "tests/support/front_art.h"
#include "tests/support/golden.h"
#include "tests/support/login_art.h"
#include "tests/support/map_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/qk_server.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

namespace front = client::screens::front;
namespace cs = client::screens::charselect;
using client::Point;
using client::net::session::Character;
using client::net::session::Session;
using client::net::session::State;
using cs::CharSelectScreen;
using cs::Rect;
using proto::QKFrame;

// The numbers after the name are class, gender, level and reborn, so ch(11, "Ayla", 2, 1, 45, 2)
// is class 2, gender 1, level 45, reborn 2.
Character ch(std::uint32_t id, std::string name, int cls = 0, int gender = 0, int level = 1, int reborn = 0) {
  Character c;
  c.id = id;
  c.name = std::move(name);
  c.cls = cls;
  c.gender = gender;
  c.level = level;
  c.reborn = reborn;
  return c;
}

// Body of the 0x03/0x41 frame that answers a select: three 32-bit numbers.
core::Bytes location(std::uint32_t map, std::uint32_t x, std::uint32_t y) {
  return u32s({map, x, y});
}

class CharSelectTest : public ::testing::Test {
 protected:
  CharSelectTest() {
    // Pins the pointer and the clock, so that hover effects and the blinking caret do not depend
    // on the machine that runs the test.
    front::testing::set_pointer(Point{0, 0});
    front::testing::set_time(0.75);
  }
  ~CharSelectTest() override {
    // The screen was built with a reference to the app and goes first. The overrides below are
    // process-wide and would otherwise reach later tests.
    screen.reset();
    app.reset();
    cs::set_zone_lookup(nullptr);
    front::testing::set_pointer(std::nullopt);
    front::testing::set_time(std::nullopt);
  }

  void start(std::uint16_t port = 9, std::optional<std::string> fingerprint = std::nullopt,
             bool with_art = false) {
    // A test may call start() several times. The old screen and app go in that order, and the
    // session and its log start afresh, but the rig stays and its counts of built screens go on
    // adding up.
    screen.reset();
    app.reset();
    // The sheets are written only on request; without them the screen has to draw its plain
    // fallback.
    if (with_art) write_char_select_art(art);
    client::Services s = rig.services();
    const auto root = art.root();
    // The lambda holds its own copy of the root, since it may run after start() has returned.
    s.assets = [root] { return std::make_unique<FolderAssets>(root); };
    s.audio = [] { return std::make_unique<EffectAudio>(); };
    // The session comes from the default services, which lets tests set its fields and feed it
    // real frames.
    s.session = client::default_services().session;
    client::AppOptions o;
    o.port = port;
    o.fingerprint = std::move(fingerprint);
    app = std::make_unique<client::App>(std::move(o), std::move(s));
    screen = std::make_shared<CharSelectScreen>(*app);
  }
  // The roster as the server listed it, the session in its character-list state, the
  // screen entered.
  void listed(std::vector<Character> roster) {
    // Sets what a server's list would have set, and does it before the screen is entered.
    sess().characters = std::move(roster);
    sess().state = State::CHAR_LIST;
    app->set_screen(screen);
  }
  Session& sess() { return *app->session->real(); }
  // Connects to `qk` while the shell's first screen is up (the character selection with
  // no connection would be a lost one) and runs the loop until the session can log in.
  void connect_to(QkServer& qk) {
    // This builds a new app, so listed() has to come after connect_to(); a roster set earlier
    // would be lost with the old session.
    start(qk.port(), qk.cert().fingerprint);
    app->_connect();
    ASSERT_TRUE(run_until(*app, [&] { return sess().can_login(); }));
  }
  void key(std::int32_t k, std::string text = "") { screen->handle_event(key_down(k, std::move(text))); }
  // Sends one key event for each code point, so a Chinese character arrives whole and not byte by
  // byte.
  void type(std::string_view s) {
    for (char32_t c : core::text::to_u32(s)) key(client::K_UNKNOWN, core::text::from_code_point(c));
  }
  void press(Point p) { screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, p)); }
  // An empty string stands for a hidden box, so tests can compare one value instead of two.
  std::string box() { return screen->wait_box->showing() ? screen->wait_box->line() : std::string(); }
  TestWorld* world() { return rig.probe->last<TestWorld>(ScreenKind::World); }
  // Counted by the rig over the whole test, so after a second start() compare with an earlier
  // count and not with 1.
  int worlds() { return rig.probe->built[ScreenKind::World]; }
  // Select requests the session has made (each select notes "selecting ...").
  int selects() {
    // The log belongs to the session, so this count begins at zero again after each start().
    int n = 0;
    for (const auto& line : sess().log) n += line.starts_with("selecting ");
    return n;
  }

  ShellRig rig;
  KitArt art;
  std::unique_ptr<client::App> app;
  std::shared_ptr<CharSelectScreen> screen;
};

const std::vector<Character> THREE{ch(11, "Ayla", 2, 1, 45, 2), ch(12, "Bren", 1, 0, 7),
                                   ch(13, "Cato", 3, 0, 99)};

// ---- Rules of the module ----------------------------------------------------------------------------

TEST(CharSelectRules, PickCharacterByNameThenBySlot) {
  // The third character is named "2" on purpose: "2" must pick id 3 by name and not the second
  // slot. "4" is no name here, so it counts as a slot from 1 and picks Dara. "0" and "5" lie
  // outside the roster, "+1" is not plain digits, and the twenty nines do not fit a 64-bit number.
  const std::vector<Character> roster{ch(1, "Ayla"), ch(2, "Bren"), ch(3, "2"), ch(4, "Dara")};
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases{
      {"  bREN ", 2},
      {"2", 3},
      {"4", 4},
      {"0", std::nullopt},
      {"5", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"ayla", 1}};
  for (const auto& [want, id] : cases) {
    const auto got = cs::pick_character(roster, want);
    EXPECT_EQ(got ? std::optional<std::uint32_t>(got->id) : std::nullopt, id) << want;
  }
  // Here nobody is named "2", so the same text now means the second slot.
  EXPECT_EQ(cs::pick_character({ch(1, "A"), ch(2, "B"), ch(3, "C")}, "2")->id, 2u);
}

TEST(CharSelectRules, RoleTextIsCleanedLineByLine) {
  // Markers such as #Y and #G go, while "##" and "#1" stay. "#\xa1Yes" gives "#Yes": the markers
  // are taken out before the stray byte, or "#Y" would match and leave "es". The long literal is
  // cut into pieces because a hex escape swallows the hex digits after it, so "\x0bd" would be
  // read as one escape.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"#YHello #Gthere\r\nnext", {"Hello there", "next"}},
      {"a\rb\nc\x0b"
       "d\x0c"
       "e\x1c"
       "f\x1d"
       "g\x1e"
       "h\x85i",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"\xa1\xa1\r\n   \r\n#\xa1Yes", {"#Yes"}},
      {"tab\tbed ## #1", {"tabbed ## #1"}},
      {"", {}},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(cs::_clean_role_text(raw), want) << raw;
  // The index counts from 0 and the file number from 1 with two digits, so 14 gives viewnpc15.
  EXPECT_EQ(cs::BODY_SHEET(0), "mda/viewnpc01.MDA");
  EXPECT_EQ(cs::BODY_SHEET(14), "mda/viewnpc15.MDA");
  EXPECT_EQ(cs::F_ROW_NORMAL(4), 13);
  EXPECT_EQ(cs::F_ROW_SELECT(4), 15);
}

// ---- Hit areas and keys -------------------------------------------------------------------------------

TEST_F(CharSelectTest, HitAreasOfBothViews) {
  start();
  listed(THREE);
  // The points sit on the edges: x 725 is the last column of the enter button and 726 is outside,
  // x 244 is the last of the create button and 245 is outside. Y 504 falls in the gap between back
  // and enter.
  const std::pair<Point, std::optional<std::string>> select[] = {
      {{648, 470}, "back"},   {{726, 470}, std::nullopt}, {{648, 504}, std::nullopt},
      {{648, 512}, "enter"},  {{725, 541}, "enter"},      {{30, 560}, "create"},
      {{244, 588}, "create"}, {{245, 560}, std::nullopt}, {{400, 300}, std::nullopt}};
  for (const auto& [p, want] : select) EXPECT_EQ(screen->_hit_button(p), want) << p.x << "," << p.y;
  // Row 2 covers y 230 to 297. The click test below steps 71 pixels from row to row, so three
  // pixels lie between two rows.
  EXPECT_EQ(CharSelectScreen::_row_rect(2), (Rect{560, 230, 172, 68}));
  // The mode decides which areas count: the select view's back point no longer answers, and the
  // create view has its own Back lower down.
  screen->mode = "create";
  EXPECT_EQ(screen->_hit_button({650, 505}), "create_back");
  EXPECT_EQ(screen->_hit_button({648, 470}), std::nullopt);
  EXPECT_EQ(screen->_hit_button({30, 560}), "create");  // the panel's own Create
  sess().characters.clear();
  EXPECT_EQ(screen->_hit_button({650, 505}), "create_back");  // Back always leads out
  screen->mode = "select";
  EXPECT_EQ(screen->_hit_button({648, 512}), "enter");  // even with an empty roster
  // Five characters fill the roster, which closes both ways into the create panel, the button and
  // the N key.
  sess().characters = {ch(1, "a"), ch(2, "b"), ch(3, "c"), ch(4, "d"), ch(5, "e")};
  EXPECT_FALSE(screen->_can_create());
  EXPECT_EQ(screen->_hit_button({30, 560}), std::nullopt);
  key(SDLK_n);
  EXPECT_EQ(screen->mode, "select");
}

TEST_F(CharSelectTest, TheArrowsWrapAndReturnSendsOneSelect) {
  start();
  listed(THREE);
  // Up from the first of three rows wraps to index 2, and Down from there wraps back to 0.
  key(SDLK_UP);
  EXPECT_EQ(screen->selected, 2);
  key(SDLK_DOWN);
  EXPECT_EQ(screen->selected, 0);
  key(SDLK_DOWN);
  EXPECT_EQ(screen->selected, 1);
  key(SDLK_RETURN);
  // The first Return has already left an entry pending, so this second one must not send another
  // select.
  key(SDLK_KP_ENTER);
  EXPECT_EQ(selects(), 1);
  EXPECT_EQ(sess().selected_name, "Bren");
  ASSERT_TRUE(screen->_pending_enter);
  EXPECT_EQ(screen->_pending_enter->left, cs::LOCATION_WAIT);
  // Nothing happens on an empty roster.
  start();
  listed({});
  // The view is set by hand and _select_key is called directly, because an empty roster can open
  // the create panel before the select view sees the key.
  screen->mode = "select";
  for (auto k : {SDLK_UP, SDLK_DOWN, SDLK_RETURN}) screen->_select_key(key_down(k));
  EXPECT_EQ(screen->selected, 0);
  EXPECT_FALSE(screen->_pending_enter);
}

TEST_F(CharSelectTest, ASelectionPastAShrunkRosterIsHeldWhereItIsUsed) {
  start();
  listed({ch(1, "a"), ch(2, "b"), ch(3, "c"), ch(4, "d"), ch(5, "e")});
  // The index is valid for five characters but points past the end once two are left; using it
  // unchecked would read outside the roster.
  screen->selected = 4;
  screen->mode = "create";  // the roster shrinks while the create view is open
  sess().characters = {ch(1, "a"), ch(2, "b")};
  screen->mode = "select";
  key(SDLK_RETURN);  // no draw has clamped it: Return does
  EXPECT_EQ(sess().selected_name, "b");
  EXPECT_EQ(screen->selected, 1);
  // Clears the pending entry, as the click below would otherwise be ignored as a repeat.
  screen->_pending_enter.reset();
  screen->selected = 7;
  press({660, 520});  // the enter button
  EXPECT_EQ(selects(), 2);
  EXPECT_EQ(screen->selected, 1);
  // The arrows start from the held row too.
  screen->_pending_enter.reset();
  screen->selected = 9;
  // 9 is first held to the last row, 1, and one step down from there wraps to 0.
  key(SDLK_DOWN);
  EXPECT_EQ(screen->selected, 0);
}

TEST_F(CharSelectTest, AnEmptyRosterOpensTheCreatePanelOnlyOnceListed) {
  start();
  listed({});
  // While the list is still loading, an empty roster says nothing about the account, so neither a
  // key nor a draw may open the create panel.
  sess().state = State::LOADING_LIST;
  key(SDLK_UP);
  EXPECT_EQ(screen->mode, "select");
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_EQ(screen->mode, "select");
  sess().state = State::CHAR_LIST;
  screen->draw(layer.get());
  EXPECT_EQ(screen->mode, "create");
  // With nobody to select, Escape in the create panel may not lead to an empty roster view.
  key(SDLK_ESCAPE);  // no way back with an empty roster
  EXPECT_EQ(screen->mode, "create");
}

// The roster that answers a first create comes after it: the empty one before it does not
// bring the create panel back, a roster that still lacks the character does.
TEST_F(CharSelectTest, AFirstCreateWaitsForTheRosterAfterIt) {
  for (const bool listed_after : {true, false}) {
    SCOPED_TRACE(listed_after ? "the new character listed" : "the roster still empty");
    start();
    listed({});
    auto layer = ui_layer();
    screen->draw(layer.get());
    ASSERT_EQ(screen->mode, "create");
    // The note holds the number of lists received when the create was sent. An empty roster opens
    // the panel again only after that number has grown.
    screen->_create_sent_at = sess().char_lists;  // what a create sent to the server notes
    screen->mode = "select";
    screen->draw(layer.get());
    // The key path has to respect the note as well as the draw path does.
    key(SDLK_UP);
    EXPECT_EQ(screen->mode, "select");
    sess().state = State::LOADING_LIST;
    screen->draw(layer.get());
    EXPECT_EQ(screen->mode, "select");
    if (listed_after) sess().characters = {ch(21, "Wanderer", 1, 1, 1)};
    // Raises the count as the arrival of a new list would. Only now may the screen judge the
    // roster, so the two cases part here.
    ++sess().char_lists;
    sess().state = State::CHAR_LIST;
    screen->draw(layer.get());
    EXPECT_EQ(screen->mode, listed_after ? "select" : "create");
  }
}

TEST_F(CharSelectTest, ClicksOnRowsEnterOnTheSecond) {
  start();
  listed(THREE);
  // Y 171 lies in row 1. The first click only moves the selection.
  press({600, 100 + 71});  // row 1
  EXPECT_EQ(screen->selected, 1);
  EXPECT_EQ(selects(), 0);
  // Y 313 is the fourth slot, index 3, where no character stands. The selection stays, so the next
  // click on row 1 still counts as the second.
  press({600, 100 + 71 * 3});  // a slot below the roster
  EXPECT_EQ(screen->selected, 1);
  press({600, 100 + 71});
  EXPECT_EQ(selects(), 1);
  // The press lands on row 0 with the right button. Had it counted, the selection would have moved
  // from 1 to 0.
  screen->handle_event([] {
    auto e = mouse(EventType::MOUSEBUTTONDOWN, {600, 100});
    e.button = SDL_BUTTON_RIGHT;
    return e;
  }());
  EXPECT_EQ(screen->selected, 1);
}

// ---- Entering the world -----------------------------------------------------------------------------

TEST_F(CharSelectTest, TheLocationDecidesTheZoneAndTheSpawn) {
  // Replaces the real zone lookup with one that knows only map 7, so the test needs no zone files.
  // The fixture's destructor takes it out again.
  cs::set_zone_lookup([](std::int64_t n) -> std::optional<std::string> {
    if (n == 7) return std::string("Sunreach");
    return std::nullopt;
  });
  struct Case {
    std::uint32_t map;
    std::optional<std::string> zone;
    bool spawn;
  };
  // Without a zone for the map the coordinates are dropped as well, because a position means
  // nothing on a map that is not the one entered.
  const Case cases[] = {{7, "Sunreach", true}, {0, std::nullopt, false}, {8, std::nullopt, false}};
  for (const Case& c : cases) {
    start();
    listed(THREE);
    key(SDLK_RETURN);
    sess().update({frame(0x03, 0x41, location(c.map, 300, 200))});
    // The rig counts worlds over all three cases, so each case compares with the count just before
    // it.
    const int before = worlds();
    screen->update(1.0 / 60);
    ASSERT_EQ(worlds(), before + 1) << c.map;
    EXPECT_EQ(world()->character_, (client::screens::PlayCharacter{11, "Ayla", 2, 1, 45, 2}));
    EXPECT_EQ(world()->place.zone_name, c.zone);
    EXPECT_EQ(world()->place.spawn.has_value(), c.spawn);
    if (c.spawn) {
      EXPECT_EQ(*world()->place.spawn, (std::pair<double, double>{300, 200}));
    }
    EXPECT_FALSE(screen->wait_box->showing());
  }
}

TEST_F(CharSelectTest, TheSavedMapResolvesThroughTheZoneRegistry) {
  TempDir tmp;
  core::write_atomic(tmp / "zones.json",
                     R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest", "Map002": "Bay"}})",
                     {.sync = false});
  // The two variables point the zone registry and the pack reader at the scratch files, and are
  // put back at the end of the test.
  ScopedEnv zones("KS2_ZONES_PATH", (tmp / "zones.json").string());
  PackWriter().add("map/Map001.map", MapWriter().grid(16, 8, 3, 2).bytes()).write(tmp / "Maps.pak");
  ScopedEnv packs("KS2_PACK_DIR", tmp.path().string());
  // Both modules may already hold data from an earlier test; the resets make them read the new
  // locations.
  rules::zones::testing::reset();
  client::assets::vfs::testing::reset_root();
  // Map 2 has a label but no terrain file here: it enters at the start zone's spawn.
  const std::pair<std::uint32_t, std::optional<std::string>> cases[] = {{1, "Dawnrest"}, {2, std::nullopt}};
  for (const auto& [map, zone] : cases) {
    start();
    listed(THREE);
    key(SDLK_RETURN);
    sess().update({frame(0x03, 0x41, location(map, 300, 200))});
    screen->update(1.0 / 60);
    ASSERT_TRUE(world()) << map;
    EXPECT_EQ(world()->place.zone_name, zone) << map;
    EXPECT_EQ(world()->place.spawn.has_value(), zone.has_value()) << map;
  }
  // Resets again, so that later tests do not go on with the contents of a folder that is about to
  // vanish.
  rules::zones::testing::reset();
  client::assets::vfs::testing::reset_root();
}

TEST_F(CharSelectTest, ARefusedSelectIsAskedAgainUntilTheLocationComes) {
  start();
  listed(THREE);
  key(SDLK_RETURN);
  for (int round = 0; round < 2; ++round) {
    // A refusal without text shows the built-in battle line, while one with text shows the
    // server's own words.
    sess().update({frame(0x03, 0xC3, short_text(round == 0 ? "" : "Still fighting."))});
    screen->update(0.1);
    EXPECT_EQ(box(), round == 0 ? "Still in battle, awaiting finish." : "Still fighting.");
    // A refusal ends the wait for a location and starts the battle wait, which asks again when it
    // runs out.
    EXPECT_FALSE(screen->_pending_enter);
    ASSERT_TRUE(screen->_battle_wait);
    // The time to the next select ends between this step and the 0.3 seconds after it: no request
    // has gone out yet here, one has by then.
    screen->update(2.8);
    EXPECT_EQ(selects(), 1 + round);
    screen->update(0.3);
    EXPECT_EQ(selects(), 2 + round);
    // The line stays up while the new request is on its way, so the box does not flicker between
    // rounds.
    EXPECT_EQ(box(), round == 0 ? "Still in battle, awaiting finish." : "Still fighting.");
  }
  sess().update({frame(0x03, 0x41, location(0, 1, 1))});
  screen->update(0.1);
  EXPECT_EQ(worlds(), 1);
  EXPECT_FALSE(screen->wait_box->showing());
}

TEST_F(CharSelectTest, ARefusalAndALocationInOneFrameAreTakenInTheirOrder) {
  test::LogCapture logs;
  // The location first: the server answered the select; the late refusal is dropped and
  // no second select goes out.
  start();
  listed(THREE);
  key(SDLK_RETURN);
  // Both frames reach the session before the screen looks at it, so the screen must know which
  // came first and not only that both are there.
  sess().update({frame(0x03, 0x41, location(0, 5, 5)), frame(0x03, 0xC3, short_text("late"))});
  screen->update(0.1);
  EXPECT_EQ(worlds(), 1);
  EXPECT_FALSE(screen->_battle_wait);
  // Five seconds are more than the battle wait lasts, so a retry wrongly started by the late
  // refusal would show here.
  screen->update(5.0);
  EXPECT_EQ(selects(), 1);
  EXPECT_TRUE(logs.contains("refusal is dropped", "ks2.screens.charselect"));
  // The refusal first: the location that follows answers the refused select and is dropped.
  start();
  listed(THREE);
  key(SDLK_RETURN);
  sess().update({frame(0x03, 0xC3, short_text("busy")), frame(0x03, 0x41, location(3, 5, 5))});
  screen->update(0.1);
  EXPECT_EQ(rig.probe->built[ScreenKind::World], 1);  // only the first case's world
  EXPECT_TRUE(screen->_battle_wait);
  // Both stored positions must be cleared, or the next select would take the old location for its
  // answer.
  EXPECT_EQ(sess().location, std::nullopt);
  EXPECT_EQ(sess().relocation, std::nullopt);
  EXPECT_TRUE(logs.contains("location that followed it is dropped", "ks2.screens.charselect"));
}

TEST_F(CharSelectTest, TheLocationWaitHoldsThenGivesUpAndEscapeEndsIt) {
  QkServer qk;
  qk.add(hello_script());  // then says nothing more
  connect_to(qk);
  listed(THREE);
  key(SDLK_RETURN);
  // The first seconds pass without a box, so a quick answer never flashes one. The line appears
  // between 2.9 and 3.1 seconds.
  screen->update(2.9);
  EXPECT_EQ(box(), "");
  screen->update(0.2);
  EXPECT_EQ(box(), cs::WAITING_LINE);
  ASSERT_TRUE(screen->_pending_enter);
  // The pending entry survives the first line and ends only after this longer time, with no world
  // opened.
  screen->update(cs::LOCATION_GIVE_UP);
  EXPECT_FALSE(screen->_pending_enter);
  EXPECT_EQ(box(), cs::GAVE_UP_LINE);
  EXPECT_EQ(worlds(), 0);
  // Escape while holding goes back to the roster with a line saying so.
  key(SDLK_RETURN);
  screen->update(3.5);
  key(SDLK_ESCAPE);
  EXPECT_FALSE(screen->_pending_enter);
  EXPECT_EQ(box(), cs::CANCELLED_LINE);
  EXPECT_EQ(screen->mode, "select");
  screen->update(cs::BACK_LINE_SECONDS + 0.1);
  EXPECT_EQ(box(), "");
  // A location after the cancel does nothing by itself.
  sess().update({frame(0x03, 0x41, location(0, 1, 1))});
  screen->update(0.1);
  EXPECT_EQ(worlds(), 0);
}

TEST_F(CharSelectTest, TheAutomaticEntries) {
  // --char by slot, used once even when it names nobody.
  start();
  app->auto_char = "2";
  listed(THREE);
  // The first update with a roster uses the name up, whether or not it matches, so it cannot fire
  // again after a return to this screen.
  screen->update(0.01);
  EXPECT_EQ(sess().selected_name, "Bren");
  EXPECT_EQ(app->auto_char, std::nullopt);
  // --char naming nobody: the status says so; a developer account still enters with its
  // fixed character.
  test::LogCapture logs;
  start();
  app->auto_char = "Zed";
  sess().developer = true;
  listed({ch(1, "Ayla"), ch(2, std::string(rules::charnames::DEVELOPER_NAME))});
  screen->update(0.01);
  // The status ends on the developer entry's own line, as that select follows the failed search
  // for Zed. The complaint about Zed is therefore looked for in the log.
  EXPECT_EQ(sess().status, "selecting " + std::string(rules::charnames::DEVELOPER_NAME) + "\u2026");
  EXPECT_TRUE(logs.contains("no character 'Zed' on this account", "ks2.screens.charselect"));
  EXPECT_EQ(sess().selected_name, rules::charnames::DEVELOPER_NAME);
  // A developer roster without the fixed name: the first entry.
  start();
  sess().developer = true;
  listed(THREE);
  screen->update(0.01);
  EXPECT_EQ(sess().selected_name, "Ayla");
  // With an empty roster nothing happens and --char waits for the first listed roster.
  start();
  app->auto_char = "1";
  listed({});
  screen->update(0.01);
  // An empty roster does not use the name up: it stays for the first list that has somebody in it.
  EXPECT_EQ(app->auto_char, "1");
}

TEST_F(CharSelectTest, ADeveloperBackFromTheWorldMayStayOnTheRoster) {
  start();
  sess().developer = true;
  // A name already selected on this connection is what marks a return from the world, and it turns
  // the immediate entry into one with a delay.
  sess().selected_name = "Ayla";  // a character was played on this connection
  listed(THREE);
  screen->update(0.01);
  EXPECT_EQ(selects(), 0);
  EXPECT_EQ(box(), cs::REENTRY_LINE);
  // Escape calls the re-entry off for good: passing the full grace afterwards still sends nothing.
  key(SDLK_ESCAPE);
  EXPECT_EQ(box(), cs::CANCELLED_LINE);
  screen->update(cs::DEV_REENTRY_GRACE + 1);
  EXPECT_EQ(selects(), 0);
  // Left alone, the re-entry goes on after the grace.
  start();
  sess().developer = true;
  sess().selected_name = "Ayla";
  listed(THREE);
  // This first update only starts the grace and shows the line; the next one lets it run out.
  screen->update(0.01);
  screen->update(cs::DEV_REENTRY_GRACE);
  EXPECT_EQ(selects(), 1);
}

// ---- The create panel ---------------------------------------------------------------------------------

TEST_F(CharSelectTest, CreatePanelTargets) {
  start();
  listed(THREE);
  screen->mode = "create";
  struct Case {
    Point at;
    int cls, gender;
  };
  // The targets are circles. A class answers up to 35 pixels from its centre, so 160 + 36 misses
  // and class 3 stays from the case before. A gender answers up to 22: x 113 is 22 from the centre
  // at 91, x 114 is 22 from the one at 136, and 91 - 23 misses both. The cases build on each
  // other, so keep their order.
  const Case cases[] = {{{56 + 35, 146}, 2, 0}, {{160, 241 - 35}, 3, 0}, {{160 + 36, 146}, 3, 0},
                        {{56, 241}, 0, 0},      {{136 + 22, 321}, 0, 1}, {{113, 321}, 0, 0},
                        {{114, 321}, 0, 1},     {{91 - 23, 321}, 0, 1}};
  for (const Case& c : cases) {
    press(c.at);
    EXPECT_EQ(screen->new_class, c.cls) << c.at.x << "," << c.at.y;
    EXPECT_EQ(screen->new_gender, c.gender) << c.at.x << "," << c.at.y;
  }
  press({700, 520});  // the back button
  EXPECT_EQ(screen->mode, "select");
}

TEST_F(CharSelectTest, TheNameFieldTakesWhatANameMayHold) {
  start();
  listed(THREE);
  screen->mode = "create";
  type("Ab-c_d e");
  EXPECT_EQ(screen->new_name, "Ab-c_d e");
  // None of the three characters is accepted, and the name typed so far stays as it was.
  type("!\u534d\u00e9");
  EXPECT_EQ(screen->new_name, "Ab-c_d e");
  screen->new_name = std::string(14, 'x');
  type("\u738b");  // two more GBK bytes would make 16
  EXPECT_EQ(screen->new_name, std::string(14, 'x'));
  // One byte more makes 15, which still fits. The create request below carries the name in a field
  // of that many bytes.
  type("y");
  EXPECT_EQ(screen->new_name, std::string(14, 'x') + "y");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(screen->new_name, std::string(14, 'x'));
  // A locally refused name stays for editing and any key clears the line.
  screen->new_name = "ab";
  // The local check refuses the name before the connection is looked at, so the reason shows even
  // offline.
  key(SDLK_RETURN);
  ASSERT_TRUE(screen->create_error);
  EXPECT_NE(screen->create_error->find('\n'), std::string::npos);  // the shape rule's two lines
  EXPECT_EQ(screen->new_name, "ab");
  key(SDLK_LEFT);
  EXPECT_FALSE(screen->create_error);
  // A blank name, a full roster or no connection to ask: nothing is sent and nothing is
  // said on the panel, only in the log.
  test::LogCapture log;
  screen->new_name = "   ";
  key(SDLK_RETURN);
  EXPECT_FALSE(screen->create_error);
  EXPECT_EQ(screen->mode, "create");
  // A valid name passes the local check and fails only for want of a connection. It stays in the
  // field, so the player can send it again.
  screen->new_name = "Valid";
  key(SDLK_RETURN);
  EXPECT_FALSE(screen->create_error);
  EXPECT_EQ(screen->mode, "create");
  EXPECT_EQ(screen->new_name, "Valid");
  EXPECT_TRUE(log.contains("not connected to the server"));
  // Five entries make the roster full; what they contain does not matter.
  sess().characters.resize(5);
  key(SDLK_RETURN);
  EXPECT_FALSE(screen->create_error);
  EXPECT_EQ(screen->mode, "create");
  EXPECT_TRUE(log.contains("the roster is full"));
}

// A refusal line too long for the room right of the name field wraps there: every one of
// its words is drawn inside the window, under the field.
TEST_F(CharSelectTest, ALongRefusalLineWrapsInsideTheWindow) {
  start();
  listed({ch(21, "Wanderer", 1, 1, 1)});
  screen->mode = "create";
  auto layer = ui_layer();
  // Counts the pixel rows below the name field that hold the refusal colour, and finds the
  // rightmost column it reaches. The ranges leave room for the softened edges of the letters.
  const auto error_rows = [&] {
    std::set<int> rows;
    int right = 0;
    for (int y = cs::NICK_RECT.bottom(); y < layer->h; ++y) {
      for (int x = 0; x < layer->w; ++x) {
        const client::gfx::Rgba p = client::gfx::pixel(layer.get(), x, y);
        if (p.r > 200 && p.g > 90 && p.g < 130 && p.b > 80 && p.b < 120) {
          rows.insert(y);
          right = std::max(right, x);
        }
      }
    }
    return std::pair{rows.size(), right};
  };
  // A line known to fit gives the height of one row, so the test does not depend on the font size.
  screen->create_error = "Too short.";
  screen->draw(layer.get());
  const auto [short_rows, short_right] = error_rows();
  ASSERT_GT(short_rows, 0u);
  screen->create_error =
      "Too short.\nA name starts with a letter and holds only letters, digits and Chinese characters, "
      "from two to fourteen of them.";
  // The same layer is used again, so the first drawing has to be wiped or its pixels would be
  // counted too.
  client::gfx::fill(layer.get(), {0, 0, 0, 255});
  screen->draw(layer.get());
  const auto [rows, right] = error_rows();
  // The first line takes one row's height again, so more than three times that height shows that
  // the second line was broken up.
  EXPECT_GT(rows, 3 * short_rows) << "the second line takes more than one row";
  EXPECT_LT(right, layer->w - 3) << "nothing runs to the window's edge";
}

// The create panel is never a dead end: Back and Escape go to the roster, or with none,
// back to the log-in.
TEST_F(CharSelectTest, BackAndEscapeAlwaysLeaveTheCreatePanel) {
  struct Case {
    bool empty_roster;
    bool by_escape;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.empty_roster) + std::to_string(c.by_escape));
    start();
    listed(c.empty_roster ? std::vector<Character>{} : THREE);
    screen->mode = "create";
    // The rig's count covers all four cases, so each compares with its own starting value.
    const int logins = rig.probe->built[ScreenKind::Login];
    if (c.by_escape) {
      key(SDLK_ESCAPE);
    } else {
      press({650, 505});
    }
    if (c.empty_roster) {
      // With an empty roster there is no select view to go back to, so leaving builds a new log-in
      // screen.
      EXPECT_EQ(rig.probe->built[ScreenKind::Login], logins + 1);
    } else {
      EXPECT_EQ(screen->mode, "select");
    }
  }
}

// Offline (--world), the roster holds the development character, who enters at once.
TEST_F(CharSelectTest, OfflineTheRosterHoldsTheDevelopmentCharacter) {
  client::Services s = rig.services();
  s.session = client::default_services().session;
  client::AppOptions o;
  // Builds its own app instead of calling start(), because this option has to be set before the
  // app is made.
  o.boot_world = true;
  app = std::make_unique<client::App>(std::move(o), std::move(s));
  screen = std::make_shared<CharSelectScreen>(*app);
  app->set_screen(screen);
  ASSERT_EQ(screen->roster().size(), 1u);
  EXPECT_EQ(screen->roster()[0].name, client::dev_character().name);
  const int before = worlds();
  key(SDLK_RETURN);
  // No location frame is fed and no update runs: the world opens within the key press itself.
  EXPECT_EQ(worlds(), before + 1);
  EXPECT_EQ(world()->character().name, client::dev_character().name);
}

TEST_F(CharSelectTest, CreateRequestsAgainstTheServer) {
  QkServer qk;
  // The body is 36 bytes, of which 25 are read here: two 32-bit numbers, a 15-byte name, then
  // class and gender at one byte each. The script answers the first request with a text and the
  // second with an empty one, and expects a third.
  qk.add(hello_script()
             .expect([](const QKFrame& f) {
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x0e}));
               ASSERT_EQ(f.body.size(), 36u);
               core::ByteReader r(f.body);
               EXPECT_EQ(r.u32(), 1u);
               EXPECT_EQ(r.u32(), 0xFFFFFFFFu);
               EXPECT_EQ(rules::charnames::decode(r.bytes(15)), "Wanderer");
               EXPECT_EQ(r.u8(), 1);
               EXPECT_EQ(r.u8(), 1);
             })
             .send_frame(0x03, 0xC2, short_text("That name is taken."))
             .expect_frame(0x03, 0x0e)
             .send_frame(0x03, 0xC2, short_text(""))
             .expect_frame(0x03, 0x0e));
  connect_to(qk);
  listed(THREE);
  screen->mode = "create";
  press({160, 146});  // Centaur
  press({136, 321});  // female
  // The two leading blanks are typed but not sent: the server check above expects plain
  // "Wanderer".
  type("  Wanderer");
  key(SDLK_RETURN);
  // The panel closes and the field is emptied as soon as the request is out, before the server has
  // answered.
  EXPECT_EQ(screen->mode, "select");
  EXPECT_EQ(screen->new_name, "");
  ASSERT_TRUE(app->_list_refresh_at);
  app->_list_refresh_at.reset();  // the list request would come between the script's steps
  // The server says the name is taken: the panel comes back as it was sent.
  ASSERT_TRUE(run_until(*app, [&] { return screen->create_error.has_value(); }));
  EXPECT_EQ(*screen->create_error, "That name is taken.");
  EXPECT_EQ(screen->mode, "create");
  // The field was emptied on sending, so the name, class and gender have to come back from what
  // was kept of the request.
  EXPECT_EQ(screen->new_name, "Wanderer");
  EXPECT_EQ(screen->new_class, 1);
  EXPECT_EQ(screen->new_gender, 1);
  press({40, 570});  // the panel's Create button sends as Return does
  EXPECT_EQ(screen->mode, "select");
  app->_list_refresh_at.reset();
  // Sending again has to clear the old refusal, or this wait would end at once with the first text
  // still in place.
  ASSERT_TRUE(run_until(*app, [&] { return screen->create_error.has_value(); }));
  // The second refusal carries no text, so the screen supplies its own line.
  EXPECT_EQ(*screen->create_error, "That name is not allowed.");
  key(SDLK_RETURN);
  app->_list_refresh_at.reset();
  // Waits for the third request to reach the server; checking for failures earlier could miss one.
  ASSERT_TRUE(qk.wait_scripts(1));
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

TEST_F(CharSelectTest, ListSelectAndEnterAgainstTheServer) {
  QkServer qk;
  // The script fixes the order on the wire: the list, the select with the id alone, then a
  // 0x03/0x42 frame from the client before the location is sent.
  qk.add(hello_script()
             .expect_frame(0x03, 0x07)
             .send_frame(0x03, 0x07, char_list(THREE))
             .expect([](const QKFrame& f) {
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x08}));
               EXPECT_EQ(f.body, u32s({13}));
             })
             .expect_frame(0x03, 0x42)
             .send_frame(0x03, 0x41, location(0, 640, 480)));
  connect_to(qk);
  sess().request_char_list();
  ASSERT_TRUE(run_until(*app, [&] { return sess().state == State::CHAR_LIST; }));
  app->set_screen(screen);
  EXPECT_EQ(sess().characters.size(), 3u);
  // Up from the first row wraps to the last, Cato with id 13, which is the id the script expects.
  key(SDLK_UP);
  key(SDLK_RETURN);
  ASSERT_TRUE(run_until(*app, [&] { return worlds() == 1; }));
  EXPECT_EQ(world()->character_.name, "Cato");
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

// ---- Drawing --------------------------------------------------------------------------------------------

TEST_F(CharSelectTest, WithoutArtBothViewsAreFilled) {
  start();
  listed(THREE);
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 300, 20), cs::BG_FILL);
  screen->mode = "create";
  // A fresh layer, so that the fill checked next cannot be left over from the select view.
  layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 300, 20), cs::BG_FILL);
  // The point is 33 pixels right of the centre of the first class circle, class 0, which is picked
  // when the panel opens.
  EXPECT_EQ(client::gfx::pixel(layer.get(), 56 + 33, 241),
            cs::GOLD_HI);  // the ring around Human, the class picked
}

TEST_F(CharSelectTest, AClassPastThePortraitSheetShowsItsLastHead) {
  start(9, std::nullopt, true);
  listed(THREE);
  SDL_Surface* last = screen->_portrait(3, 1);
  ASSERT_NE(last, nullptr);
  // The other gender of the same class has a different head, so the equal results below come from
  // holding the index at the end and not from one shared picture.
  EXPECT_NE(screen->_portrait(3, 0), last);
  EXPECT_EQ(screen->_portrait(5, 0), last);
  EXPECT_EQ(screen->_portrait(200, 1), last);
}

TEST_F(CharSelectTest, TheRosterMatchesItsGoldenImage) {
  start(9, std::nullopt, true);
  listed({ch(11, "Ayla", 2, 1, 45, 2), ch(12, "Bren", 1, 0, 7), ch(13, "Cato", 3, 1, 99)});
  screen->selected = 0;
  // Sets the hover to its full value by hand, as no update runs that could bring it there.
  screen->anim["enter"].hover = 1.0;
  auto layer = ui_layer();
  screen->draw(layer.get());
  // The tolerance lets small differences in drawing pass, up to one hundredth of the image.
  EXPECT_TRUE(matches_golden(layer.get(), "char_select_roster", {.channel = 16, .max_fraction = 0.01}));
}

TEST_F(CharSelectTest, TheCreatePanelMatchesItsGoldenImage) {
  start(9, std::nullopt, true);
  listed(THREE);
  screen->mode = "create";
  // The fields are set directly, so the picture depends neither on typing nor on a server's
  // answer.
  screen->new_class = 1;
  screen->new_gender = 1;
  screen->new_name = "Wanderer";
  screen->create_error = "That name is taken.";
  front::testing::set_time(0.75);  // the caret's on phase
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "char_select_create", {.channel = 16, .max_fraction = 0.01}));
}

// The class description: the role text's second to seventh lines, each cut to its first
// 26 characters; what lies past them is never drawn.
TEST_F(CharSelectTest, TheDescriptionShowsSixLinesOfTwentySixCharacters) {
  start(9, std::nullopt, true);
  listed(THREE);
  screen->mode = "create";
  // A fixed time keeps the caret in the same phase in each drawing, so that only the text can make
  // the pixels differ.
  front::testing::set_time(0.25);
  const auto drawn = [&](std::vector<std::string> lines) {
    // The cache key is class times two plus gender. Filling the entry beforehand makes the screen
    // show these lines instead of the role text it would load.
    screen->_role_cache[screen->new_class * 2 + screen->new_gender] = std::move(lines);
    auto layer = ui_layer();
    screen->draw(layer.get());
    return layer;
  };
  // Exactly 26 characters, the longest line that is shown whole.
  const std::string cut = "Abcdefghijklmnopqrstuvwxyz";
  const auto whole = drawn({"Title", cut, "Two", "Three", "Four", "Five", "Six"});
  // Adds four characters past the cut and two lines past the sixth; none of it may change a pixel.
  const auto longer = drawn({"Title", cut + "0123", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"});
  EXPECT_TRUE(client::gfx::same_pixels(whole.get(), longer.get()));
  // The counter-check: leaving out the sixth line does change the picture, which shows that the
  // description is really drawn and the equality above means something.
  const auto five = drawn({"Title", cut, "Two", "Three", "Four", "Five"});
  EXPECT_FALSE(client::gfx::same_pixels(whole.get(), five.get()));
}

}  // namespace
}  // namespace ks2::test
