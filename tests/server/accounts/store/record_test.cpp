/*
 * Checks the helpers that read a record's members and turn numbers, log text and reborn reasons
 * into their written or coded form.
 */
#include "server/accounts/store/record.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ks2::server::accounts {
namespace {

TEST(RecordReaders, WholeNumbersTextAndCodes) {
  const Json r = Json::parse(R"({"a":7,"b":"12","c":2.9,"d":null,"e":"","f":"x","g":true,"n":"Ab"})");
  // Null, empty text and a missing member all give the fallback -1, while 2.9 is cut to 2 and true
  // reads as 1. Text that is no number throws instead.
  for (const auto& [key, want] : std::vector<std::pair<std::string, std::int64_t>>{
           {"a", 7}, {"b", 12}, {"c", 2}, {"d", -1}, {"e", -1}, {"g", 1}, {"missing", -1}})
    EXPECT_EQ(int_field(r, key, -1), want) << key;
  EXPECT_THROW(int_field(r, "f"), core::ValueError);
  EXPECT_EQ(text_field(r, "n"), "Ab");
  EXPECT_EQ(text_field(r, "missing"), "");
  for (const auto& [n, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "0"}, {999, "999"}, {1000, "1,000"}, {25000000, "25,000,000"}, {-1234567, "-1,234,567"}})
    EXPECT_EQ(grouped(n), text);
  EXPECT_EQ(log_safe("a\nb\\c\x01"), "a\\nb\\\\c\\x01");
  EXPECT_EQ(reborn_reason_code(std::nullopt), 0);
  EXPECT_EQ(reborn_reason_code("gear"), 3);
  EXPECT_EQ(reborn_reason_code("skills"), 5);
}

}  // namespace
}  // namespace ks2::server::accounts
