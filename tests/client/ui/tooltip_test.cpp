// The hover card: greying, placement at the screen's edges, the cache's keys and its
// count and byte limits, the width cap, rows that fail, and a golden card.
#include "client/ui/tooltip.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::ui::tooltip {
namespace {

// Each case is one pixel. The figures pin the truncation: (1,1,1) gives 0 and (2,2,2) gives 1, yet
// (3,3,3) gives 3 and white stays 255, so a grey pixel need not map to itself. The channels weigh
// differently: 200 of red gives 60, while 255 of blue gives 28. (10,20,30) gives 18 at alpha 255
// and at alpha 0, so alpha plays no part in the sum.
TEST(Grey, TheFiguresOfTheSumAndTheTruncation) {
  struct Case {
    gfx::Rgba in;
    std::uint8_t want;
  };
  const Case cases[] = {
      {{200, 0, 0, 255}, 60},      {{0, 247, 0, 255}, 145}, {{0, 0, 255, 255}, 28}, {{10, 20, 30, 255}, 18},
      {{255, 255, 255, 255}, 255}, {{1, 1, 1, 255}, 0},     {{2, 2, 2, 255}, 1},    {{3, 3, 3, 255}, 3},
      {{100, 100, 100, 255}, 100}, {{10, 20, 30, 0}, 18},   {{200, 0, 0, 77}, 60},
  };
  // The surface is one row high with a column for each case, so the loop index is both the case
  // number and the x to probe.
  gfx::Surface src = gfx::make_surface({static_cast<int>(std::size(cases)), 1}, true);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) gfx::set_pixel(src.get(), i, 0, cases[i].in);
  const gfx::Surface before = gfx::copy_surface(src.get());
  const gfx::Surface out = gfx::grey(src.get());
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    // Alpha must come through unchanged, which the cases with alpha 0 and 77 check.
    const gfx::Rgba want{cases[i].want, cases[i].want, cases[i].want, cases[i].in.a};
    EXPECT_EQ(gfx::pixel(out.get(), i, 0), want);
  }
  EXPECT_TRUE(gfx::same_pixels(src.get(), before.get()));  // the given surface is not changed
}

// A card is centred on the pointer and ends 22 pixels above it: width 258 at x 400 gives 400 - 129
// = 271, and height 80 at y 300 gives 300 - 22 - 80 = 198. When the top would go negative the card
// flips to 22 below: y 102 still gives 0, but y 101 gives -1 and so becomes 101 + 22 = 123. At the
// right edge x is held to 800 - 258 = 542, but never below 0, so a card 900 wide starts at 0.
TEST(Placement, AtTheScreensEdges) {
  struct Case {
    int w, h, px, py;
    bool item;
    SDL_Point want;
  };
  const Case cases[] = {
      {258, 80, 400, 300, true, {271, 198}}, {258, 80, 10, 50, true, {0, 72}},
      {258, 80, 790, 590, true, {542, 488}}, {258, 80, 400, 102, true, {271, 0}},
      {258, 80, 400, 101, true, {271, 123}}, {900, 80, 400, 300, true, {0, 198}},
      {900, 80, 790, 300, false, {0, 198}},  {258, 656, 400, 300, true, {271, -56}},
      {258, 656, 400, 300, false, {271, 0}}, {258, 80, 400, 101, false, {271, 123}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py) + " " + std::to_string(c.h));
    // In these cases the two placers part only for a card that fits neither above nor below. With
    // height 656 at y 300 the item card is lifted until its foot meets the screen's bottom, 600 -
    // 656 = -56, and loses its top; the other kind stops at 0 and loses its foot.
    const SDL_Point got = c.item ? place_item(c.w, c.h, c.px, c.py) : place_other(c.w, c.h, c.px, c.py);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
  }
}

