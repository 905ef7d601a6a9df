/*
 * Checks the random draws the rules are built on. They rest on two primitives, a whole number
 * below a bound and a fraction from 0 up to but not including 1. Scripted answers these from a
 * fixed list and records each request, so a test can trace a result and also pin the order and
 * bounds of the requests. Pcg64Source is used where real spread or a repeatable seed matters. The
 * last test covers the generator each thread gets when a caller passes none.
 */
#include "rules/common/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace ks2::rules::rng {
namespace {

using Calls = std::vector<std::string>;

TEST(RulesRng, TheDrawsAskForThePrimitivesInTheirOrder) {
  {
    // The type of a scripted answer says which primitive it is for: a 64-bit unsigned integer
    // answers below, a double answers random.
    Scripted s{std::uint64_t{2}};
    const std::vector<int> v{7, 8, 9};
    EXPECT_EQ(s.choice(v), 9);
    EXPECT_EQ(s.calls(), (Calls{"below(3)"}));
  }
  {
    // Position 3 swaps with the first draw, 2 with the second, 1 with the third.
    Scripted s{std::uint64_t{1}, std::uint64_t{0}, std::uint64_t{1}};
    std::vector<char> v{'a', 'b', 'c', 'd'};
    // From a b c d, swapping positions 3 and 1 gives a d c b, then 2 and 0 gives c d a b. The last
    // swap is position 1 with itself.
    s.shuffle(v);
    EXPECT_EQ(v, (std::vector<char>{'c', 'd', 'a', 'b'}));
    EXPECT_EQ(s.calls(), (Calls{"below(4)", "below(3)", "below(2)"}));
  }
  {
    // Each pick's place is taken by the last position not yet picked.
    Scripted s{std::uint64_t{1}, std::uint64_t{1}, std::uint64_t{1}};
    const std::vector<int> v{10, 20, 30, 40, 50};
    // Position 1 is drawn each time: it holds 20, then the 50 moved in from the end, then the 40.
    EXPECT_EQ(s.sample(v, 3), (std::vector<int>{20, 50, 40}));
    EXPECT_EQ(s.calls(), (Calls{"below(5)", "below(4)", "below(3)"}));
  }
  {
    Scripted s{std::uint64_t{2}, std::uint64_t{0}, 0.5};
    // Both ends of randint belong to the range, so 3 to 5 asks for one of three values and adds
    // the answer to 3.
    EXPECT_EQ(s.randint(3, 5), 5);
    EXPECT_EQ(s.randrange(4), 0);
    EXPECT_DOUBLE_EQ(s.uniform(0.85, 1.15), 1.0);
    EXPECT_EQ(s.calls(), (Calls{"below(3)", "below(4)", "random()"}));
  }
  {
    // Running totals 1, 1, 4 against u x 4: a zero weight is never picked.
    Scripted s{0.2, 0.25, 0.999999};
    const std::vector<double> w{1.0, 0.0, 3.0};
    EXPECT_EQ(s.weighted_index(w), 0u);
    // Here 0.25 x 4 is exactly 1, and a total must be greater than the draw to win. The draw thus
    // passes both totals of 1 and lands on the last entry.
    EXPECT_EQ(s.weighted_index(w), 2u);
    EXPECT_EQ(s.weighted_index(w), 2u);
    EXPECT_EQ(s.calls(), (Calls{"random()", "random()", "random()"}));
    EXPECT_EQ(s.left(), 0u);
  }
  {
    // The tables' draw: below zero counts as zero, and nothing above zero draws evenly.
    Scripted s{0.4, 0.5, 0.1};
    // The -2 counts as zero, which leaves all the weight on the second entry. In the next call
    // nothing has weight, so 0.5 over three entries gives 1.5 and picks index 1.
    EXPECT_EQ(s.weighted_index_or_even(std::vector<double>{-2.0, 1.0}), 1u);
    EXPECT_EQ(s.weighted_index_or_even(std::vector<double>{0.0, -1.0, 0.0}), 1u);
    EXPECT_EQ(s.weighted_index_or_even(std::vector<double>{0.0, 0.0}), 0u);
    EXPECT_EQ(s.left(), 0u);
    EXPECT_THROW(s.weighted_index_or_even(std::vector<double>{}), core::ValueError);
    EXPECT_THROW(s.weighted_index_or_even(std::vector<double>{std::nan("")}), core::ValueError);
  }
  {
    // Shuffling one element and sampling none draw nothing.
    Scripted s{};
    std::vector<int> one{1};
    s.shuffle(one);
    EXPECT_TRUE(s.sample(one, 0).empty());
    EXPECT_TRUE(s.calls().empty());
  }
}

TEST(RulesRng, RangesWiderThanHalfTheIntegersAreDrawnOverTheirWholeWidth) {
  // Each range is split into quarters; 400 draws land in every quarter, never all at
  // the low end.
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {INT64_MIN, INT64_MAX}, {INT64_MIN, 1}, {-1, INT64_MAX}, {INT64_MIN / 2 - 10, INT64_MAX / 2 + 10},
      {0, INT64_MAX},
  };
  Pcg64Source rng(54);
  for (const auto& [a, b] : ranges) {
    // The width is taken in long double because b - a would overflow a 64-bit integer for most of
    // these ranges.
    const long double width = static_cast<long double>(b) - static_cast<long double>(a);
    std::set<int> quarters;
    for (int i = 0; i < 400; ++i) {
      const std::int64_t v = rng.randint(a, b);
      ASSERT_GE(v, a);
      ASSERT_LE(v, b);
      // A value at the very top would compute as quarter 4, so it is held to 3.
      quarters.insert(std::min(3, static_cast<int>((static_cast<long double>(v) - a) / width * 4)));
    }
    EXPECT_EQ(quarters.size(), 4u) << a << ".." << b;
  }
  Scripted whole{std::uint64_t{1}, std::uint64_t{5}};
  // The full range has 2^64 values, one more than a 64-bit bound can state, so it is drawn in two
  // parts. They form the bits of the result, not a distance from the low end: with the top bit set
  // and 5 below it, the value is INT64_MIN + 5.
  EXPECT_EQ(whole.randint(INT64_MIN, INT64_MAX), INT64_MIN + 5) << "top bit set, then the 63 below";
  EXPECT_EQ(whole.calls(), (std::vector<std::string>{"below(2)", "below(9223372036854775808)"}));
}

