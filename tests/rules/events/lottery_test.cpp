/*
 * Follows a lottery play from its settings to the bytes of the answer: faces and odds are read, a
 * tier is drawn, a grid is built to match it, prizes are picked, and the answer is packed and
 * parsed back. Draws come mostly from a Scripted source, where whole numbers answer bounded draws
 * and fractions answer random(). That fixes the order and number of draws as well as the results,
 * so adding, dropping or moving a draw in the rules breaks these checks even when the outcome
 * looks right.
 */
#include "rules/events/lottery.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;
using rng::Scripted;

// The argument is raw JSON text and need not be an object, which the error cases make use of.
Entry lottery(const std::string& block) {
  return Json::parse(R"({"key": "revude", "lottery": )" + block + "}");
}

TEST(Lottery, FacesAndOddsRead) {
  // Zero and null count as unset and give 81. One face is raised to 2, as a single face would make
  // every grid nine alike, and 1e12 is cut to the largest value a 32-bit field can carry.
  const std::pair<std::string, std::int64_t> faces[] = {{"{}", 81},
                                                        {R"({"faces": 0})", 81},
                                                        {R"({"faces": null})", 81},
                                                        {R"({"faces": 1})", 2},
                                                        {R"({"faces": "12"})", 12},
                                                        {R"({"faces": 9.7})", 9},
                                                        {R"({"faces": 1e12})", 4294967295}};
  for (const auto& [block, want] : faces) EXPECT_EQ(lottery_faces(lottery(block)), want) << block;
  EXPECT_THROW(lottery_faces(lottery(R"({"faces": "many"})")), TableError);
  EXPECT_EQ(lottery_faces(Json::parse(R"({"key": "x"})")), 81);

  const auto odds = lottery_odds(lottery(R"({"odds": {"3": 0.5, "2": "0.25", "1": "x"}})"));
  // Tier 1 keeps its default of 0.15 because "x" is unreadable. A negative chance, below, becomes
  // 0 and not the default.
  EXPECT_EQ(odds, (std::map<std::int64_t, double>{{1, 0.15}, {2, 0.25}, {3, 0.5}}));
  EXPECT_EQ(lottery_odds(lottery(R"({"odds": {"1": -1}})")).at(1), 0.0);
  EXPECT_THROW(lottery_odds(lottery(R"({"odds": [1]})")), TableError);
  EXPECT_THROW(lottery_odds(lottery("[1, 2]")), TableError);
}

TEST(Lottery, TierBandsLieEndToEndFromTheTop) {
  struct Case {
    std::map<std::int64_t, double> odds;
    double r;
    int tier;
  };
  const std::map<std::int64_t, double> mixed{{1, 0.15}, {2, 0.25}, {3, 0.5}};
  const std::map<std::int64_t, double> halves{{1, 0.5}, {2, 0.5}, {3, 0.5}};
  const std::map<std::int64_t, double> none{{1, 0.0}, {2, 0.0}, {3, 0.0}};
  // With the mixed odds tier 3 takes r below 0.5, tier 2 from there to 0.75, tier 1 to 0.9, and
  // the rest wins nothing; a boundary belongs to the band above it. With halves, tiers 3 and 2
  // already fill 0 to 1, so tier 1 cannot come up.
  const Case cases[] = {{mixed, 0.0, 3},   {mixed, 0.49, 3}, {mixed, 0.5, 2}, {mixed, 0.74, 2},
                        {mixed, 0.75, 1},  {mixed, 0.89, 1}, {mixed, 0.9, 0}, {halves, 0.2, 3},
                        {halves, 0.99, 2}, {none, 0.0, 0}};
  for (const Case& c : cases) {
    Scripted draw{c.r};
    EXPECT_EQ(roll_tier(c.odds, &draw), c.tier) << c.r;
    // One draw is taken whatever the odds, even when all are zero, so later draws keep their place
    // in the sequence.
    EXPECT_EQ(draw.calls(), (std::vector<std::string>{"random()"}));
  }
}

TEST(Lottery, GridTiers) {
  // Cells run row by row, three to a row. One full row or column makes tier 1, two make tier 2,
  // and a grid of any size but nine gets tier 0.
  const std::pair<Grid, int> cases[] = {{{4, 4, 4, 4, 4, 4, 4, 4, 4}, 3},  // nine alike: six lines, tier 3
                                        {{1, 1, 1, 2, 3, 1, 4, 5, 1}, 2},  // row 0 and column 2 of one face
                                        {{1, 1, 1, 2, 3, 4, 5, 5, 5}, 2},  // rows 0 and 2 of two faces
                                        {{7, 1, 2, 7, 3, 4, 7, 5, 6}, 1},  // one column
                                        {{9, 1, 2, 3, 9, 4, 5, 6, 9}, 0},  // a diagonal is no line
                                        {{1, 1, 1, 1, 1, 1, 1, 1}, 0},     // eight cells
                                        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0}};
  for (const auto& [cells, tier] : cases)
    EXPECT_EQ(grid_tier(cells), tier) << ::testing::PrintToString(cells);
  EXPECT_EQ(grid_lines({4, 4, 4, 4, 4, 4, 4, 4, 4}), 6);
}

