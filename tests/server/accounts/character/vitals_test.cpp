/*
 * Checks how health and mana are set, healed and restored for a character and its pet. The
 * arithmetic is tested on loose records through apply_restore and restore_bars, and the store
 * calls are tested on the saved character. The common rule is that a bar ends between 0 and its
 * maximum. SetUp stores mana above its maximum on purpose, to show which calls bring it down.
 */
#include "server/accounts/character/vitals.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// A level-10 character (health 1200, mana 600) with one pet (level 1: 310 and 101).
struct Vitals : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override {
    create_character(*rig, id, "Ab", 0, 0);
    Json& c = rig->accounts()[id][0];
    c["level"] = 10;
    c["hp"] = 900;
    c["mp"] = 700;  // above its maximum
    c["pets"] = Json::array({Json{{"uid", 1}, {"name", "Pup"}, {"level", 1}}});
  }
  // Returns a copy, so changes a test makes to it do not reach the store.
  Json stored() { return rig->characters_for(id)[0]; }
};

TEST_F(Vitals, SetVitalsClampsWhatIsGivenOnly) {
  EXPECT_EQ((*set_vitals(*rig, id, 2, 5000))["hp"], 1200);
  EXPECT_EQ(stored()["mp"], 700);  // not given: as stored
  EXPECT_EQ((*set_vitals(*rig, id, 2, -3, 50))["hp"], 0);
  EXPECT_EQ(stored()["mp"], 50);
  EXPECT_FALSE(set_vitals(*rig, id, 9, 1));
}

TEST_F(Vitals, HealCountsTheWornSet) {
  // The worn armor adds 100 to the health maximum of 1200. Mana, stored as 700, comes down to 600.
  rig->accounts()[id][0]["equipment"] = Json{{"armor", 5}};
  const Json c = *heal_character(*rig, id, 2);
  EXPECT_EQ(c["hp"], 1300);
  EXPECT_EQ(c["mp"], 600);
}

// Percentages are of the maximum, and the answer is what really landed: 50 + 10% of 1200 = 170,
// while 50 + 25% = 350 is cut to the 300 that were missing. Negative amounts give nothing, numeric
// text counts, and fractions are dropped. Health of -4 is first raised to 0, so 1.9 ends at 1.
TEST_F(Vitals, RestoreArithmetic) {
  struct Case {
    const char* block;
    std::int64_t hp_before;
    Landed landed;
    std::int64_t hp_after;
  };
  // Health 900 of 1200 (1000 of 1000 would read the same way); mana is clamped each time.
  const std::vector<Case> cases = {
      {R"({"hp":50,"hp_pct":10})", 900, {170, 0}, 1070},
      {R"({"hp":50,"hp_pct":25})", 900, {300, 0}, 1200},
      {R"({"hp":-50})", 900, {0, 0}, 900},
      {R"({})", 900, {0, 0}, 900},
      {R"({"hp":"12","mp_pct":0,"hp_pct":false})", 900, {12, 0}, 912},
      {R"({"hp":1.9})", -4, {1, 0}, 1},
  };
  for (const Case& k : cases) {
    Json c = stored();
    c["hp"] = k.hp_before;
    c["mp"] = 700;
    EXPECT_EQ(apply_restore(rig->services(), c, Json::parse(k.block)), k.landed) << k.block;
    EXPECT_EQ(c["hp"], k.hp_after) << k.block;
    EXPECT_EQ(c["mp"], 600) << k.block;
  }
  Json worked = Json{{"hp", 900}};
  EXPECT_EQ(restore_bars(worked, {1000, 0}, Json{{"hp", 50}, {"hp_pct", 10}}), (Landed{100, 0}));
  EXPECT_EQ(worked["hp"], 1000);
  Json mana = Json{{"mp", 0}};
  // 15% of 1234 is 185.1, which is cut to 185.
  EXPECT_EQ(restore_bars(mana, {1000, 1234}, Json{{"mp_pct", 15}}).mp, 185);
  Json bad = stored();
  EXPECT_THROW(apply_restore(rig->services(), bad, Json{{"hp", "lots"}}), core::ValueError);
}

TEST_F(Vitals, RestoreThroughTheStore) {
  EXPECT_EQ((*restore_character(*rig, id, 2, Json{{"hp", 100}}))["hp"], 1000);
  const std::optional<Json> pet = restore_pet(*rig, id, 2, 1, Json::object());
  ASSERT_TRUE(pet);
  EXPECT_EQ((*pet)["hp"], 310);  // a missing bar becomes full, landing 0
  EXPECT_EQ((*pet)["mp"], 101);
  // Lets the save of the first pet restore finish, so that pending() below speaks only for the
  // missing pet.
  rig.advance(3.0);
  EXPECT_FALSE(restore_pet(*rig, id, 2, 7, Json{{"hp", 1}}));
  EXPECT_FALSE(rig->pending());  // a missing pet saves nothing
}

}  // namespace
}  // namespace ks2::server::accounts
