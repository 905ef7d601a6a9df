// Stardust chances, the combine's refusals in their order, the roll and the kind drawn,
// and conversion, each draw pinned by a scripted source.
#include "rules/gems/combine.h"

#include <gtest/gtest.h>

#include "rules/gems/sockets.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::gems {
namespace {

using core::Json;
using rng::Scripted;

// The item tables come from the base fixture, and the gem rules are reset inside its lifetime.
// Tests pass ids built by item_for through combine_check, combine and convert, and tune rates by
// writing gems.json between calls. Where chance matters, a Scripted source supplies the numbers
// and records each call, so a case pins both the result and the draws that led to it.
class CombineTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
  // Ids run eleven kinds to a grade, so ruby(7) is 34001 + 6 * 11 + 1 = 34068 and black(7) is
  // 34071. Same grade and family but another kind is what makes combine draw a kind.
  static Int ruby(Int grade) { return item_for("gem", 1, grade); }
  static Int black(Int grade) { return item_for("gem", 4, grade); }
};

constexpr Int IMPERFECT = IMPERFECT_STARDUST, LEGENDARY = LEGENDARY_STARDUST;

// Covers the default rates first, then the order of the refusals. Several rows break two rules at
// once, and the expected refusal shows which check must come first.
TEST_F(CombineTest, RatesAndChecks) {
  EXPECT_EQ(stardust_kind(std::nullopt), std::nullopt);
  EXPECT_EQ(stardust_kind(49148), "perfect");
  EXPECT_EQ(stardust_kind(83014), "perfect");
  EXPECT_EQ(stardust_kind(LEGENDARY), "legendary");
  // Without stardust the rate is 1.0 for a grade that needs none and 0.0 for one that does. There
  // is no reduced chance for going without.
  EXPECT_EQ(success_rate(7), 0.0);
  EXPECT_EQ(success_rate(3), 1.0);
  EXPECT_EQ(success_rate(7, IMPERFECT), 0.5);
  EXPECT_EQ(success_rate(10, LEGENDARY), 0.75);
  EXPECT_EQ(success_rate(7, 83014), 1.0);
  // Each row names a pair, the stardust, the rookie flag and the refusal, where nullopt means the
  // combine may go ahead. Rows with two faults fix the order: ruby(3) with a grade-5 diamond
  // differs in family and grade and reports the family, and ruby(3) with ruby(4) and dust 1
  // reports the grade. A wrong dust item is refused even at grade 6, where none is needed.
  const struct {
    const char* what;
    Int a, b;
    std::optional<Int> dust;
    bool rookie;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"free grade", ruby(6), ruby(6), std::nullopt, false, std::nullopt},
      {"free grade with dust", ruby(6), ruby(6), LEGENDARY, false, std::nullopt},
      {"not a stardust", ruby(6), ruby(6), 34001, false, REFUSE_NOT_STARDUST},
      {"grade 7 bare", ruby(7), ruby(7), std::nullopt, false, REFUSE_NO_STARDUST},
      {"grade 7 dust", ruby(7), ruby(7), IMPERFECT, false, std::nullopt},
      {"grade 11", ruby(11), ruby(11), 49148, false, REFUSE_MAX},
      {"grade 13", ruby(13), ruby(13), 49148, false, REFUSE_MAX},
      {"rookie 5", ruby(5), ruby(5), std::nullopt, true, std::nullopt},
      {"rookie 6", ruby(6), ruby(6), std::nullopt, true, REFUSE_ROOKIE},
      {"rookie 11: max first", ruby(11), ruby(11), std::nullopt, true, REFUSE_MAX},
      {"family first", ruby(3), item_for("diamond", 0, 5), std::nullopt, false, REFUSE_FAMILY},
      {"grade before dust", ruby(3), ruby(4), 1, false, REFUSE_GRADE},
      {"a stardust is no gem", IMPERFECT, ruby(4), std::nullopt, false, REFUSE_NOT_GEM},
  };
  for (const auto& c : cases) EXPECT_EQ(combine_check(c.a, c.b, c.dust, c.rookie), c.refusal) << c.what;
}

// A band applies up to and including its `to`, and the first one that reaches the grade decides:
// with bands ending at 8 and 10, grade 8 reads 1.0 and grade 9 reads 0.25.
TEST_F(CombineTest, TunedBands) {
  put_json("gems.json", {{"stardust_rates",
                          {{"imperfect", {{{"to", 8}, {"chance", 1.0}}, {{"to", 10}, {"chance", 0.25}}}}}}});
  EXPECT_EQ(success_rate(8, IMPERFECT), 1.0);
  EXPECT_EQ(success_rate(9, IMPERFECT), 0.25);
  // A stardust_rates table that names only imperfect leaves legendary without bands, so its rate
  // is 0.0. combine_check turns a zero rate into REFUSE_DUST_WEAK instead of letting a hopeless
  // roll start.
  EXPECT_EQ(success_rate(7, LEGENDARY), 0.0);
  EXPECT_EQ(combine_check(ruby(7), ruby(7), LEGENDARY), REFUSE_DUST_WEAK);
  put_json("gems.json", {{"stardust_rates",
                          {{"imperfect", {{{"to", 9}, {"chance", 0.0}}, {{"to", 13}, {"chance", 1.0}}}},
                           {"legendary", {{{"chance", 1.0}}, {{"to", 13}, {"chance", 1.7}}}},
                           {"perfect", {{{"to", 13}, {"chance", -0.2}}}}}}});
  EXPECT_EQ(combine_check(ruby(8), ruby(8), IMPERFECT), REFUSE_DUST_WEAK);
  EXPECT_EQ(success_rate(8, LEGENDARY), 1.0) << "a band without `to` never decides; 1.7 reads as 1.0";
  // The chance -0.2 is raised to 0.0, the lower end of the same clamp that brings 1.7 down to 1.0.
  EXPECT_EQ(success_rate(8, 49148), 0.0);
  // An empty stardust_rates object brings the default rates back, unlike a table that merely omits
  // a kind. A free_max_grade of 0 is honoured, so even grade 1 needs stardust.
  put_json("gems.json", {{"stardust_rates", Json::object()}, {"free_max_grade", 0}});
  EXPECT_EQ(success_rate(7, IMPERFECT), 0.5);
  EXPECT_TRUE(needs_stardust(1));
  put_json("gems.json", {{"free_max_grade", 10}});
  EXPECT_FALSE(needs_stardust(10));
}

