/*
 * Checks the pool table read from redeem.json: names cut at 15 bytes are completed, a balance is
 * picked for each currency, and a damaged file leaves no pools until it is mended. The tests write
 * the file into a temporary data folder and then look pools up through the ordinary calls, with
 * the clock and the file times set by the fixture.
 */
#include "rules/mentor/pools.h"

#include <gtest/gtest.h>

#include <chrono>

#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::mentor {
namespace {

namespace fs = std::filesystem;
using core::Json;

class MentorPools : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir::set(dir.path());
    testing::reset();
    table_file::testing::set_clock([this] { return now; });
  }
  void TearDown() override {
    // The clock function holds the fixture's address, so it has to go before the fixture does.
    table_file::testing::set_clock(nullptr);
    testing::reset();
    data_dir::reset();
  }
  void write(const std::string& text) {
    dir.write("redeem.json", text);
    // Each write gets a time one second later than the last, so two quick writes never share a
    // modification time.
    fs::last_write_time(dir / "redeem.json",
                        fs::file_time_type(std::chrono::seconds(1'700'000'000 + ++stamp)));
    now += 2.0;
  }

  test::TempDir dir;
  double now = 1000.0;
  int stamp = 0;
};

TEST_F(MentorPools, CutNamesAreCompletedWhenOnePoolMatches) {
  write(R"({"pools": {
    "eggs_of_tier_one": {"cost": 10},
    "fifteen_bytes_x": {"cost": 5},
    "twin_pool_name_A": {}, "twin_pool_name_B": {},
    "exchange": {"currency": "contribution"},
    "gold_pool": {"currency": "gold"},
    "caf\u00e9": {}
  }})");
  const std::pair<std::string, std::string> cases[] = {
      {"eggs_of_tier_on", "eggs_of_tier_one"},  // 18 bytes cut to 15
      {"fifteen_bytes_x", "fifteen_bytes_x"},   // exactly 15: found as it is
      {"twin_pool_name_", "twin_pool_name_"},   // two match: unchanged
      {"no_such_pool_14", "no_such_pool_14"},
      {"short", "short"},
      {"a_name_of_twenty_bytes", "a_name_of_twenty_bytes"},
  };
  for (const auto& [wire, full] : cases) EXPECT_EQ(full_pool_name(wire), full) << wire;
  EXPECT_EQ((*pool("eggs_of_tier_one"))["cost"], 10);
  EXPECT_EQ(pool("eggs_of_tier_on"), nullptr);
  EXPECT_EQ(pool("caf\xC3\xA9"), nullptr) << "pool names are plain ASCII";
  // Seven pools are written and six names kept: the one with an accented letter is left out.
  EXPECT_EQ(pools()->names.size(), 6u);
}

// Only "contribution" has a balance of its own; other, empty and absent currencies, and a null
// pool, pay from redeem_points.
TEST_F(MentorPools, TheBalanceThatPays) {
  const std::pair<Json, std::string> cases[] = {
      {Json{{"currency", "contribution"}}, "contribution"},
      {Json{{"currency", "redeem"}}, "redeem_points"},
      {Json{{"currency", "gold"}}, "redeem_points"},
      {Json{{"currency", ""}}, "redeem_points"},
      {Json::object(), "redeem_points"},
  };
  for (const auto& [spec, field] : cases) EXPECT_EQ(currency_field(&spec), field) << spec.dump();
  EXPECT_EQ(currency_field(nullptr), "redeem_points");
}

TEST_F(MentorPools, AnUnreadableFileGivesNoPoolsUntilItChanges) {
  test::LogCapture log;
  EXPECT_TRUE(pools()->by_name.empty()) << "no file";
  write(R"({"pools": {"a": {}}})");
  EXPECT_NE(pool("a"), nullptr);
  const auto before = pools();
  // A list in place of the object spoils the whole file, so the pool read before is gone too.
  write(R"({"pools": ["a"]})");
  EXPECT_EQ(pool("a"), nullptr);
  EXPECT_TRUE(log.contains("redeem.json unreadable", "ks2.mentor"));
  EXPECT_NE(before->by_name.count("a"), 0u) << "a table handed out is never changed";
  write(R"({"pools": {"a": {}}})");
  EXPECT_NE(pool("a"), nullptr);
  for (const char* bad : {"[1]", "{\"pools\": {\"a\": 1}}", "{\"pools\": "})
    EXPECT_THROW(parse_pools(bad), std::exception) << bad;
}

}  // namespace
}  // namespace ks2::rules::mentor
