/*
 * Drives the panels' shared helpers directly, with no window or app. The hold-to-repeat timer runs
 * on hand-fed frame times, with a callback standing in for the mouse button, so each repeat count
 * is exact. The text helpers are checked against tables of values, and the slot marks by reading
 * single pixels just inside and just outside the expected plates. The gem rules are global state,
 * installed and cleared within the last test.
 */
#include "client/ui/panels/common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "core/error.h"
#include "rules/items/bonus.h"

namespace ks2::client::ui::panels {
namespace {

TEST(HoldRepeat, FiresAfterTheDelayThenEveryPeriod) {
  HoldRepeat r;
  bool down = true;
  // Captured by reference, so setting down to false later acts as a release the repeater only
  // learns of by asking.
  r.left_down = [&] { return std::optional<bool>(down); };
  int fired = 0;
  r.start("plus", [&] {
    ++fired;
    return true;
  });
  r.tick(0.4);
  EXPECT_EQ(fired, 0);
  // The timer starts at -DELAY and counts up, so 0.4 s brings it to exactly zero; the first repeat
  // still needs one full period after that.
  EXPECT_DOUBLE_EQ(r.timer(), 0.0);
  r.tick(0.3);
  EXPECT_EQ(fired, 3);
  // 0.3 s holds three periods of 0.08 s, and the remaining 0.06 s carries over to the next tick.
  EXPECT_NEAR(r.timer(), 0.06, 1e-9);
  down = false;  // released outside the window
  // Many periods are due here, but the button is read before anything fires, so the count stays at
  // 3.
  r.tick(1.0);
  EXPECT_FALSE(r.armed());
  EXPECT_EQ(fired, 3);
}

TEST(HoldRepeat, AStallFiresAFewRepeatsNotABurst) {
  HoldRepeat r;
  r.left_down = [] { return std::optional<bool>(true); };
  int fired = 0;
  r.start("upgrade", [&] {
    ++fired;
    return true;
  });
  r.tick(5.0);  // a five-second hitch
  EXPECT_EQ(fired, HoldRepeat::MAX_PER_TICK);
  // Exactly one more repeat shows that the stall's backlog was dropped, not saved for later ticks.
  r.tick(0.08);
  EXPECT_EQ(fired, HoldRepeat::MAX_PER_TICK + 1);
  EXPECT_TRUE(r.armed());
}

TEST(HoldRepeat, StopsOnFalseRestartsOnStartAndRefusesBadPeriods) {
  HoldRepeat r(0.15);
  r.left_down = [] { return std::optional<bool>(); };  // state unreadable: timing goes on
  int fired = 0;
  r.start("a", [&] {
    ++fired;
    return false;
  });
  // About ten periods of 0.15 s are due after the delay; the action's false return ends the run at
  // the first.
  r.tick(2.0);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(r.armed());
  r.start("b", [] { return true; });
  r.tick(0.3);
  // Starting again discards the 0.3 s already waited, so the new control gets the whole delay.
  r.start("c", [] { return true; });
  EXPECT_DOUBLE_EQ(r.timer(), -HoldRepeat::DELAY);
  EXPECT_EQ(*r.key(), "c");
  r.stop();
  r.tick(10.0);
  for (double bad : {0.0, -0.08, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_THROW(HoldRepeat{bad}, core::ValueError) << bad;
}

TEST(HoldRepeat, AnActionMayStopOrRestartItsOwnRepeater) {
  // A repeat whose click closes its window (whose close hook stops the repeater), or
  // re-arms it for another control, still finishes with what it captured.
  HoldRepeat r;
  r.left_down = [] { return std::optional<bool>(true); };
  // A string this long keeps its characters on the heap, so an action destroyed while still
  // running would read freed memory here.
  const std::string word = "a label long enough to live outside the string object";
  std::vector<std::string> seen;
  r.start("plus", [&r, &seen, word] {
    r.stop();
    seen.push_back(word);
    return true;
  });
  r.tick(0.5);
  EXPECT_EQ(seen, std::vector<std::string>{word});
  EXPECT_FALSE(r.armed());
  seen.clear();
  r.start("minus", [&r, &seen, word] {
    r.start("plus", [] { return false; });
    seen.push_back(word);
    return true;
  });
  r.tick(0.5);
  EXPECT_EQ(seen, std::vector<std::string>{word});
  // The outer action's true return must not overwrite the key set by the start it made itself.
  EXPECT_EQ(*r.key(), "plus");
}

TEST(PanelText, NumbersGoldAndLevels) {
  struct F {
    std::int64_t n;
    const char* s;
  };
  // -999 must get no comma after its sign, and INT64_MIN has no positive counterpart in 64 bits,
  // so plain negation would overflow.
  for (const auto& f : {F{0, "0"}, F{999, "999"}, F{1000, "1,000"}, F{1234567, "1,234,567"},
                        F{-1234, "-1,234"}, F{-999, "-999"}, F{INT64_MIN, "-9,223,372,036,854,775,808"}})
    EXPECT_EQ(_fmt(f.n), f.s);
  struct G {
    std::optional<std::int64_t> gold;
    Colour c;
  };
  // Each colour begins exactly at its power of ten: 99,999 is still white and 100,000 is not.
  // Unknown and negative amounts are white too.
  for (const auto& g : {G{std::nullopt, text::WHITE}, G{0, text::WHITE}, G{99999, text::WHITE},
                        G{100000, {0, 247, 0}}, G{1000000, {112, 212, 247}}, G{10000000, {247, 243, 0}},
                        G{100000000, {184, 0, 255}}, G{-5, text::WHITE}})
    EXPECT_EQ(gold_colour(g.gold), g.c);
  // A positive second argument becomes a prefix; zero or below leaves the level alone.
  EXPECT_EQ(level_text(50, 0), "50");
  EXPECT_EQ(level_text(50, 1), "1-50");
  EXPECT_EQ(level_text(1, 2), "2-1");
  EXPECT_EQ(level_text(7, -1), "7");
}

TEST(SlotMarks, StackCountPlateAndGemLevel) {
  text::reset();
  auto s = gfx::make_surface({60, 60}, false);
  gfx::fill(s.get(), {200, 200, 200, 255});
  const Rect slot{10, 10, 40, 40};
  draw_stack_count(s.get(), slot, 1500);
  const int w = text::RAW.text_width("1500", text::SIZE_SMALL);
  // The slot's right edge is 10 + 40 = 50 and the label ends 4 px before it, at 46, so the plate's
  // last column is 47.
  const int x = 50 - 4 - w;
  // The plate runs from 2 px left of the label to 2 px right of it, rows 36 to 47.
  EXPECT_NE(gfx::pixel(s.get(), x - 2, 36), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), x - 3, 36), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_NE(gfx::pixel(s.get(), 47, 47), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 48, 47), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 47, 48), (gfx::Rgba{200, 200, 200, 255}));