// The success roll comes first and the kind draw second, and each is skipped when it has nothing
// to decide. Reordering them, or adding a draw, changes which scripted value feeds which step.
TEST_F(CombineTest, RollsInTheirOrder) {
  const struct {
    const char* what;
    Int a, b;
    std::optional<Int> dust;
    std::optional<bool> force;
    std::vector<Scripted::Value> script;
    std::vector<std::string> draws;
    // A lost roll is the empty Outcome, with neither an item nor a refusal, which keeps it apart
    // from a refused combine. The free row passes force = false and still wins, so force has no
    // say where no stardust is needed.
    Outcome out;
  } cases[] = {
      {"free: no draw", ruby(6), ruby(6), std::nullopt, false, {}, {}, {ruby(7), std::nullopt}},
      {"forced loss", ruby(7), ruby(7), IMPERFECT, false, {}, {}, {}},
      {"forced win", ruby(7), ruby(7), IMPERFECT, true, {}, {}, {ruby(8), std::nullopt}},
      {"win below the chance",
       ruby(7),
       ruby(7),
       IMPERFECT,
       std::nullopt,
       {0.49},
       {"random()"},
       {ruby(8), std::nullopt}},
      {"loss at the chance", ruby(7), ruby(7), IMPERFECT, std::nullopt, {0.5}, {"random()"}, {}},
      {"perfect always wins",
       ruby(10),
       ruby(10),
       49148,
       std::nullopt,
       {0.999},
       {"random()"},
       {ruby(11), std::nullopt}},
      {"two kinds: the kind is drawn",
       ruby(7),
       black(7),
       LEGENDARY,
       std::nullopt,
       {0.1, std::uint64_t{9}},
       {"random()", "below(11)"},
       {item_for("gem", 9, 8), std::nullopt}},
      {"two diamonds over 13 kinds",
       item_for("diamond", 0, 2),
       item_for("diamond", 3, 2),
       std::nullopt,
       std::nullopt,
       {std::uint64_t{12}},
       {"below(13)"},
       {item_for("diamond", 12, 3), std::nullopt}},
      {"purple diamonds", 36007, 36007, std::nullopt, std::nullopt, {}, {}, {36009, std::nullopt}},
      {"refusal draws nothing",
       ruby(7),
       ruby(7),
       std::nullopt,
       std::nullopt,
       {},
       {},
       {std::nullopt, REFUSE_NO_STARDUST}},
  };
  for (const auto& c : cases) {
    Scripted source(c.script);
    // The win test is strict: 0.49 is below the chance 0.5 and wins, while 0.5 itself loses.
    // Perfect stardust at 1.0 still spends a random() call.
    EXPECT_EQ(combine(c.a, c.b, c.dust, false, &source, c.force), c.out) << c.what;
    EXPECT_EQ(source.calls(), c.draws) << c.what;
    // Nothing may remain in the script, so a step that stops drawing is caught as well as one that
    // draws too much.
    EXPECT_EQ(source.left(), 0u) << c.what;
  }
}

// The diamond keeps the gem's grade, and its kind is drawn from those open to that gem. 34027 is
// grade 3, and its two draws give 35031 and 35032, both grade 3. A gem with one choice still calls
// below(1), a gem with no diamond is refused before any draw, and a diamond or a stardust does not
// count as a gem here.
TEST_F(CombineTest, Convert) {
  const struct {
    Int gem;
    std::vector<Scripted::Value> script;
    std::vector<std::string> draws;
    Outcome out;
  } cases[] = {
      {34027, {std::uint64_t{0}}, {"below(2)"}, {35031, std::nullopt}},
      {34027, {std::uint64_t{1}}, {"below(2)"}, {35032, std::nullopt}},
      {34011, {std::uint64_t{0}}, {"below(1)"}, {36002, std::nullopt}},
      {34007 + 11 * 12, {std::uint64_t{0}}, {"below(1)"}, {36025, std::nullopt}},
      {34008, {}, {}, {std::nullopt, REFUSE_NO_DIAMOND}},
      {34009, {}, {}, {std::nullopt, REFUSE_NO_DIAMOND}},
      {34010, {}, {}, {std::nullopt, REFUSE_NO_DIAMOND}},
      {35001, {}, {}, {std::nullopt, REFUSE_NOT_GEM}},
      {21057, {}, {}, {std::nullopt, REFUSE_NOT_GEM}},
  };
  for (const auto& c : cases) {
    Scripted source(c.script);
    EXPECT_EQ(convert(c.gem, &source), c.out) << c.gem;
    EXPECT_EQ(source.calls(), c.draws) << c.gem;
  }
}

}  // namespace
}  // namespace ks2::rules::gems
