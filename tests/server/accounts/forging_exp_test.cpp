/*
 * Checks that a grant of forging experience stays within its limits, is logged, queues a save and
 * is followed by a title sync, and that the readers cope with a missing character. A recording
 * title sync stands in for the real one, so the tests can see when it was called and which balance
 * was already stored by then.
 */
#include "server/accounts/forging_exp.h"

#include <gtest/gtest.h>

#include "rules/forging/rules.h"
#include "server/accounts/lifecycle.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// Records each sync it is asked for and the balance it saw.
struct RecordingTitles final : ForgingTitleSync {
  std::vector<std::int64_t> seen;
  bool sync_forging_title(Json& character) override {
    seen.push_back(int_field(character, "forging_exp"));
    return false;
  }
};

struct ForgingExp : ::testing::Test {
  Rig rig;
  RecordingTitles titles;
  std::string id = identity('a');
  // The grants and log lines below refer to this character as id 2.
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
};

TEST_F(ForgingExp, GrantsNeverBelowZeroAndSyncTheTitle) {
  const std::vector<std::int64_t> steps = rules::forging::thresholds();
  ASSERT_FALSE(steps.empty());
  struct Case {
    std::int64_t before, amount, after;
  };
  // 30 - 50 stops at 0, and INT64_MAX - 1 plus 5 would overflow a signed sum, so it stops at the
  // maximum. The first threshold, granted from 0, is exactly enough for level 2.
  const std::vector<Case> cases = {
      {30, -50, 0},
      {0, steps[0], steps[0]},
      {5, 10, 15},
      {INT64_MAX - 1, 5, INT64_MAX},  // held at the limit
  };
  test::LogCapture log;
  for (const Case& k : cases) {
    live()["forging_exp"] = k.before;
    // Runs past the 3 second save delay, so that a pending save afterwards can only come from this
    // grant.
    rig.advance(10.0);
    EXPECT_EQ(grant_forging_exp(*rig, titles, id, 2, k.amount), k.after) << k.before;
    EXPECT_EQ(titles.seen.back(), k.after);
    EXPECT_TRUE(rig->pending());
  }
  EXPECT_TRUE(log.contains("grant_forging_exp: id=2 -50 -> 0 (forging level 1)", "ks2.accounts"));
  EXPECT_TRUE(log.contains("grant_forging_exp: id=2 +" + std::to_string(steps[0]) + " -> " +
                               std::to_string(steps[0]) + " (forging level 2)",
                           "ks2.accounts"));
  rig.advance(10.0);
  const std::size_t syncs = titles.seen.size();
  // An id the account lacks causes neither a save nor a sync.
  EXPECT_FALSE(grant_forging_exp(*rig, titles, id, 9, 10));
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(titles.seen.size(), syncs);
}

TEST_F(ForgingExp, Readers) {
  EXPECT_EQ(forging_type_of(nullptr), "");
  // The type may be stored as an explicit null, which reads the same as no character.
  Json c = Json{{"forging_type", nullptr}, {"forging_exp", 0}};
  EXPECT_EQ(forging_type_of(&c), "");
  c["forging_type"] = "armor";
  EXPECT_EQ(forging_type_of(&c), "armor");
  EXPECT_EQ(forging_level_of(nullptr), rules::forging::level_for_exp(0));
  c["forging_exp"] = INT64_MAX;
  EXPECT_EQ(forging_level_of(&c), rules::forging::MAX_LEVEL);
}

}  // namespace
}  // namespace ks2::server::accounts