  auto g = gfx::make_surface({60, 60}, false);
  gfx::fill(g.get(), {200, 200, 200, 255});
  draw_gem_level(g.get(), slot, 4001);  // no gem rules installed: no mark
  EXPECT_EQ(gfx::pixel(g.get(), 13, 13), (gfx::Rgba{200, 200, 200, 255}));
  rules::items::set_gem_rules(
      {.gem_info = [](rules::items::ItemType id) -> std::optional<rules::items::GemInfo> {
        if (id == 4001) return rules::items::GemInfo{"gem", 0, 3};
        return std::nullopt;
      }});
  // An id the rules do not know must leave the surface untouched, since the next draw reuses it.
  draw_gem_level(g.get(), slot, 4002);
  EXPECT_EQ(gfx::pixel(g.get(), 13, 13), (gfx::Rgba{200, 200, 200, 255}));
  draw_gem_level(g.get(), slot, 4001);
  EXPECT_NE(gfx::pixel(g.get(), 11, 12), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(g.get(), 10, 12), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(g.get(), 11, 11), (gfx::Rgba{200, 200, 200, 255}));
  EXPECT_EQ(gfx::pixel(g.get(), 11, 24), (gfx::Rgba{200, 200, 200, 255}));
  // Clears the global rules so that later tests in this process do not inherit them.
  rules::items::set_gem_rules({});
}

}  // namespace
}  // namespace ks2::client::ui::panels
