/*
 * Pins down how one JSON value from a table is turned into a number under several readings of
 * differing strictness. Most tests walk an array of rows, parse or hold a value, and compare the
 * result with the expected one, printing the JSON so a failing row can be told from the others.
 * The optional readings answer empty for a value they refuse, the require forms throw
 * core::ValueError with the caller's label in front, and the stored forms answer 0 instead.
 */
#include "rules/common/table_value.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ks2::rules::table_value {
namespace {

using core::Json;

struct WholeCase {
  const char* json;
  // Empty means the reading must refuse the value, which is different from reading it as 0.
  std::optional<std::int64_t> expected;
};

TEST(TableValue, WholeNumbersAsTheTablesWriteThem) {
  // A real passes only if it has no fraction and fits 64 signed bits: 9.223372036854775808e18 is
  // 2^63, one past INT64_MAX, so it is refused. Text must be a plain decimal integer, so "5.0" is
  // refused although the bare number 3.0 is taken.
  const WholeCase cases[] = {
      {"12", 12},
      {"-7", -7},
      {"3.0", 3},
      {"-0.0", 0},
      {"2.5", std::nullopt},
      {"1e30", std::nullopt},
      {"-1e30", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"18446744073709551615", std::nullopt},
      {"9.223372036854775808e18", std::nullopt},
      {"\"42\"", 42},
      {"\" +5 \"", 5},
      {"\"-5\"", -5},
      {"\"+-5\"", std::nullopt},
      {"\"5.0\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"0x10\"", std::nullopt},
      {"\"99999999999999999999\"", std::nullopt},
      {"true", std::nullopt},
      {"false", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole(Json::parse(c.json)), c.expected) << c.json;
  }
}

TEST(TableValue, IntegerPartsTruncateRealsTowardZero) {
  // The fraction is dropped, not rounded down: -2.5 gives -2, and -0.9 gives 0. The limit still
  // holds after that: 9223372036854774784 is the largest double below 2^63.
  const WholeCase cases[] = {
      {"12.9", 12},
      {"-2.5", -2},
      {"-0.9", 0},
      {"7", 7},
      {"\"7\"", 7},
      {"\"7.5\"", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"1e30", std::nullopt},
      {"-1e30", std::nullopt},
      {"9.2233720368547748e18", 9223372036854774784},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[3]", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(integer_part(Json::parse(c.json)), c.expected) << c.json;
  }
  // The range is applied to the truncated value, so 255.7 becomes 255 and passes a maximum of 255.
  EXPECT_EQ(integer_part_in(Json(255.7), 0, 255), 255);
  EXPECT_EQ(integer_part_in(Json(256), 0, 255), std::nullopt);
  EXPECT_EQ(require_integer_part(Json(3.99), "x"), 3);
  // The message is compared too, so the exception is caught by hand; FAIL() catches the case where
  // nothing is thrown. 1e30 fits no 64-bit integer, so it is reported as not an integer, not as
  // outside 0..255.
  try {
    require_integer_part(Json(1e30), "x", 0, 255);
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "x: not an integer: 1e+30");
  }
}

TEST(TableValue, Reals) {
  EXPECT_EQ(real(Json(1.5)), 1.5);
  EXPECT_EQ(real(Json(2)), 2.0);
  EXPECT_EQ(real(Json(" -2e3 ")), -2000.0);
  // Text that names an infinity or a NaN is refused, so a caller gets no non-finite number from
  // it.
  EXPECT_EQ(real(Json("inf")), std::nullopt);
  EXPECT_EQ(real(Json("nan")), std::nullopt);
  EXPECT_EQ(real(Json(true)), std::nullopt);
  EXPECT_EQ(real(Json()), std::nullopt);
}

// The loose readings of the rules that read as int() and float() do: one value, every
// reading side by side.
TEST(TableValue, LooseReadingsSideBySide) {
  using I = std::optional<std::int64_t>;
  using D = std::optional<double>;
  struct Case {
    const char* json;
    I strict;         // integer_part
    // Each option widens one thing only: true reads as 1 here but stays empty under real_text,
    // while the text "2.5" does the opposite.
    I with_booleans;  // integer_part, booleans taken
    I with_reals;     // integer_part, real text taken
    // A double has room for values the integer columns refuse, such as 1e30 and
    // 18446744073709551615.
    D real_loose;     // real, booleans taken
  };
  const Case cases[] = {
      {"7", 7, 7, 7, 7.0},
      {"2.9", 2, 2, 2, 2.9},
      {"-2.9", -2, -2, -2, -2.9},
      {"1e30", {}, {}, {}, 1e30},
      {"\" 12 \"", 12, 12, 12, 12.0},
      {"\"2.5\"", {}, {}, 2, 2.5},
      {"\"-2.5\"", {}, {}, -2, -2.5},
      {"\"1e30\"", {}, {}, {}, 1e30},
      {"\"nan\"", {}, {}, {}, {}},
      {"\"soon\"", {}, {}, {}, {}},
      {"true", {}, 1, {}, 1.0},
      {"false", {}, 0, {}, 0.0},
      {"null", {}, {}, {}, {}},
      {"[1]", {}, {}, {}, {}},
      {"18446744073709551615", {}, {}, {}, 18446744073709551615.0},
  };
  for (const Case& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(integer_part(v), c.strict) << c.json;
    EXPECT_EQ(integer_part(v, {.booleans = true}), c.with_booleans) << c.json;
    EXPECT_EQ(integer_part(v, {.real_text = true}), c.with_reals) << c.json;
    EXPECT_EQ(real(v, {.booleans = true}), c.real_loose) << c.json;
  }
}

TEST(TableValue, MembersAndRequiredValues) {
  EXPECT_EQ(require_whole(Json("12"), "level"), 12);
  try {
    require_whole(Json(true), "level");
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "level: not a whole number: true");
  }
  // 300 is a whole number, so it gets past the first check and fails on the range, with its own
  // message.
  try {
    require_whole(Json(300), "colour", 0, 255);
    FAIL();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "colour: 300 is outside 0..255");
  }
  EXPECT_THROW(require_real(Json("abc"), "factor"), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::table_value

namespace ks2::rules::table_value {
namespace {

TEST(TableValue, StoredIntegersReadTheStoresWay) {
  struct Case {
    core::Json v;
    std::int64_t want;
  };
  // Nothing is refused here: null, text that is not an integer, containers and reals too large all
  // give 0. A real 7.9 is cut to 7, but the text "7.9" gives 0.
  const std::vector<Case> cases{{7, 7},
                                {"7", 7},
                                {7.9, 7},
                                {-7.9, -7},
                                {nullptr, 0},
                                {"", 0},
                                {true, 1},
                                {false, 0},
                                {"7.9", 0},
                                {"x", 0},
                                {core::Json::array({1}), 0},
                                {core::Json::object(), 0},
                                {1e300, 0}};
  for (const Case& c : cases) EXPECT_EQ(stored_integer(c.v), c.want) << c.v.dump();
  EXPECT_EQ(stored_member(core::Json{{"a", "12"}}, "a"), 12);
  // An absent key, or a value that is not an object, reads as 0, so a caller cannot tell either
  // from a stored 0.
  EXPECT_EQ(stored_member(core::Json{{"a", "12"}}, "b"), 0);
  EXPECT_EQ(stored_member(core::Json::array(), "a"), 0);
}

}  // namespace
}  // namespace ks2::rules::table_value
