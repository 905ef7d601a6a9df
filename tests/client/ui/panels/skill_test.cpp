// The Skill window and its hotkey prompt on generated art: row hits, binding, the Hot
// Keys cell, upgrade refusals and answers, the level-up report, the hold timing, the
// description well's lines, the prompt's keys, what the window sends (through the
// scripted TLS server) and the golden images.
#include "client/ui/panels/skill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/skillkeys.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
namespace keys = world::skillkeys;
using test::press;
using test::release;

// Defaults give an ordinary upgradable row. Level 7 with both next costs at 0 is how these tests
// make a skill that sits at its ceiling.
ns::SkillRow skill(std::uint32_t id, std::uint32_t level = 2, std::uint32_t next_talent = 100,
                   std::uint32_t next_gold = 5500) {
  ns::SkillRow r;
  r.id = id;
  // Keeps the rank within 1 to 4 and varies it by id, so 100 gets rank 1, 101 rank 2 and 4242 rank
  // 3.
  r.rank = 1 + id % 4;
  r.name = "Skill" + std::to_string(id);
  r.level = level;
  r.next_talent = next_talent;
  r.next_gold = next_gold;
  r.invested = 300;
  r.threshold = 900;
  r.targets = 1;
  return r;
}

// Members are destroyed in reverse order, so the manager goes before the world and the app that it
// was built with.
class SkillWindowTest : public ::testing::Test {
 protected:
  SkillWindowTest() {
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    // The key table is reached without a fixture object, so it is reset both before and after a
    // test. Otherwise a key set in one test would show up in the next.
    keys::testing::reset();
    use(offline.s);
  }
  ~SkillWindowTest() override { keys::testing::reset(); }
  // Points the test and the probe at the same session, then builds a fresh manager. The old
  // manager is destroyed with its windows, so call this before open(); a window reference taken
  // earlier would dangle. It needs app to be set already.
  void use(net::Session& s) {
    session = &s;
    s.selected_name = "Amber";
    rig.probe->session->real_session = &s;
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  // The manager keeps the window, and the reference lasts only as long as that window does. A
  // window of another type makes the cast throw std::bad_cast.
  SkillWindow& open() {
    wm->open("skill");
    return dynamic_cast<SkillWindow&>(*wm->get("skill"));
  }
  // Turns window coordinates into screen coordinates using the window's current position, so the
  // tests do not depend on where it opens.
  Point at(const Window& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  Point upgrade(const Window& w) { return at(w, 240, 405); }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  net::Session* session = nullptr;
  test::PanelWorld world;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(SkillWindowTest, RowHitsBindingAndTheHotkeyCell) {
  for (std::uint32_t i = 0; i < 12; ++i) session->skills.push_back(skill(100 + i));
  SkillWindow& w = open();
  w.scroll = 3;
  // Rows are 18 pixels apart. With scroll 3, y 103 is index 3 and y 121 is index 4. For y 265,
  // (265 - 103) / 18 = 9 and 3 + 9 = 12, one past the last index, 11.
  const std::pair<Point, std::optional<int>> hits[] = {
      {{20, 103}, 3}, {{20, 121}, 4}, {{20, 265}, std::nullopt}, {{15, 110}, std::nullopt}, {{319, 110}, 3}};
  for (const auto& [p, want] : hits) EXPECT_EQ(w._row_at(p), want) << p.x << "," << p.y;
  // x 236 selects only; x 237 opens the prompt for the row too.
  wm->handle_event(press(at(w, 236, 110)));
  EXPECT_EQ(w.selected, std::optional<std::uint32_t>(103));
  EXPECT_FALSE(wm->is_open("skillhotkey"));
  // y 128 is one row below y 110, so it lands on index 4, which holds skill 104.
  wm->handle_event(press(at(w, 237, 128)));
  EXPECT_EQ(w.selected, std::optional<std::uint32_t>(104));
  ASSERT_TRUE(wm->is_open("skillhotkey"));
  EXPECT_EQ(dynamic_cast<SkillHotkeyWindow&>(*wm->get("skillhotkey")).skill_id, 104);
  wm->close("skillhotkey");
  // Right presses bind, move and take off the Alt+1 default; off the rows the window closes.
  wm->handle_event(press(at(w, 20, 110), 3));
  EXPECT_EQ(session->bound_skill, 103u);
  // Binding replaces the earlier default, since there is one bound skill per session. Pressing the
  // bound row again sets it to 0, which means none.
  wm->handle_event(press(at(w, 20, 128), 3));
  EXPECT_EQ(session->bound_skill, 104u);
  wm->handle_event(press(at(w, 20, 128), 3));
  EXPECT_EQ(session->bound_skill, 0u);
  EXPECT_TRUE(wm->is_open("skill"));
  // With five skills left, y 250 is still inside the list area but has no row under it, so the
  // right press counts as off the rows.
  session->skills.resize(5);
  wm->handle_event(press(at(w, 20, 250), 3));
  EXPECT_FALSE(wm->is_open("skill"));
  // The Hot Keys cell.
  keys::set_key(*app, 100, "q");
  // Columns are skill id, bound skill and expected text. A skill with both keys shows them joined,
  // with "Alt+" written once; its own key alone gets the prefix. The key was set as "q" and is
  // shown in capitals.
  const std::tuple<std::uint32_t, std::uint32_t, std::string> cells[] = {
      {100, 100, "Alt+1 / Q"}, {101, 101, "Alt+1"}, {100, 0, "Alt+Q"}, {101, 0, ""}};
  for (const auto& [id, bound, want] : cells)
    EXPECT_EQ(w.hotkey_text(skill(id), bound), want) << id << "," << bound;
}

TEST_F(SkillWindowTest, UpgradeRefusalsAnswersAndTheReport) {
  test::SkillCatalog catalog;
  // Skill 900 is in the catalog but not in the session's list, so the report further down has to
  // find its name without a row.
  catalog.write(core::Json::array({{{"id", 900}, {"name", "Lost Art"}, {"rank", 7}}}));
  session->skills = {skill(100), skill(101, 7, 0, 0)};
  SkillWindow& w = open();
  wm->handle_event(press(upgrade(w)));
  EXPECT_EQ(w.message, (SkillWindow::Message{"Pick a skill first.", text::DIM}));
  w.selected = 101;
  wm->handle_event(press(upgrade(w)));
  EXPECT_EQ(w.message, (SkillWindow::Message{"Already at this rebirth's ceiling.", text::DIM}));
  // Answers in one frame: the last decides.
  const auto acks = [&](std::initializer_list<ns::SkillAck> list) {
    // All answers are queued before a single update, which makes them arrive in the same frame.
    for (const auto& a : list) session->skill_acks.push(a);
    w.update(0.0);
  };
  // A success clears the message and a refusal sets one, so swapping the same two answers gives
  // opposite results.
  acks({{ns::UP_NO_GOLD, 100, 2, 300}, {ns::UP_OK, 100, 2, 299}});
  EXPECT_FALSE(w.message);
  acks({{ns::UP_OK, 100, 2, 299}, {ns::UP_NO_GOLD, 100, 2, 300}});
  EXPECT_EQ(w.message, (SkillWindow::Message{"Not enough gold.", text::RED}));
  for (const auto& [code, line] :
       {std::pair{1u, "You do not have that skill."}, std::pair{3u, "Not enough talent points."},
        std::pair{2u, "Already at this rebirth's ceiling."}, std::pair{77u, "That upgrade was refused."}}) {
    // Code 77 stands for any code without its own line and gets the general refusal text.
    acks({{code, 100, 2, 0}});
    EXPECT_EQ(w.message->first, line) << code;
  }
  // The report: only a success whose total lands on its level's threshold.
  world.level_lines.clear();
  acks(
      {{ns::UP_OK, 100, 1, 0}, {ns::UP_OK, 100, 3, 800}, {ns::UP_OK, 100, 3, 900}, {ns::UP_OK, 900, 2, 300}});
  using Line = std::tuple<std::string, std::int64_t, std::int64_t>;
  // Level 1 with total 0 and level 3 with total 800 report nothing. Total 900 does land on level
  // 3, and the reported 600 is 900 less the 300 of level 2.
  EXPECT_EQ(world.level_lines, (std::vector<Line>{{skill(100).title(), 3, 600}, {"Lost Art IV", 2, 300}}));
}

TEST_F(SkillWindowTest, HoldTiming) {
  // Clicks sent by the time the button has been held `t` seconds (the press is the first).
  const std::pair<double, int> table[] = {{0.0, 1}, {0.54, 1}, {0.56, 2}, {0.69, 2}, {0.71, 3}, {1.02, 5}};
  // The table fits a first repeat at 0.55 seconds and further ones 0.15 apart: 0.55, 0.70, 0.85
  // and 1.00 make four repeats, plus the press, so 5 clicks by 1.02.
  for (const auto& [t, want] : table) {
    HoldRepeat hold(SkillWindow::HOLD_EVERY);
    // Replaces the query for the real mouse button, so the result does not depend on the machine
    // running the test.
    hold.left_down = [] { return std::optional<bool>(true); };
    // Starts at 1 to count the press itself, because start() does not run the callback.
    int sent = 1;
    // The callback's result says whether to go on repeating; this one is always true, so the
    // timing alone decides the count.
    hold.start("upgrade", [&] { return ++sent > 0; });
    // Time is fed in steps of at most 0.01, as frames would, so the limit per tick does not hide
    // repeats. The 1e-9 bound stops rounding residue from adding a step.
    for (double left = t; left > 1e-9; left -= 0.01) hold.tick(std::min(0.01, left));
    EXPECT_EQ(sent, want) << t;
  }
  // A stall fires a few at most; a time that is not finite fires nothing.
  HoldRepeat hold(SkillWindow::HOLD_EVERY);
  hold.left_down = [] { return std::optional<bool>(true); };
  int fired = 0;
  hold.start("upgrade", [&] { return ++fired > 0; });
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -5.0}) {
    hold.tick(bad);
    EXPECT_EQ(fired, 0) << bad;
  }
  // Sixty seconds would hold nearly 400 repeats, but one tick stops at the limit. That it fires at
  // all also shows the bad times before it did not spoil the timer.
  hold.tick(60.0);
  EXPECT_EQ(fired, HoldRepeat::MAX_PER_TICK);
  // A refusal showing stops the held click at its next repeat.
  session->skills = {skill(100)};
  SkillWindow& w = open();
  w.selected = 100;
  w.message = SkillWindow::Message{"Not enough gold.", text::RED};
  EXPECT_FALSE(w._held_upgrade());
}

TEST_F(SkillWindowTest, TheDescriptionWell) {
  SkillWindow& w = open();
  // Keeps the text and drops the colour, which is why the red of the refusal is checked separately
  // at the end.
  const auto texts = [](const std::vector<SkillWindow::Message>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.first);
    return out;
  };
  EXPECT_EQ(texts(w.desc_lines(std::nullopt, 0)), (std::vector<std::string>{"No skills yet."}));
  session->skills = {skill(100)};
  EXPECT_EQ(texts(w.desc_lines(std::nullopt, 0)), (std::vector<std::string>{"Select a skill."}));
  ns::SkillRow r = skill(100);
  // Values above 999 exercise the number format: the totals and the gold have thousands
  // separators, while the added talent does not.
  r.next_talent = 1300;
  r.invested = 1300;
  r.threshold = 4300;
  EXPECT_EQ(
      texts(w.desc_lines(r, 100)),
      (std::vector<std::string>{r.title(), "Level 2 of 7    hits one enemy",
                                "1,300 / 4,300 talent to level 3", "Upgrade adds 1300 talent for 5,500 gold",
                                "Bound to Alt+1", "Click Hot Keys to set an Alt key"}));
  // A message takes the last line in its own colour, where the Hot Keys hint stood. At the
  // ceiling, the progress and cost lines become one.
  w.message = SkillWindow::Message{"Not enough gold.", text::RED};
  const auto capped = w.desc_lines(skill(100, 7, 0, 0), 0);
  EXPECT_EQ(texts(capped),
            (std::vector<std::string>{skill(100).title(), "Level 7 of 7    hits one enemy",
                                      "300 talent. At this rebirth's ceiling.",
                                      "Right-click a skill to bind it to Alt+1", "Not enough gold."}));
  EXPECT_EQ(capped.back().second, text::RED);
}