TEST(Lottery, CandidateGridsDrawInTheirOrder) {
  // Tier 1, a row: the fill, the real, the row, its face.
  Scripted row{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{4},
               std::uint64_t{5}, std::uint64_t{6}, std::uint64_t{7}, std::uint64_t{8}, 0.3,
               std::uint64_t{1}, std::uint64_t{19}};
  // Draws count from 0 and faces from 1, so the fill 0 to 8 gives faces 1 to 9. Then 0.3 picks a
  // row over a column, 1 the middle row, and 19 gives face 20.
  EXPECT_EQ(_grid_for(1, 81, row), (Grid{1, 2, 3, 20, 20, 20, 7, 8, 9}));
  EXPECT_EQ(row.left(), 0u);
  // Tier 2, two columns: the fill, the shape, the two columns sampled, a face for each.
  Scripted cols{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2},  std::uint64_t{3}, std::uint64_t{4},
                std::uint64_t{5}, std::uint64_t{6}, std::uint64_t{7},  std::uint64_t{8}, std::uint64_t{1},
                std::uint64_t{2}, std::uint64_t{0}, std::uint64_t{29}, std::uint64_t{39}};
  // The sample takes column 2 first and column 0 second, and the faces follow in that order: 29
  // puts face 30 in column 2, 39 puts face 40 in column 0.
  EXPECT_EQ(_grid_for(2, 81, cols), (Grid{40, 2, 30, 40, 5, 30, 40, 8, 30}));
  EXPECT_EQ(cols.left(), 0u);
  // Tier 2, a cross: one face, then the row and the column.
  Scripted cross{std::uint64_t{0},  std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{4},
                 std::uint64_t{5},  std::uint64_t{6}, std::uint64_t{7}, std::uint64_t{8}, std::uint64_t{2},
                 std::uint64_t{49}, std::uint64_t{2}, std::uint64_t{0}};
  // Shape 2 is the cross: face 50 fills row 2 and column 0, five cells in all.
  EXPECT_EQ(_grid_for(2, 81, cross), (Grid{50, 2, 3, 50, 5, 6, 50, 50, 50}));
}

TEST(Lottery, TheTierDecidesTheGrid) {
  rng::Pcg64Source seeded(7);
  for (int round = 0; round < 50; ++round) {
    for (const int tier : {0, 1, 2, 3}) {
      // With three faces a random fill often completes lines by accident, so candidates that miss
      // the wanted tier have to be drawn again.
      const auto [t, cells] = roll_grid(lottery(R"({"faces": 3})"), &seeded, tier);
      EXPECT_EQ(t, tier);
      EXPECT_EQ(grid_tier(cells), tier) << ::testing::PrintToString(cells);
    }
  }
  // A given tier is clamped and draws no tier: ten face draws make a tier-3 grid.
  for (const auto& given : {std::int64_t{7}, std::int64_t{3}}) {
    // Nine zeros are the fill, and the 5 gives face 6 for the whole grid.
    Scripted draws{std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0},
                   std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{5}};
    EXPECT_EQ(roll_grid(lottery("{}"), &draws, given), (std::pair<int, Grid>{3, Grid(9, 6)}));
    EXPECT_EQ(draws.left(), 0u);
  }
  EXPECT_EQ(roll_grid(lottery("{}"), &seeded, -1).first, 0);
  // No candidate agrees: after 200 misses the 201st stands unchecked, the tier unchanged.
  Scripted ones(std::vector<Scripted::Value>(201 * 9, std::uint64_t{0}));
  EXPECT_EQ(roll_grid(lottery(R"({"faces": 2})"), &ones, 0), (std::pair<int, Grid>{0, Grid(9, 1)}));
  EXPECT_EQ(ones.left(), 0u);
}