TEST(CardKeys, EmptySocketsShareAKeyAndEveryFieldCounts) {
  const ItemTip plain{5, std::nullopt, {}, std::nullopt, ""};
  // A socket of 0 adds nothing to the key, so three zeros equal no sockets, and further down {5,
  // 0, 7} equals {5, 7}.
  EXPECT_EQ(item_key(plain), item_key(ItemTip{5, std::nullopt, {0, 0, 0}, std::nullopt, ""}));
  // A price of 0 is not the same as no price: whether the optional holds a value is part of the
  // key.
  EXPECT_NE(item_key(plain), item_key(ItemTip{5, 0, {}, std::nullopt, ""}));
  EXPECT_NE(item_key(plain), item_key(ItemTip{5, std::nullopt, {5, 0, 7}, std::nullopt, ""}));
  EXPECT_EQ(item_key(ItemTip{5, std::nullopt, {5, 0, 7}, std::nullopt, ""}),
            item_key(ItemTip{5, std::nullopt, {5, 7}, std::nullopt, ""}));
  EXPECT_NE(item_key(plain), item_key(ItemTip{5, std::nullopt, {}, "gold", ""}));
  EXPECT_NE(item_key(plain), item_key(ItemTip{5, std::nullopt, {}, std::nullopt, "pair:1"}));
  EXPECT_NE(plain_key({"a", 1, true, "Gold", "5"}), plain_key({"a", 1, false, "Gold", "5"}));
  // Joining the fields with a bare bar would give Gold|5| for both cards. The key must keep the
  // field boundaries, or one card would be shown for the other.
  EXPECT_NE(plain_key({"a", 1, true, "Gold|5", ""}), plain_key({"a", 1, true, "Gold", "5|"}));
}

