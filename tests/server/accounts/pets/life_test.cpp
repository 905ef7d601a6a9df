/*
 * Takes pets through what happens to them over time: experience, life span, intimacy, loyalty,
 * deaths and the repair of old records. The tests write a figure into the stored pet, call one
 * server function and read back the answer, the page, the log and whether a save is pending. Old
 * records kept intimacy in the loyalty field; several functions here split the two before doing
 * their own work. Figures at the ends of the 64-bit range check that sums are held at a limit and
 * do not wrap.
 */
#include <gtest/gtest.h>

#include "rules/common/rng.h"
#include "rules/pets/stats.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using rules::rng::Scripted;
using PetLife = test_fixture::PetRig;
namespace pr = rules::pets;

TEST_F(PetLife, ExperienceClimbsToTheCeiling) {
  give_pets({plain(1)});
  test::LogCapture log;
  // Just enough for two levels plus 7, so the pet ends at level 3 with 7 left. Each level adds 4
  // points, 4 + 8 in all, and the health is refilled to 300 + 10 * 3 = 330.
  const std::int64_t two = pr::exp_to_next(1, 0) + pr::exp_to_next(2, 0);
  std::optional<ExpGain> g = grant_pet_exp(*rig, id, 2, 1, two + 7);
  EXPECT_EQ(g->levels, 2);
  EXPECT_EQ(g->record["level"], 3);
  EXPECT_EQ(g->record["unspent_points"], 4 + 8);
  EXPECT_EQ(g->record["exp"], 7);
  EXPECT_EQ(g->record["hp"], 330);  // refilled
  EXPECT_TRUE(log.contains("grant_pet_exp: char=2 pet=1 gained 2 level(s) -> 3", "ks2.accounts"));
  // Enough experience for three levels meets the ceiling of 100 for a pet never reborn: one level
  // is gained, and the cost of the other two stays in exp.
  pet(0)["level"] = 99;
  pet(0)["exp"] = 0;
  const std::int64_t three = pr::exp_to_next(99, 0) + pr::exp_to_next(100, 0) + pr::exp_to_next(101, 0);
  g = grant_pet_exp(*rig, id, 2, 1, three);
  EXPECT_EQ(g->levels, 1);
  EXPECT_EQ(g->record["level"], 100);
  EXPECT_EQ(g->record["exp"], three - pr::exp_to_next(99, 0));  // the rest banked
  // A negative grant counts as nothing and takes none of the banked experience away.
  g = grant_pet_exp(*rig, id, 2, 1, -50);
  EXPECT_EQ(g->levels, 0);
  EXPECT_EQ(g->record["exp"], three - pr::exp_to_next(99, 0));
  g = grant_pet_exp(*rig, id, 2, 1, INT64_MAX);  // held at the limit, never wrapped
  EXPECT_EQ(g->record["exp"], INT64_MAX);
  // The ceiling is 100 plus 20 for each rebirth, with the count held between 0 and 3: 5 reads as 3
  // and gives 160, and -2 reads as 0 and gives 100.
  for (auto [reborn, ceiling] :
       std::vector<std::pair<int, int>>{{0, 100}, {1, 120}, {3, 160}, {5, 160}, {-2, 100}}) {
    Json p = plain(1);
    p["reborn"] = reborn;
    EXPECT_EQ(pet_level_ceiling(*rig, live(), p), ceiling) << reborn;
  }
}

TEST_F(PetLife, LifeSpanRetiresTheBattlePet) {
  Json one = plain(1);
  one["lifespan"] = 1;
  Json other_one = plain(2);
  other_one["lifespan"] = 1;
  Json none = plain(3);
  none["lifespan"] = 0;
  give_pets({one, other_one, none});
  // The same pet holds both places. Running out of life empties Battle only, because a retired pet
  // may still follow.
  live()["active_pet"] = 1;
  live()["follow_pet"] = 1;
  test::LogCapture log;
  EXPECT_EQ((*spend_pet_lifespan(*rig, id, 2, 1))["lifespan"], 0);
  EXPECT_EQ(live()["active_pet"], nullptr);
  EXPECT_EQ(live()["follow_pet"], 1);
  EXPECT_TRUE(log.contains("spend_pet_lifespan: char=2 pet 'Pup' retired", "ks2.accounts"));
  // Cleared so that the first pet's line cannot satisfy the check below. Pet 2 also reaches 0, but
  // it is not in Battle, so no retirement is logged for it.
  log.clear();
  EXPECT_EQ((*spend_pet_lifespan(*rig, id, 2, 2))["lifespan"], 0);
  // A negative amount must not hand life back.
  EXPECT_EQ((*spend_pet_lifespan(*rig, id, 2, 3, -5))["lifespan"], 0);
  EXPECT_FALSE(log.contains("retired"));
  pet(2)["lifespan"] = INT64_MIN;  // a damaged figure neither wraps nor stays negative
  EXPECT_EQ((*spend_pet_lifespan(*rig, id, 2, 3, INT64_MAX))["lifespan"], 0);
  EXPECT_FALSE(spend_pet_lifespan(*rig, id, 2, 9));
}

