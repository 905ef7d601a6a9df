// The feed of gains: each line's words and numbers in their colours, baked one pixel
// larger than its text for the shadow, the newest ten kept, the zero gains left out, the
// names without their markup; the level-up burst and its failures; and the feed box as the
// world draws it (golden image).
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/fonts.h"
#include "tests/support/golden.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::screens::world {
namespace {

bool holds(SDL_Surface* s, gfx::Rgba c) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const gfx::Rgba p = gfx::pixel(s, x, y);
      if (p.a == 255 && p.r == c.r && p.g == c.g && p.b == c.b) return true;
    }
  return false;
}

class FeedLinesTest : public ::testing::Test {
 protected:
  FeedLinesTest() {
    app_ = rig_.make_app();
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0}, std::make_unique<WorldLink>());
  }
  ~FeedLinesTest() override {
    level_up_maker() = nullptr;
    screen_.reset();
  }
  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  std::unique_ptr<WorldScreen> screen_;
};

TEST_F(FeedLinesTest, EachGainIsWordedAndColouredAsItsLineSays) {
  struct Case {
    const char* name;
    std::function<void(WorldScreen&)> call;
    std::size_t lines;
    bool yellow;  // the numbers show in the number colour
  };
  const std::vector<Case> cases{
      {"experience", [](WorldScreen& w) { w.sysmsg.exp(120); }, 1, true},
      {"no experience", [](WorldScreen& w) { w.sysmsg.exp(0); }, 0, false},
      {"negative experience", [](WorldScreen& w) { w.sysmsg.exp(-5); }, 0, false},
      {"no pet experience", [](WorldScreen& w) { w.sysmsg.pet_exp(0); }, 0, false},
      {"pet experience", [](WorldScreen& w) { w.sysmsg.pet_exp(9); }, 1, true},
      {"no gold", [](WorldScreen& w) { w.sysmsg.gold(0); }, 1, true},
      {"gold lost", [](WorldScreen& w) { w.sysmsg.gold(-50); }, 1, true},
      {"level", [](WorldScreen& w) { w.msg_level(12); }, 1, true},
      {"pet level", [](WorldScreen& w) { w.sysmsg.pet_level(4); }, 1, true},
      {"skill level (its second line wraps)", [](WorldScreen& w) { w.msg_skill_level("Fire#Y2", 3, 600); }, 3,
       true},
      {"capture", [](WorldScreen& w) { w.sysmsg.capture("Wolf#R7"); }, 1, false},
      {"the screen's system line", [](WorldScreen& w) { w.system_message("Gained 3 Talent!"); }, 1, true},
      {"a system line in one colour",
       [](WorldScreen& w) { w.system_message("Room 4", SYSMSG_GREEN, SYSMSG_GREEN); }, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_->sysmsg.lines.clear();
    c.call(*screen_);
    ASSERT_EQ(screen_->sysmsg.lines.size(), c.lines);
    if (c.lines == 0) continue;
    SDL_Surface* first = screen_->sysmsg.lines[0].get();
    EXPECT_EQ(holds(first, SYSMSG_YELLOW), c.yellow);
    EXPECT_TRUE(holds(first, SYSMSG_GREEN));
    EXPECT_EQ(first->h, screen_->sysmsg.font->get_height() + 1);
  }
}

TEST_F(FeedLinesTest, ALineIsOnePixelLargerThanItsTextAndTheEleventhPushesOutTheOldest) {
  screen_->sysmsg.say("");
  ASSERT_EQ(screen_->sysmsg.lines.size(), 1u);
  EXPECT_EQ(screen_->sysmsg.lines[0]->w, 1);
  screen_->sysmsg.say("Gained 7 EXP!");
  auto font = screen_->sysmsg.font;
  EXPECT_EQ(screen_->sysmsg.lines[1]->w,
            font->size("Gained ").width + font->size("7").width + font->size(" EXP!").width + 1);
  SDL_Surface* second = screen_->sysmsg.lines[1].get();
  for (int i = 0; i < 10; ++i) screen_->sysmsg.gold(i);
  ASSERT_EQ(screen_->sysmsg.lines.size(), 10u);
  EXPECT_NE(screen_->sysmsg.lines[0].get(), second);  // the first two are gone
}

// A text wider than the box goes on at its words onto the lines below, so that it reads
// whole (a drink of the automatic potion with its count); one word wider than the box, or
// what is left past the third line, is cut at its end with "…".
TEST_F(FeedLinesTest, ATextTooWideForTheBoxWrapsAtItsWordsAndOnlyWhatCannotFitIsCut) {
  constexpr int room = SYSMSG_W - SYSMSG_PAD_X - SYSMSG_PAD_X / 2;  // the clip right of the line's start
  auto& feed = screen_->sysmsg;
  const auto picture_of = [&](std::string_view text) {
    SystemFeed alone;
    alone.font = feed.font;
    alone.say(text);
    EXPECT_EQ(alone.lines.size(), 1u) << text;
    return std::move(alone.lines.back());
  };
  const auto same = [](SDL_Surface* a, SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y)
      for (int x = 0; x < a->w; ++x)
        if (gfx::pixel(a, x, y) != gfx::pixel(b, x, y)) return false;
    return true;
  };
  screen_->msg_level(4294967295);
  auto font = feed.font;
  ASSERT_GT(font->size("Leveled up! Hit Level 4294967295!").width + 1, room);  // the case is real
  ASSERT_EQ(feed.lines.size(), 2u);
  EXPECT_EQ(feed.seq, 1u);  // one text said
  EXPECT_TRUE(same(feed.lines[0].get(), picture_of("Leveled up! Hit Level").get()));
  EXPECT_TRUE(same(feed.lines[1].get(), picture_of("4294967295!").get()));

  // The automatic potion's line with its count reads to its last word.
  feed.lines.clear();
  feed.say("Auto-pot: drank a Great Potion (HP); 3 bottles so far.");
  ASSERT_GE(feed.lines.size(), 2u);
  for (const auto& line : feed.lines) EXPECT_LE(line->w, room);
  EXPECT_LE(feed.lines.back()->w, picture_of("3 bottles so far.")->w);
  EXPECT_TRUE(same(feed.lines.back().get(), picture_of("so far.").get()) ||
              same(feed.lines.back().get(), picture_of("bottles so far.").get()) ||
              same(feed.lines.back().get(), picture_of("3 bottles so far.").get()) ||
              same(feed.lines.back().get(), picture_of("far.").get()));

  // One word wider than the box: as much of it as fits, then "…".
  feed.lines.clear();
  feed.capture(std::string(60, 'W'));  // "Captured", then the name on a line of its own
  ASSERT_EQ(feed.lines.size(), 2u);
  EXPECT_LE(feed.lines[1]->w, room);
  EXPECT_GT(feed.lines[1]->w, room - font->size("WW").width);  // as much as fits, not "…" alone

  // More words than three lines hold: three lines, the third cut.
  feed.lines.clear();
  std::string many;
  for (int i = 0; i < 40; ++i) many += "word ";
  feed.say(many);
  ASSERT_EQ(static_cast<int>(feed.lines.size()), SYSMSG_WRAP);
  for (const auto& line : feed.lines) EXPECT_LE(line->w, room);
  EXPECT_FALSE(same(feed.lines[1].get(), feed.lines[2].get()));  // the "…" on the third

  // A text that ends in a blank right where the box is full takes no empty line for it.
  std::string full = "Obtained ";
  for (const char c : {'a', 'i', '.'})
    while (font->size(full + c).width + 1 <= room) full += c;
  ASSERT_LE(font->size(full).width + 1, room);
  ASSERT_GT(font->size(full + " ").width + 1, room);  // the case is real: the blank needs a break
  feed.lines.clear();
  feed.say(full + " ");
  EXPECT_EQ(feed.lines.size(), 1u);

  // A line that fits is left whole.
  feed.say("Leveled up! Hit Level 14!");
  EXPECT_EQ(feed.lines.back()->w,
            font->size("Leveled up! Hit Level ").width + font->size("14").width + font->size("!").width + 1);
}