TEST(CardKeys, HolyLinesStonesAndMarksCountAndEmptyRecordsAreNone) {
  // Builds the key of one fixed tip with just the three records varied, so a difference between
  // two keys can only come from them. A nullptr argument is an absent record.
  const auto with = [](core::Json holy, core::Json stone, core::Json mark) {
    ItemTip tip{5, std::nullopt, {}, std::nullopt, ""};
    tip.holy = std::move(holy);
    tip.stone = std::move(stone);
    tip.mark = std::move(mark);
    return item_key(tip);
  };
  const std::string none = with(nullptr, nullptr, nullptr);
  const core::Json holy = core::parse_json(R"({"base": [["w", "atk", 5]], "need": "str"})");
  const core::Json stone = core::parse_json(R"({"grade": 2, "lines": [["hit", 7]], "perfect": true})");
  const core::Json mark = core::parse_json(R"({"map": 7, "x": 10, "y": 20})");
  struct Case {
    const char* what;
    std::string key;
    bool same_as_none;
  };
  const Case cases[] = {
      {"empty records", with(core::Json::object(), core::Json::object(), core::Json::object()), true},
      {"holy lines", with(holy, nullptr, nullptr), false},
      {"a stone", with(nullptr, stone, nullptr), false},
      {"a mark", with(nullptr, nullptr, mark), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key == none, c.same_as_none) << c.what;
  // The same lines in another key order are the same card; another figure is another.
  EXPECT_EQ(with(holy, nullptr, nullptr),
            with(core::parse_json(R"({"need": "str", "base": [["w", "atk", 5]]})"), nullptr, nullptr));
  EXPECT_NE(with(nullptr, stone, nullptr),
            with(nullptr, core::parse_json(R"({"grade": 2, "lines": [["hit", 8]]})"), nullptr));
  EXPECT_NE(with(nullptr, nullptr, mark),
            with(nullptr, nullptr, core::parse_json(R"({"map": 7, "x": 11, "y": 20})")));
  // A stone whose lines are not pairs still keys (by its text), never throws.
  EXPECT_NE(with(nullptr, core::parse_json(R"({"lines": [1, 2]})"), nullptr), none);
}

TEST(CardCache, EmptiedPastTheCountOrTheBytes) {
  CardCache cache;
  // The loop runs to CARDS_MAX inclusive, so it stores one card more than the limit. The count is
  // tested before the new card goes in, so the cache empties only on the store after that, and
  // then holds just the newcomer.
  for (std::size_t i = 0; i <= CARDS_MAX; ++i)
    cache.store(std::to_string(i), gfx::make_surface({4, 4}, true));
  EXPECT_EQ(cache.size(), CARDS_MAX + 1);  // 257 kept
  cache.store("next", gfx::make_surface({4, 4}, true));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_NE(cache.find("next"), nullptr);
  EXPECT_EQ(cache.find("0"), nullptr);

  CardCache small;
  small.budget = 3 * 64;  // three 4x4 cards of 4 bytes a pixel
  for (int i = 0; i < 3; ++i) small.store(std::to_string(i), gfx::make_surface({4, 4}, true));
  EXPECT_EQ(small.size(), 3u);
  EXPECT_EQ(small.bytes(), 192u);
  // Reaching the budget exactly is allowed: 3 x 64 = 192 was kept. A fourth card would make 256,
  // so the older cards all go and only its own 64 bytes are counted.
  small.store("3", gfx::make_surface({4, 4}, true));
  EXPECT_EQ(small.size(), 1u);
  EXPECT_EQ(small.bytes(), 64u);
}

// Holds a painted icon and hands out Sources that need no real art or item tables. Text state is
// reset before and after each test, so that one test's text does not affect the next.
class CardsTest : public ::testing::Test {
 protected:
  CardsTest() {
    text::reset();
    icon = gfx::make_surface({32, 32}, true);
    gfx::fill(icon.get(), {200, 40, 40, 255});
    for (int i = 0; i < 32; ++i) gfx::set_pixel(icon.get(), i, i, {250, 250, 0, 255});
  }
  ~CardsTest() override { text::reset(); }

  // The frame source returns the fixture's own icon as a bare pointer, so the fixture must outlive
  // the Cards built from it; the tests keep Cards as locals. Type 404 is the one that does not
  // exist, and the sheet named "missing" throws. A null lines function will do only where no item
  // card is asked for, as calling an empty std::function throws.
  Sources sources(std::function<std::vector<Row>(const ItemTip&)> lines) {
    Sources s;
    s.lines_for = std::move(lines);
    s.exists = [](std::int64_t t) { return t != 404; };
    s.icon_of = [](std::int64_t) { return 0; };
    s.frame = [this](std::string_view sheet, int) -> SDL_Surface* {
      if (sheet == "missing") throw std::runtime_error("no such sheet");
      return icon.get();
    };
    return s;
  }
  gfx::Surface icon;
};

TEST_F(CardsTest, HeightsWidthsAndTheWidthCap) {
  // The tip drives its own rows: the item type is the number of short rows, and a price adds one
  // of 400 letters to push the width against its cap.
  Cards cards(sources([](const ItemTip& t) {
    std::vector<Row> rows(static_cast<std::size_t>(t.item_type), Row{"Row", WHITE, std::nullopt});
    if (t.price) rows.push_back(Row{std::string(400, 'W'), YELLOW, "x"});
    return rows;
  }));
  EXPECT_EQ(cards.item_card(ItemTip{4, std::nullopt, {}, std::nullopt, ""})->h, 80);
  EXPECT_EQ(cards.item_card(ItemTip{4, std::nullopt, {}, std::nullopt, ""})->w, 258);
  // The fifth row adds 16 pixels to the 80 of a four-row card.
  EXPECT_EQ(cards.item_card(ItemTip{5, std::nullopt, {}, std::nullopt, ""})->h, 96);
  SDL_Surface* wide = cards.item_card(ItemTip{1, 1, {}, std::nullopt, ""});
  EXPECT_LE(wide->w, CARD_W_MAX);
  EXPECT_GT(wide->w, 258);
  // Four calls but three cards: the two tips of type 4 have equal keys and share one.
  EXPECT_EQ(cards.cache().size(), 3u);
}

TEST_F(CardsTest, RowsThatFailAreLoggedOnceAndTheCardStillDraws) {
  test::LogCapture log;
  int calls = 0;
  Cards cards(sources([&](const ItemTip&) -> std::vector<Row> {
    ++calls;
    throw std::runtime_error("bad table row");
  }));
  gfx::Surface screen = gfx::make_surface({SCREEN_W, SCREEN_H}, false);
  const ItemTip tip{7, std::nullopt, {}, std::nullopt, ""};
  // If a failed card were not kept, each of the three draws would call the source again and repeat
  // the warning.
  for (int i = 0; i < 3; ++i) cards.draw_at(screen.get(), tip, {400, 300});
  EXPECT_EQ(calls, 1);  // built once, then cached
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) warnings += line.text.find("bad table row") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  EXPECT_EQ(gfx::pixel(screen.get(), 271, 198), BORDER);  // the card's corner is drawn
  // An unknown item type draws nothing.
  gfx::Surface blank = gfx::make_surface({SCREEN_W, SCREEN_H}, false);
  cards.draw_at(blank.get(), ItemTip{404, std::nullopt, {}, std::nullopt, ""}, {400, 300});
  EXPECT_EQ(gfx::pixel(blank.get(), 271, 198), (gfx::Rgba{0, 0, 0, 255}));
  // Still the one card of type 7: the unknown type left no entry.
  EXPECT_EQ(cards.cache().size(), 1u);
}