TEST(Lottery, PrizesAreCopiesAndEggsFollowTheirRules) {
  test::LogCapture log;
  const Entry spec =
      lottery(R"({"prizes": {"1": [{"label": "Gold", "gold": 5}], "2": [{"egg": true, "label": "x"}]},
                                  "eggs": [{"label": "Egg A"}, {"label": "Egg B"}], "egg_with": 1, "egg_chance": 0.5})");
  Scripted none{};
  EXPECT_TRUE(pick_prizes(spec, 0, &none).empty());
  EXPECT_TRUE(none.calls().empty());

  // The draws are the prize index, the chance and the egg index: 0.2 is below egg_chance, so egg
  // 1, Egg B, is added. With 0.7 there is no egg, and no third draw either.
  Scripted pays_egg{std::uint64_t{0}, 0.2, std::uint64_t{1}};
  const auto one = pick_prizes(spec, 1, &pays_egg);
  EXPECT_EQ(prize_label(one), "Gold and Egg B");
  EXPECT_EQ(one[0], Json::parse(R"({"label": "Gold", "gold": 5})"));
  Scripted no_egg{std::uint64_t{0}, 0.7};
  EXPECT_EQ(prize_label(pick_prizes(spec, 1, &no_egg)), "Gold");

  // An egg entry becomes one of the eggs, without its own keys; no extra egg for its tier.
  Entry egg_tier = spec;
  egg_tier["lottery"]["egg_with"] = 2;
  // Prize index, then egg index. Although egg_with names this tier, no chance is drawn, as the
  // prize is already an egg.
  Scripted egg{std::uint64_t{0}, std::uint64_t{0}};
  EXPECT_EQ(pick_prizes(egg_tier, 2, &egg), (std::vector<Json>{Json::parse(R"({"label": "Egg A"})")}));
  EXPECT_EQ(egg.left(), 0u);

  // No pool for tier 3: logged, and its extra egg still paid.
  Entry three = spec;
  three["lottery"]["egg_with"] = 3;
  // Without a pool there is no prize index to draw, so the script begins with the chance.
  Scripted extra{0.1, std::uint64_t{0}};
  EXPECT_EQ(prize_label(pick_prizes(three, 3, &extra)), "Egg A");
  EXPECT_TRUE(log.contains("lottery: tier 3 has no prize pool"));

  Entry no_eggs = spec;
  no_eggs["lottery"].erase("eggs");
  // The prize index is still drawn, since only the chosen entry shows that an egg is needed.
  Scripted drawn{std::uint64_t{0}};
  EXPECT_TRUE(pick_prizes(no_eggs, 2, &drawn).empty());
  EXPECT_TRUE(log.contains("lottery: an egg prize with no egg pool"));

  EXPECT_EQ(prize_label({}), "");
  EXPECT_EQ(prize_label({Json::parse(R"({"label": "A"})"), Json::object()}), "A and ?");
}

TEST(LotteryAnswer, BytesBothWays) {
  const core::Bytes nine = lottery_body(GAMBLE_SLOT, LOTTERY_REFUSED, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "");
  // Three 32-bit words for slot, result and face count, nine faces of four bytes, and one byte for
  // the label's length: 12 + 36 + 1 = 49.
  ASSERT_EQ(nine.size(), 49u);
  EXPECT_EQ(core::Bytes(nine.begin(), nine.begin() + 8),
            (core::Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(nine.back(), 0);
  EXPECT_EQ(parse_lottery(nine), (Lottery{GAMBLE_SLOT, LOTTERY_REFUSED, {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""}));
  EXPECT_EQ(lottery_body(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "Gold").size(), 53u);
  EXPECT_EQ(lottery_body(3, 1, {}, std::string(300, 'a')).size(), 12u + 1 + 255);
  EXPECT_THROW(lottery_body(-1, 0, {}, ""), core::ValueError);
  EXPECT_THROW(lottery_body(0, 0, {std::int64_t{1} << 32}, ""), core::ValueError);

  // A label cut inside a two-byte character reads with U+FFFD at its end.
  const core::Bytes cut = lottery_body(1, 2, {}, std::string(254, 'a') + "\xC3\xA9");
  EXPECT_EQ(parse_lottery(cut)->label, std::string(254, 'a') + "\xEF\xBF\xBD");

  const auto body = [](std::initializer_list<std::uint32_t> words, core::Bytes tail = {}) {
    core::ByteWriter w;
    for (auto v : words) w.u32(v);
    core::Bytes b = w.take();
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  EXPECT_FALSE(parse_lottery(core::Bytes(11, 0)));
  // A body may end right after its faces and then has an empty label, but missing faces give no
  // answer at all.
  EXPECT_EQ(parse_lottery(body({1, 0, 0})), (Lottery{1, 0, {}, ""}));
  EXPECT_FALSE(parse_lottery(body({1, 0, 9, 1, 2, 3, 4, 5, 6, 7})));  // 40 bytes for nine faces
  EXPECT_EQ(parse_lottery(body({1, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}))->faces.size(), 9u);
  EXPECT_FALSE(parse_lottery(body({1, 0, 0xFFFFFFFFu})));
  // The length byte promises 10 and three bytes follow: a short label is taken as it stands.
  EXPECT_EQ(parse_lottery(body({1, 0, 0}, {10, 'a', 'b', 'c'}))->label, "abc");
}

}  // namespace
}  // namespace ks2::rules::events
