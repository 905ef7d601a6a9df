// The fight's skill list: its layout and hits with more rows than it draws, its answers
// to each kind of event, its texts, and its look (golden images).
#include "client/world/skillpicker.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "rules/skills/skills.h"
#include "tests/support/golden.h"

namespace ks2::client::world {
namespace {

using Row = SkillPicker::Row;

Row row(std::uint32_t id, std::string name, std::uint32_t rank = 1, std::uint32_t level = 1,
        std::uint32_t cost = 5, std::uint32_t targets = 0) {
  Row r;
  r.id = id;
  r.name = std::move(name);
  r.rank = rank;
  r.level = level;
  r.mp_cost = cost;
  r.targets = targets;
  return r;
}

// Ids count up from 100, so id 104 is row 4. Ranks cycle through 1 to 4, levels through 1 to 9,
// and costs rise by 10 from 0, which gives the drawn rows varied text.
std::vector<Row> many(int n) {
  std::vector<Row> out;
  for (int i = 0; i < n; ++i)
    out.push_back(row(100 + i, "Skill " + std::to_string(i), 1 + i % 4, 1 + i % 9, 10 * i));
  return out;
}

Event at(EventType type, Point p, int button = 0) {
  Event e;
  e.type = type;
  e.pos = p;
  e.button = button;
  return e;
}

class SkillPickerTest : public ::testing::Test {
 protected:
  // With no flags SDL starts no subsystem, so these tests need no window or sound device.
  static void SetUpTestSuite() { SDL_Init(0); }
};

TEST_F(SkillPickerTest, LayoutAndHitsWithTwentyFiveSkills) {
  SkillPicker p(many(25), 100, "Amber", 104);
  EXPECT_EQ(p.selected, 4) << "the highlight starts on the default skill";
  EXPECT_EQ(p._row_rect(0), (PickerRect{325, 127, 138, 18}));
  EXPECT_EQ(p._row_rect(18), (PickerRect{325, 451, 138, 18}));
  EXPECT_EQ(SkillPicker::MAX_SHOWN, 19);
  // Rows are 18 pixels tall from y = 127, and their right and bottom edges are exclusive: row 18
  // covers y 451 to 468, and x ends at 462. By the same step y = 475 would be row 19, which has to
  // answer -1 because only MAX_SHOWN rows are drawn.
  const std::pair<Point, int> cases[] = {
      {{325, 127}, 0},  {{462, 144}, 0},  {{325, 145}, 1},  {{324, 130}, -1}, {{463, 130}, -1},
      {{400, 468}, 18}, {{400, 469}, -1}, {{400, 470}, -1}, {{400, 475}, -1},  // the 20th row is not drawn
      {{400, 126}, -1}, {{400, 40}, -1},
  };
  for (const auto& [p0, want] : cases) EXPECT_EQ(p._row_at(p0), want) << p0.x << "," << p0.y;
  // A motion under the drawn rows neither describes nor highlights a hidden row.
  EXPECT_FALSE(p.handle_event(at(EventType::MOUSEMOTION, {400, 475})));
  EXPECT_EQ(p.hover, -1);
  EXPECT_EQ(p.selected, 4);
  // A press there, on the panel, is used up and picks nothing.
  EXPECT_TRUE(p.handle_event(at(EventType::MOUSEBUTTONDOWN, {400, 480}, SDL_BUTTON_LEFT)));
  EXPECT_FALSE(p.chosen);
  EXPECT_FALSE(p.closed);
  // The highlight follows the pointer and stays on the last row passed.
  p.handle_event(at(EventType::MOUSEMOTION, {400, 200}));
  // (200 - 127) / 18 rounds down to 4.
  EXPECT_EQ(p.hover, 4);
  p.handle_event(at(EventType::MOUSEMOTION, {400, 60}));
  EXPECT_EQ(p.hover, -1);
  EXPECT_EQ(p.selected, 4);
}

TEST_F(SkillPickerTest, EveryEventsAnswer) {
  // The field used is what handle_event returns, and the other three are the picker's state
  // afterwards. They are checked apart because a press on the panel can be used up without closing
  // the list or picking a row.
  struct Case {
    const char* what;
    Event event;
    bool used, closed, chosen, rebind;
  };
  Event esc;
  esc.type = EventType::KEYDOWN;
  esc.key = SDLK_ESCAPE;
  // The copy keeps the KEYDOWN type, so only the key code differs from Escape.
  Event other_key = esc;
  other_key.key = SDLK_q;
  Event wheel;
  wheel.type = EventType::MOUSEWHEEL;
  // This point is over row 0, so the wheel goes unused because of its type and not its position.
  wheel.pos = Point{400, 130};
  wheel.wheel = {0, -1};
  const Case cases[] = {
      {"Escape", esc, true, true, false, false},
      {"another key", other_key, false, false, false, false},
      {"the wheel is no press", wheel, false, false, false, false},
      {"a press outside", at(EventType::MOUSEBUTTONDOWN, {100, 100}, SDL_BUTTON_RIGHT), true, true, false,
       false},
      {"a press on the header", at(EventType::MOUSEBUTTONDOWN, {340, 50}, SDL_BUTTON_LEFT), true, false,
       false, false},
      {"right on a row", at(EventType::MOUSEBUTTONDOWN, {340, 130}, SDL_BUTTON_RIGHT), true, false, false,
       true},
      {"middle on a row", at(EventType::MOUSEBUTTONDOWN, {340, 130}, SDL_BUTTON_MIDDLE), true, false, false,
       false},
      {"a side button on a row", at(EventType::MOUSEBUTTONDOWN, {340, 130}, SDL_BUTTON_X1), true, false,
       false, false},
      {"left on a row", at(EventType::MOUSEBUTTONDOWN, {340, 130}, SDL_BUTTON_LEFT), true, true, true, false},
      {"a release", at(EventType::MOUSEBUTTONUP, {340, 130}, SDL_BUTTON_LEFT), false, false, false, false},
  };
  for (const Case& c : cases) {
    // Each case needs a new picker, since closed, chosen and rebind would otherwise carry over
    // from the case before. With three rows, (340, 130) falls on row 0.
    SkillPicker p(many(3), 10, "Amber");
    EXPECT_EQ(p.handle_event(c.event), c.used) << c.what;
    EXPECT_EQ(p.closed, c.closed) << c.what;
    EXPECT_EQ(p.chosen.has_value(), c.chosen) << c.what;
    EXPECT_EQ(p.rebind.has_value(), c.rebind) << c.what;
  }
  // With no rows there is nothing to highlight, hence -1, but the panel still uses up a press on
  // it and stays open.
  SkillPicker empty({}, 0, "");
  EXPECT_EQ(empty.selected, -1);
  EXPECT_TRUE(empty.handle_event(at(EventType::MOUSEBUTTONDOWN, {340, 130}, SDL_BUTTON_LEFT)));
  EXPECT_FALSE(empty.closed);
}

TEST_F(SkillPickerTest, Texts) {
  EXPECT_EQ(SkillPicker::title(row(1, "Purge Chaos", 2)), "P.Chaos II");
  // Ranks outside 1 to 4 are held to the nearest end: 7 reads as IV and 0 as I.
  EXPECT_EQ(SkillPicker::title(row(1, "Bolt", 7)), "Bolt IV");
  EXPECT_EQ(SkillPicker::title(row(1, "Bolt", 0)), "Bolt I");
  // A row's own target count wins when it is not zero. With 0, as in the next check, the count
  // comes from the rules for its rank and level.
  EXPECT_EQ(SkillPicker::targets_of(row(1, "x", 2, 5, 0, 4)), 4);
  EXPECT_EQ(SkillPicker::targets_of(row(1, "x", 2, 5)), rules::skills::targets_for(2, 5));
  // Level 0 is shown as 1.
  EXPECT_EQ(SkillPicker::reach_line(row(1, "x", 1, 0, 0, 3)), "Level: 1   Targets: 3");
  SkillPicker pet({row(1, "x")}, 0, "Pup", 0, "Alt+2");
  // Without a row the tip is the help line alone, carrying the key text given to the constructor.
  EXPECT_EQ(pet.tip_lines(nullptr),
            std::vector<std::string>{"Right-click to set default skill, Alt+2 to use"});
}

TEST_F(SkillPickerTest, LooksAsDrawn) {
  // Each call draws on a surface of its own, so the hovered picture holds nothing left from the
  // plain one.
  const auto draw = [](SkillPicker& p) {
    gfx::Surface s = gfx::make_surface({800, 600}, false);
    p.draw(s.get());
    return s;
  };
  // Id 101 is row 1, which covers y 145 to 162. The motion to y = 146 lands on that same row, so
  // the highlight does not move and the second image differs only by what hovering adds.
  SkillPicker p(many(25), 40, "Amber", 101);
  gfx::Surface plain = draw(p);
  EXPECT_TRUE(ks2::test::matches_golden(plain.get(), "skillpicker_plain", {24, 0.02}));
  p.handle_event(at(EventType::MOUSEMOTION, {400, 146}));
  gfx::Surface hovered = draw(p);
  EXPECT_TRUE(ks2::test::matches_golden(hovered.get(), "skillpicker_hovered", {24, 0.02}));
  // The panel's fill and the highlighted row are where the layout puts them.
  EXPECT_EQ(gfx::pixel(plain.get(), 324, 35), (gfx::Rgba{38, 52, 130, 255}));
  // One pixel inside the top-left corner of row 1, which is at (325, 145).
  EXPECT_EQ(gfx::pixel(plain.get(), 326, 146), (gfx::Rgba{214, 62, 190, 255}));
  // The panel's left edge is crossed a column at a time: fill at x = 324, a lighter line at 323,
  // black at 322.
  EXPECT_EQ(gfx::pixel(plain.get(), 323, 30), (gfx::Rgba{150, 175, 235, 255}));
  EXPECT_EQ(gfx::pixel(plain.get(), 322, 30), (gfx::Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace ks2::client::world