TEST_F(CardsTest, AFrameNoSheetHoldsDrawsNoIcon) {
  // The catalog gives an unlisted type its own number as the frame: 0xFFFFFFFF must not
  // reach the sheet as frame -1 (its last picture).
  std::vector<int> asked;
  Sources s = sources([](const ItemTip&) { return std::vector<Row>{Row{"Row", WHITE, std::nullopt}}; });
  // Hands the type back as the frame number. 0xFFFFFFFF is 4294967295 in 64 bits but becomes -1 in
  // a 32-bit int, so the range has to be checked before the value is narrowed.
  s.icon_of = [](std::int64_t t) { return t; };
  s.frame = [&](std::string_view, int index) -> SDL_Surface* {
    asked.push_back(index);
    return icon.get();
  };
  Cards cards(std::move(s));
  SDL_Surface* card = cards.item_card(ItemTip{0xFFFFFFFF, std::nullopt, {}, std::nullopt, ""});
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(gfx::pixel(card, PAD + 10, PAD + 2), (gfx::Rgba{0, 0, 0, 255}));  // the box stays black
  // An ordinary number does reach the sheet, which shows that the empty list above was not due to
  // a source that is never called.
  cards.item_card(ItemTip{7, std::nullopt, {}, std::nullopt, ""});
  EXPECT_EQ(asked, std::vector<int>{7});
}

TEST_F(CardsTest, PlainCardsGreyAndMissingArt) {
  Cards cards(sources(nullptr));
  SDL_Surface* gold = cards.plain_card({"icons", 0, false, "Gold", "500"});
  // Only the grey flag differs, and it is part of the key, so the coloured card is not reused and
  // the cache holds two.
  SDL_Surface* silver = cards.plain_card({"icons", 0, true, "Gold", "500"});
  EXPECT_EQ(gold->w, 258);
  EXPECT_EQ(gold->h, 80);
  EXPECT_EQ(cards.cache().size(), 2u);
  const gfx::Rgba coloured = gfx::pixel(gold, PAD + 10, PAD + 2);
  const gfx::Rgba greyed = gfx::pixel(silver, PAD + 10, PAD + 2);
  EXPECT_EQ(coloured, (gfx::Rgba{200, 40, 40, 255}));
  EXPECT_EQ(greyed.r, greyed.g);
  EXPECT_EQ(greyed.g, greyed.b);
  // The frame source throws for this sheet. The error must not escape: the card keeps its width
  // and border, and its icon box stays black.
  SDL_Surface* missing = cards.plain_card({"missing", 0, false, "Gold", "500"});
  EXPECT_EQ(missing->w, 258);
  EXPECT_EQ(gfx::pixel(missing, PAD + 10, PAD + 2), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(missing, 0, 0), BORDER);
}

TEST_F(CardsTest, GoldenItemCard) {
  // The source ignores the tip, so these fixed rows decide the text, and the 300 in the tip is not
  // what makes the Price row. They mix rows with and without a second text.
  Cards cards(sources([](const ItemTip&) {
    return std::vector<Row>{{"Iron Sword", WHITE, std::nullopt},
                            {"A plain blade.", GREEN, std::nullopt},
                            {"Attack", WHITE, "+12"},
                            {"Needs level 5", ORANGE, std::nullopt},
                            {"Price", BLUE, "300"}};
  }));
  gfx::Surface screen = gfx::make_surface({SCREEN_W, SCREEN_H}, false);
  gfx::fill(screen.get(), {30, 50, 70, 255});
  cards.draw_at(screen.get(), ItemTip{9, 300, {}, std::nullopt, ""}, {400, 300});
  EXPECT_TRUE(
      test::matches_golden(cards.item_card(ItemTip{9, 300, {}, std::nullopt, ""}), "tooltip_item_card"));
}

}  // namespace
}  // namespace ks2::client::ui::tooltip