TEST_F(PetLife, IntimacyOnlyRises) {
  struct Case {
    std::optional<std::int64_t> intimacy;  // nothing: an old record with loyalty 340
    std::optional<std::int64_t> amount;
    std::int64_t want, loyalty;
  };
  // The cap is 25,000: 24,998 + 5 stops there, and INT64_MAX reaches it without wrapping. No
  // amount at all means fill to the cap. A negative amount changes nothing, and 30,000, already
  // past the cap, is not pulled down. The old record is split first, so 340 becomes the intimacy,
  // 5 is added to it, and loyalty starts again at 100.
  const std::vector<Case> cases = {
      {24998, 5, 25000, 100}, {100, -20, 100, 100},        {100, std::nullopt, 25000, 100},
      {30000, 5, 30000, 100}, {std::nullopt, 5, 345, 100}, {100, INT64_MAX, 25000, 100},
  };
  for (const Case& k : cases) {
    Json p = plain(1);
    if (k.intimacy) {
      p["intimacy"] = *k.intimacy;
    } else {
      p.erase("intimacy");
      p["loyalty"] = 340;
    }
    give_pets({p});
    const Json r = *grant_pet_intimacy(*rig, id, 2, 1, k.amount);
    EXPECT_EQ(r["intimacy"], k.want);
    EXPECT_EQ(r["loyalty"], k.loyalty);
  }
}

TEST_F(PetLife, NormaliseOnlyWhatIsOld) {
  Json old = plain(1, "Thunderclap D");  // cut at the old 13-character limit
  old["species"] = 2;
  old.erase("intimacy");
  old["loyalty"] = 60;
  give_pets({plain(2), old});
  test::LogCapture log;
  // One old pet gives 2, because repairs are counted and not pets: one split, no growth re-mapped
  // and one name restored, as the log line says.
  EXPECT_EQ(normalise_pets(*rig, id, 2), 2);
  EXPECT_EQ(pet(1)["intimacy"], 60);
  EXPECT_EQ(pet(1)["loyalty"], 100);
  EXPECT_EQ(pet(1)["name"], "Thunderclap Dra");
  EXPECT_TRUE(
      log.contains("split loyalty / intimacy on 1 pet(s), re-mapped growth on 0, restored the name of 1"));
  // A repaired page must not be repaired again: 60 has moved to intimacy, and a second split would
  // overwrite it with the new loyalty of 100.
  settle();
  EXPECT_EQ(normalise_pets(*rig, id, 2), 0);
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(normalise_pets(*rig, id, 9), 0);
}

TEST_F(PetLife, Deaths) {
  struct Case {
    std::int64_t loyalty, span, deaths;
    bool battle, stand_down;
    std::int64_t want_loyalty, want_span;
    bool stood_down;
  };
  // A death costs 20 loyalty and 100 life span, both stopping at 0. Three deaths take 50 to 0 and
  // 1,000 to 700; two take 100 to 60 and 150 to 0. The flag stands down only a pet that is in
  // Battle.
  const std::vector<Case> cases = {
      {50, 1000, 3, false, true, 0, 700, false},
      {100, 150, 2, true, false, 60, 0, true},  // retired: stands down even without the flag
      {100, 1000, 1, false, true, 80, 900, false},
      {100, 1000, 1, true, true, 80, 900, true},
      {100, 1000, INT64_MAX, true, false, 0, 0, true},
  };
  for (const Case& k : cases) {
    Json p = plain(1);
    p["loyalty"] = k.loyalty;
    p["lifespan"] = k.span;
    give_pets({p, plain(2)});
    // When the dying pet is not in Battle, pet 2 is, and it has to keep that place even with the
    // flag set.
    live()["active_pet"] = k.battle ? 1 : 2;
    test::LogCapture log;
    const Json r = *pet_died(*rig, id, 2, 1, k.deaths, k.stand_down);
    EXPECT_EQ(r["loyalty"], k.want_loyalty) << k.deaths;
    EXPECT_EQ(r["lifespan"], k.want_span) << k.deaths;
    EXPECT_EQ(live()["active_pet"], k.stood_down ? Json() : Json(k.battle ? 1 : 2)) << k.deaths;
    EXPECT_EQ(log.contains("; stood down from Battle"), k.stood_down);
  }
  // No deaths, or fewer than none, must neither change the record nor ask for a save.
  for (std::int64_t none : {0, -1}) {
    give_pets({plain(1)});
    settle();
    const Json before = pet(0);
    EXPECT_EQ(*pet_died(*rig, id, 2, 1, none), before);
    EXPECT_FALSE(rig->pending());
  }
  // The split comes before the loss: 340 moves to intimacy, loyalty becomes 100, and the one
  // default death leaves 80. Taking the loss first would leave 320 as the intimacy.
  Json old = plain(1);
  old.erase("intimacy");
  old["loyalty"] = 340;
  give_pets({old});
  const Json r = *pet_died(*rig, id, 2, 1);
  EXPECT_EQ(r["intimacy"], 340);
  EXPECT_EQ(r["loyalty"], 80);
  EXPECT_FALSE(pet_died(*rig, id, 2, 9));
}