TEST(RulesRng, ImpossibleDrawsAreRefused) {
  // The script is empty, so a draw made before the arguments were checked would show up in the
  // recorded calls.
  Scripted s{};
  const std::vector<int> empty;
  EXPECT_THROW(s.choice(empty), core::ValueError);
  EXPECT_THROW(s.sample(std::vector<int>{1, 2}, 3), core::ValueError);
  EXPECT_THROW(s.randint(5, 4), core::ValueError);
  EXPECT_THROW(s.randrange(0), core::ValueError);
  // A negative weight or a list without any weight is an error here, unlike in
  // weighted_index_or_even, which counts the first as zero and draws evenly for the second.
  const std::vector<std::vector<double>> bad_weights{{}, {0.0, 0.0}, {1.0, -1.0}, {1.0, std::nan("")}};
  for (const auto& w : bad_weights) EXPECT_THROW(s.weighted_index(w), core::ValueError);
  EXPECT_THROW(s.weighted(std::vector<int>{1, 2}, std::vector<double>{1.0}), core::ValueError);
  EXPECT_TRUE(s.calls().empty()) << "a refused draw consumes nothing";
}

TEST(RulesRng, TheFakeNamesADrawItWasNotScriptedFor) {
  // Returns the text of the logic error, or a text that holds none of the searched phrases when
  // nothing is thrown.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  Scripted wrong_kind{0.5};
  EXPECT_NE(message([&] { wrong_kind.below(3); }).find("draw 1 is below(3)"), std::string::npos);
  Scripted too_big{std::uint64_t{3}};
  EXPECT_NE(message([&] { too_big.below(3); }).find("answers 3"), std::string::npos);
  Scripted not_unit{1.0};
  EXPECT_NE(message([&] { not_unit.random(); }).find("outside [0, 1)"), std::string::npos);
  Scripted done{};
  EXPECT_NE(message([&] { done.random(); }).find("past the end"), std::string::npos);
}

TEST(RulesRng, ASeedRepeatsEveryRollAndCoversTheRange) {
  Pcg64Source a(2026), b(2026);
  std::vector<int> deck{1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> deck2 = deck;
  a.shuffle(deck);
  b.shuffle(deck2);
  EXPECT_EQ(deck, deck2);
  // This also shows that both generators are still in step after the shuffle.
  EXPECT_EQ(a.sample(deck, 4), b.sample(deck2, 4));
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const std::int64_t v = a.randint(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
}

TEST(RulesRng, EachThreadDrawsFromItsOwnGenerator) {
  Source* main_source = &thread_source();
  // A null source falls back to the calling thread's generator, while a given one is passed
  // through unchanged.
  EXPECT_EQ(&or_default(nullptr), main_source);
  Scripted mine{};
  EXPECT_EQ(&or_default(&mine), &mine);
  std::vector<Source*> seen(4, nullptr);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      // The index is captured by value because the loop goes on changing it. Each thread writes
      // only its own slot of a vector that already has its full size, and the block joins them
      // before the slots are read.
      threads.emplace_back([&seen, t] {
        Source& s = thread_source();
        for (int i = 0; i < 10000; ++i) (void)s.randint(1, 6);
        seen[t] = &s;
      });
    }
  }
  const std::set<Source*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), seen.size());
  EXPECT_EQ(distinct.count(main_source), 0u);
}

}  // namespace
}  // namespace ks2::rules::rng