TEST_F(FeedLinesTest, TheLevelUpBurstJoinsTheEffectsAndItsFailureOnlyCostsTheBurst) {
  screen_->msg_level(2);  // no maker: the line alone
  EXPECT_TRUE(screen_->desks->effects.running.empty());
  struct Burst : WorldEffect {
    void update(double) override {}
    bool finished() const override { return false; }
  };
  std::pair<double, double> at;
  level_up_maker() = [&](App&, double x, double y) -> std::unique_ptr<WorldEffect> {
    at = {x, y};
    return std::make_unique<Burst>();
  };
  screen_->msg_level(3);
  EXPECT_EQ(screen_->desks->effects.running.size(), 1u);
  EXPECT_EQ(at, (std::pair{400.0, 300.0}));
  level_up_maker() = [](App&, double, double) -> std::unique_ptr<WorldEffect> {
    throw std::runtime_error("no art");
  };
  screen_->msg_level(4);
  EXPECT_EQ(screen_->desks->effects.running.size(), 1u);
  EXPECT_EQ(screen_->sysmsg.lines.size(), 3u);
}

TEST_F(FeedLinesTest, TheFeedBoxAsTheWorldDrawsIt) {
  screen_->sysmsg.exp(120);
  screen_->sysmsg.gold(-50);
  screen_->msg_level(12);
  screen_->sysmsg.capture("Wolf");
  screen_->msg_skill_level("Spark II", 3, 600);
  // The box of the feed: the lines right-aligned, SYSMSG_PITCH apart, in the translucent
  // fill and rim, its bottom SYSMSG_GAP above the toolbar.
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  gfx::fill(s.get(), {60, 90, 70, 255});
  const int n = static_cast<int>(screen_->sysmsg.lines.size());
  const int h = n * SYSMSG_PITCH + 2 * SYSMSG_PAD_Y;
  const SDL_Rect box{800 - 8 - SYSMSG_W, 600 - 65 - SYSMSG_GAP - h, SYSMSG_W, h};
  gfx::Surface tint = gfx::make_surface({box.w, box.h}, true);
  gfx::fill(tint.get(), SYSMSG_BG);
  gfx::blit_blend(tint.get(), s.get(), box.x, box.y);
  for (int i = 0; i < n; ++i) {
    SDL_Surface* line = screen_->sysmsg.lines[static_cast<std::size_t>(i)].get();
    gfx::blit_blend(line, s.get(), box.x + box.w - SYSMSG_PAD_X - line->w,
                    box.y + SYSMSG_PAD_Y + i * SYSMSG_PITCH);
  }
  EXPECT_TRUE(ks2::test::matches_golden(s.get(), "sysmsg_feed"));
}

}  // namespace
}  // namespace ks2::client::screens::world