TEST_F(SkillWindowTest, WhatItSends) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  // The recorder's session must be in place before the window opens, because opening already sends
  // the table request.
  use(rec.session());
  session->skills = {skill(100, 7, 0, 0), skill(4242)};
  SkillWindow& w = open();  // the table request
  w._hold().left_down = [] { return std::optional<bool>(false); };
  // The refused press comes first on purpose: had it sent anything, the second frame would carry
  // skill 100 instead of 4242.
  w.selected = 100;
  wm->handle_event(press(upgrade(w)));  // at the ceiling: nothing
  wm->handle_event(release(upgrade(w)));
  w.selected = 4242;
  wm->handle_event(press(upgrade(w)));  // one click
  wm->handle_event(release(upgrade(w)));
  // One second is well past the first repeat, so a hold still believed active would send another
  // upgrade here.
  wm->update(1.0);  // the button is up: no repeat
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST));
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].key(), std::make_pair(ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE));
  EXPECT_EQ(got[1].body, core::ByteWriter().u32(4242).take());
}

// The selection is the skill, not its place in the list: a new table that moves the
// skill keeps a held Upgrade Skill on it, and one that drops it sends nothing.
TEST_F(SkillWindowTest, AHeldUpgradeStaysOnItsSkillWhenTheTableChanges) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  session->skills = {skill(100), skill(200)};
  SkillWindow& w = open();  // 1: the table request
  bool held = true;
  // Captures the flag by reference, so the test can let go of the button later without replacing
  // the function.
  w._hold().left_down = [&] { return std::optional<bool>(held); };
  wm->handle_event(press(at(w, 20, 110)));     // the first row: skill 100
  wm->handle_event(press(upgrade(w)));         // 2: skill 100
  // Index 0 now holds skill 200, so a selection remembered by position would upgrade the wrong
  // skill.
  session->skills = {skill(200), skill(100)};  // the server's new table moved it
  ASSERT_TRUE(w._held_upgrade());              // 3: skill 100 again
  EXPECT_EQ(w.selected_row()->id, 100u);
  session->skills = {skill(200)};  // and then dropped it
  // False ends the repeating. The selected id no longer has a row, so the window answers as if
  // nothing were selected.
  EXPECT_FALSE(w._held_upgrade());
  EXPECT_EQ(w.message, (SkillWindow::Message{"Pick a skill first.", text::DIM}));
  held = false;
  wm->handle_event(release(upgrade(w)));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  // Starts at 1 to skip the table request; both upgrades must name skill 100, before and after the
  // move.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(got[i].key(), std::make_pair(ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE));
    EXPECT_EQ(got[i].body, core::ByteWriter().u32(100).take());
  }
}

