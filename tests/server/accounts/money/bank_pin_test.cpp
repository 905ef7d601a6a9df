/*
 * Sets, clears and checks bank PINs on stored characters. The direct setter takes a finished salt
 * and hash, so most tests need no hashing at all. The asynchronous forms hash on a worker pool and
 * hand their result back through the loop, so the test must run the loop until the callback has
 * fired.
 */
#include "server/accounts/money/bank_pin.h"

#include <gtest/gtest.h>

#include "rules/bank.h"
#include "server/accounts/money/vault.h"
#include "server/auth/hasher.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct BankPin : BagRig {
  // No test checks a PIN against this pair, so made-up values will do.
  const Json pin{{"salt", std::string(32, 'a')}, {"hash", std::string(64, 'b')}};
};

TEST_F(BankPin, SetCreatesTheVaultRecordAndStoresACopy) {
  Json mine = pin;
  const auto before = saves();
  ASSERT_TRUE(set_bank_pin(*rig, id, CHAR, mine));
  // Setting a PIN on a character without a vault creates the whole record, with no items and no
  // gold.
  EXPECT_EQ(live()["bank"], (Json{{"items", Json::object()}, {"gold", 0}, {"pin", pin}}));
  EXPECT_EQ(saves() - before, 1u);
  // The caller's object is changed afterwards to show that the record does not share it.
  mine["hash"] = "changed";
  EXPECT_EQ(live()["bank"]["pin"], pin);
  const Json second{{"salt", std::string(32, 'c')}, {"hash", std::string(64, 'd')}};
  ASSERT_TRUE(set_bank_pin(*rig, id, CHAR, second));
  EXPECT_EQ(live()["bank"]["pin"], second);
  EXPECT_FALSE(set_bank_pin(*rig, id, 99, pin));
}

TEST_F(BankPin, ClearByNameFoldedFirstInStoreOrder) {
  create_character(*rig, identity('b'), "Cd", 0, 0);
  const std::string other = identity('b');
  const std::int64_t other_id = rig->characters_for(other)[0]["id"].get<std::int64_t>();
  ASSERT_TRUE(set_bank_pin(*rig, id, CHAR, pin));
  ASSERT_TRUE(set_bank_pin(*rig, other, other_id, pin));
  // Some gold in the vault, to show later that clearing takes the PIN and nothing else.
  _bank(live())["gold"] = 70;
  struct Case {
    const char* name;
    std::string asked;
    std::optional<std::int64_t> cleared;
  };
  const std::vector<Case> cases{
      {"another letter case and blanks around it", "  aB ", CHAR},
      {"the other character", "CD", other_id},
      {"nobody", "Zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = saves();
    const auto got = clear_bank_pin(*rig, c.asked);
    ASSERT_EQ(got.has_value(), c.cleared.has_value());
    if (!got) {
      // A name that matches nobody queues no save.
      EXPECT_EQ(saves(), before);
      continue;
    }
    EXPECT_EQ((*got)["id"], *c.cleared);
    EXPECT_FALSE((*got)["bank"].contains("pin"));
    EXPECT_FALSE(rules::bank::has_pin(*got));
    // A character without a PIN passes the check, here with "0000".
    EXPECT_TRUE(rules::bank::check_pin(*got, "0000"));
    EXPECT_EQ(saves() - before, 1u);
  }
  EXPECT_EQ(live()["bank"]["gold"], 70);
  EXPECT_EQ(live()["bank"]["items"], Json::object());
  // Only the changed roster is marked for the save, and both clears are on disk.
  reopen_with(nullptr);
  EXPECT_FALSE(live()["bank"].contains("pin"));
  EXPECT_FALSE(rig->characters_for(other)[0]["bank"].contains("pin"));
}

// Two stored characters whose names fold alike: only the first in the store's order loses
// its PIN.
TEST_F(BankPin, OnlyTheFirstOfTwoLikeNamesIsCleared) {
  ASSERT_TRUE(set_bank_pin(*rig, id, CHAR, pin));
  // Copied after the PIN is set, so both characters start with one, and the PIN left on the twin
  // shows that the search ended at the first match.
  Json twin = live();
  twin["id"] = 77;
  twin["name"] = "AB";
  rig->accounts()[identity('z')] = Json::array({twin});
  const auto got = clear_bank_pin(*rig, "ab");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["id"], CHAR);
  EXPECT_TRUE(rig->accounts()[identity('z')][0]["bank"].contains("pin"));
}

// The hash runs on a worker; the record is written back on the loop.
TEST_F(BankPin, HashingRunsOnThePoolAndLandsOnTheLoop) {
  auth::HashPool pool(1);
  std::optional<bool> stored;
  set_bank_pin_async(*rig, pool, id, CHAR, "4321", [&](bool ok) {
    EXPECT_TRUE(rig.loop.in_loop());
    stored = ok;
  });
  // Results are delivered only when the loop is run, so this holds however quickly the worker
  // finishes.
  EXPECT_FALSE(stored);
  EXPECT_FALSE(live().contains("bank"));
  while (!stored) rig.loop.wait_posted();
  EXPECT_TRUE(*stored);
  EXPECT_TRUE(rules::bank::has_pin(live()));
  struct Case {
    std::optional<std::string> candidate;
    bool ok;
  };
  // No candidate at all counts as a wrong PIN once one is set.
  for (const Case& c : std::vector<Case>{{"4321", true}, {"1234", false}, {std::nullopt, false}}) {
    std::optional<bool> checked;
    check_bank_pin_async(*rig, pool, id, CHAR, c.candidate, [&](std::optional<bool> ok) { checked = ok; });
    while (!checked) rig.loop.wait_posted();
    EXPECT_EQ(*checked, c.ok);
  }
  std::optional<bool> refused;
  // A PIN with a letter is refused without waiting for a worker: one run of the posted callbacks
  // is enough to deliver the answer.
  set_bank_pin_async(*rig, pool, id, CHAR, "12a", [&](bool ok) { refused = ok; });
  rig.loop.run_posted();
  EXPECT_EQ(refused, false);
}

}  // namespace
}  // namespace ks2::server::accounts