TEST_F(PetLife, LoyaltyStone) {
  Json low = plain(1);
  low["loyalty"] = 40;
  // This 30 is an old intimacy figure and not a low loyalty. Once split, the pet is fully loyal,
  // so the stone is refused.
  Json old = plain(2);
  old.erase("intimacy");
  old["loyalty"] = 30;
  Json nameless = plain(3);
  nameless.erase("name");
  give_pets({low, old, nameless, plain(4)});
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 2, 1).refusal, std::nullopt);
  EXPECT_EQ(pet(0)["loyalty"], 100);
  // Clears the save owed for the first pet, so the pending check below speaks for the refusals
  // alone.
  settle();
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 2, 2).refusal, "Pup is fully loyal already.");
  EXPECT_EQ(pet(1)["intimacy"], 30);  // the split stays in memory
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 2, 3).refusal, "Your pet is fully loyal already.");
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 2, 4).refusal, "Pup is fully loyal already.");
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 2, 9).refusal, "Set a pet to Battle first.");
  EXPECT_EQ(restore_pet_loyalty(*rig, id, 9, 1).refusal, "No pet.");
}

TEST_F(PetLife, PhoenixStones) {
  struct Case {
    std::int64_t span;
    std::string kind;
    std::vector<Scripted::Value> script;
    std::optional<std::string> refusal;
    std::int64_t want;
    std::vector<std::string> draws;
  };
  // A phoenix stone adds 3,000 plus a draw of 0 to 2,000, capped at 13,000: 1,000 + 3,000 + 1,000
  // = 5,000, while 9,999 + 5,000 is cut to 13,000. The super stone sets 12,000 plus a draw of 0 to
  // 1,000, which can lower a span of 13,000.
  const std::vector<Case> cases = {
      {9999, "phoenix", {std::uint64_t{0}}, std::nullopt, 12999, {"below(2001)"}},
      {9999, "phoenix", {std::uint64_t{2000}}, std::nullopt, 13000, {"below(2001)"}},  // at most 13,000
      {1000, "phoenix", {std::uint64_t{1000}}, std::nullopt, 5000, {"below(2001)"}},
      {10000, "phoenix", {}, "Pup's life span is 10,000 already; the stone would be wasted.", 10000, {}},
      {13000, "super", {std::uint64_t{0}}, std::nullopt, 12000, {"below(1001)"}},
      {500, "apple", {}, "That does nothing for a pet.", 500, {}},
  };
  for (const Case& k : cases) {
    Json p = plain(1);
    p["lifespan"] = k.span;
    give_pets({p});
    Scripted rng(k.script);
    const SpanAnswer a = grant_pet_lifespan(*rig, id, 2, 1, k.kind, &rng);
    EXPECT_EQ(a.refusal, k.refusal) << k.kind << k.span;
    EXPECT_EQ(a.span, k.want) << k.kind << k.span;
    EXPECT_EQ(pet(0)["lifespan"], k.want);
    // The refused rows expect no draws, so a stone that does nothing does not use up random
    // numbers either.
    EXPECT_EQ(rng.calls(), k.draws);
  }
  EXPECT_EQ(grant_pet_lifespan(*rig, id, 2, 9, "phoenix").refusal, "Set a pet to Battle first.");
  // Without a character there is no pet to read a span from, and the answer's span stays 0.
  EXPECT_EQ(grant_pet_lifespan(*rig, id, 9, 1, "phoenix").span, 0);
}

}  // namespace
}  // namespace ks2::server::accounts