TEST_F(SkillWindowTest, GoldenImage) {
  // One picture covers an ordinary row with its own key, a row at the ceiling bound to Alt+1, and
  // a plain row, with the first selected and the pointer over Upgrade Skill.
  session->skills = {skill(100), skill(101, 7, 0, 0), skill(102, 3)};
  session->talent = 4321;
  session->bound_skill = 101;
  keys::set_key(*app, 100, "Q");
  SkillWindow& w = open();
  wm->handle_event(press(at(w, 20, 110)));
  wm->handle_event(test::motion(upgrade(w)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "skill_window"));
}

// ---- the hotkey prompt ----

TEST_F(SkillWindowTest, HotkeyPromptKeys) {
  keys::set_key(*app, 55, "Q");
  wm->open("skillhotkey");
  auto& box = dynamic_cast<SkillHotkeyWindow&>(*wm->get("skillhotkey"));
  // Loads the skill's current key into the field, so the key has to be set beforehand.
  box.open_for(55);
  EXPECT_EQ(box.label_key, "Q");
  struct Case {
    std::int32_t key;
    std::uint16_t mod;
    std::string label;
    std::string refused;
  };
  // Alt must be held, and Ctrl or the GUI key beside it is refused while Shift is allowed. Keypad
  // digits count as digits, and Delete empties the field.
  const Case cases[] = {
      {SDLK_w, KMOD_NONE, "Q", "Hold Alt and press a key."},
      {SDLK_w, KMOD_LALT | KMOD_LCTRL, "Q", "Hold Alt and press a key."},
      {SDLK_w, KMOD_LALT | KMOD_LGUI, "Q", "Hold Alt and press a key."},
      {SDLK_F5, KMOD_LALT, "Q", "Use a letter or a number."},
      {SDLK_RETURN, KMOD_LALT, "Q", "Use a letter or a number."},
      {SDLK_1, KMOD_LALT, "Q", "Alt+1 is the default skill's key."},
      {SDLK_KP_2, KMOD_RALT, "Q", "Alt+2 is the pet's skill key."},
      {SDLK_LALT, KMOD_LALT, "Q", "Alt+2 is the pet's skill key."},  // a bare modifier changes nothing
      {SDLK_w, KMOD_LALT, "W", ""},
      {SDLK_KP_7, KMOD_LALT | KMOD_SHIFT, "7", ""},
      {SDLK_DELETE, KMOD_LALT, "", ""},
  };
  // The cases share one box and run in order. A refusal leaves the label at "Q", and an accepted
  // key clears the refusal text, so moving a row changes what later rows expect.
  for (const Case& c : cases) {
    // The prompt takes refused keys too, so handle_event returns true for them.
    EXPECT_TRUE(wm->handle_event(test::key_down(c.key, "", c.mod))) << c.key;
    EXPECT_EQ(box.label_key, c.label) << c.key;
    EXPECT_EQ(box.refused, c.refused) << c.key;
  }
  // Enter with an empty field takes the key off; Escape leaves the old one.
  wm->handle_event(test::key_down(SDLK_KP_ENTER));
  EXPECT_EQ(keys::key_of(*app, 55), "");
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("skillhotkey"));
  keys::set_key(*app, 55, "E");
  wm->open("skillhotkey");
  box.open_for(55);
  // Alt+R changes just the field; the stored key stays "E" until the prompt is confirmed.
  wm->handle_event(test::key_down(SDLK_r, "r", KMOD_LALT));
  wm->handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_EQ(keys::key_of(*app, 55), "E");
  // Confirm moves the key off the skill that held it.
  wm->open("skillhotkey");
  box.open_for(56);
  wm->handle_event(test::key_down(SDLK_e, "e", KMOD_LALT));
  wm->handle_event(test::key_down(SDLK_RETURN));
  // A key belongs to one skill at a time: giving "E" to 56 leaves 55 with an empty key.
  EXPECT_EQ(keys::key_of(*app, 56), "E");
  EXPECT_EQ(keys::key_of(*app, 55), "");
}

TEST_F(SkillWindowTest, HotkeyPromptGoldenImage) {
  wm->open("skillhotkey");
  auto& box = dynamic_cast<SkillHotkeyWindow&>(*wm->get("skillhotkey"));
  box.open_for(55);
  wm->handle_event(test::key_down(SDLK_q, "q", KMOD_LALT));
  // A refused key after an accepted one puts both the label "Q" and the refusal line in the
  // picture.
  wm->handle_event(test::key_down(SDLK_1, "1", KMOD_LALT));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "skill_hotkey_prompt"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
