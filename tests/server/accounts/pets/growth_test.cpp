/*
 * Feeds pets growth items, tops up their unspent points and puts them through rebirth, then reads
 * the stored records back. The tests lay hand-built pets on character 2's page, call the server
 * function, and compare both its answer and what the page holds afterwards. Refusals are checked
 * as closely as successes: a refused growth item or rebirth still hands back the pet, with its
 * figures as they were.
 */
#include <gtest/gtest.h>

#include "rules/pets/pets.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using PetGrowth = test_fixture::PetRig;
namespace pr = rules::pets;

TEST_F(PetGrowth, DidoriDazAndDragonBones) {
  Json eye = plain(1);
  eye["growth"] = 1.25;
  Json bone = plain(2);
  bone["growth"] = 1.2;
  // A stored growth of 0 is not built on. The bone's 0.01 goes on top of 1.1, so the last step
  // expects 1.11 and not 0.01.
  Json bare = plain(3);
  bare["growth"] = 0;
  give_pets({eye, bone, bare});
  struct Step {
    std::int64_t uid;
    std::string kind;
    std::optional<std::string> refusal;
    double growth;
  };
  // The steps run in order on the same three pets, so the limits build up. One eye adds 0.10 and
  // the second is refused; a bone adds 0.01, four of them take 1.20 to 1.24, and the fifth is
  // refused.
  const std::vector<Step> steps = {
      {1, "eye", std::nullopt, 1.35},
      {1, "eye", "Pup has taken every Didori Daz it can.", 1.35},
      {2, "bone", std::nullopt, 1.21},
      {2, "bone", std::nullopt, 1.22},
      {2, "bone", std::nullopt, 1.23},
      {2, "bone", std::nullopt, 1.24},
      {2, "bone", "Pup has taken every Dragon Bone it can.", 1.24},
      {2, "tail", "That does nothing for a pet.", 1.24},
      {3, "bone", std::nullopt, 1.11},  // the species' lowest, 1.1, is the base
  };
  for (const Step& k : steps) {
    const PetAnswer a = grant_pet_growth(*rig, id, 2, k.uid, k.kind);
    EXPECT_EQ(a.refusal, k.refusal) << k.kind;
    EXPECT_DOUBLE_EQ((*a.pet)["growth"].get<double>(), k.growth) << k.kind;
  }
  // The tally by kind counts only what was taken: the refused second eye, the fifth bone and the
  // unknown tail leave no trace in it.
  EXPECT_EQ(pet(0)["growth_items"], (Json{{"eye", 1}}));
  EXPECT_EQ(pet(1)["growth_items"], (Json{{"bone", 4}}));
  EXPECT_EQ(grant_pet_growth(*rig, id, 2, 9, "eye").refusal, "Set a pet to Battle first.");
  EXPECT_EQ(grant_pet_growth(*rig, id, 9, 1, "eye").refusal, "No pet.");
}

TEST_F(PetGrowth, ThePointLadderOnlyAdds) {
  // Level 10 is due 4 points a level, 40 in all. With 30 allocated and 2 unspent, 40 - 32 = 8 are
  // credited and the unspent becomes 10.
  Json ten = plain(1);
  ten["level"] = 10;
  ten["allocated"] = Json{{"str", 30}, {"vit", 0}, {"dex", 0}, {"int", 0}};
  ten["unspent_points"] = 2;
  // One rebirth at level 1 is due 200. A missing allocated block counts as nothing spent, so the
  // whole 200 is credited.
  Json reborn = plain(2);
  reborn["reborn"] = 1;
  reborn.erase("allocated");
  reborn["unspent_points"] = 0;
  // This pet is ahead of the 4 points it is due. It keeps its 50 and gets no entry in the answer,
  // hence two credits for three pets.
  Json over = plain(3);
  over["unspent_points"] = 50;
  give_pets({ten, reborn, over});
  test::LogCapture log;
  const std::vector<Credited> c = settle_pet_points(*rig, id, 2);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].points, 8);
  EXPECT_EQ(c[0].pet["unspent_points"], 10);
  EXPECT_EQ(c[1].points, 200);
  EXPECT_EQ(pet(2)["unspent_points"], 50);
  EXPECT_TRUE(log.contains("settle_pet_points: char=2 pet 'Pup' (uid 1, reborn 0, level 10) +8 unspent"));
  // With the first run's save out of the way, a second run must credit nothing and ask for no
  // save.
  settle();
  EXPECT_TRUE(settle_pet_points(*rig, id, 2).empty());
  EXPECT_FALSE(rig->pending());
  EXPECT_TRUE(settle_pet_points(*rig, id, 9).empty());
}

TEST_F(PetGrowth, Rebirth) {
  struct Case {
    const char* what;
    std::int64_t owner_reborn, reputation, level, intimacy, pet_reborn;
    bool admin;
    int reason;
  };
  // The four rows after the first change one figure each from the ready row, so no other gate can
  // explain the reason. An admin passes the owner, reputation, level and intimacy gates, but not
  // the limit of three rebirths.
  const std::vector<Case> cases = {
      {"ready", 1, 60, 100, 25000, 0, false, pr::REBORN_OK},
      {"owner never reborn", 0, 60, 100, 25000, 0, false, pr::REBORN_CHAR_TIER},
      {"49 reputation", 1, 49, 100, 25000, 0, false, pr::REBORN_REPUTATION_SHORT},
      {"level 99", 1, 60, 99, 25000, 0, false, pr::REBORN_LEVEL_SHORT},
      {"24,999 intimacy", 1, 60, 100, 24999, 0, false, pr::REBORN_INTIMACY_SHORT},
      {"reborn three times", 3, 60, 160, 25000, 3, false, pr::REBORN_AT_MAX},
      {"admin, at three", 3, 60, 160, 25000, 3, true, pr::REBORN_AT_MAX},
      {"admin, level 1", 0, 7, 1, 100, 0, true, pr::REBORN_OK},
  };
  for (const Case& k : cases) {
    Json p = plain(1);
    p["level"] = k.level;
    p["intimacy"] = k.intimacy;
    p["reborn"] = k.pet_reborn;
    p["exp"] = 55;
    p["allocated"] = Json{{"str", 100}, {"vit", 0}, {"dex", 0}, {"int", 0}};
    p["lifespan"] = 1500;
    give_pets({p});
    live()["reborn"] = k.owner_reborn;
    live()["reputation"] = k.reputation;
    test::LogCapture log;
    const RebornAnswer a = reborn_pet(*rig, id, 2, 1, k.admin);
    EXPECT_EQ(a.reason, k.reason) << k.what;
    ASSERT_TRUE(a.pet) << k.what;
    if (k.reason != pr::REBORN_OK) {
      EXPECT_EQ(*a.pet, p) << k.what;
      EXPECT_TRUE(log.contains(std::string("refused: ") + std::string(pr::REBORN_REASONS[k.reason])))
          << k.what;
      continue;
    }
    const Json& r = *a.pet;
    EXPECT_EQ(r["reborn"], k.pet_reborn + 1);
    EXPECT_EQ(r["level"], 1);
    EXPECT_EQ(r["exp"], 0);
    EXPECT_EQ(r["allocated"], (Json{{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}}));
    // The 100 points put into str are not added back: the pool is set to 200, not 300.
    EXPECT_EQ(r["unspent_points"], 200);
    EXPECT_DOUBLE_EQ(r["growth"].get<double>(), 1.3);
    EXPECT_EQ(r["hp"], 310);
    EXPECT_EQ(r["lifespan"], 2000);  // the top of the species' range
    // A rebirth costs 50 reputation, so the ready row goes from 60 to 10; an admin pays nothing.
    EXPECT_EQ(live()["reputation"], k.admin ? k.reputation : k.reputation - 50) << k.what;
  }
  Json longer = plain(1);
  longer["level"] = 100;
  longer["intimacy"] = 25000;
  longer["lifespan"] = 9000;
  give_pets({longer});
  live()["reborn"] = 1;
  // Exactly the price, and one more than the refused 49 above.
  live()["reputation"] = 50;
  EXPECT_EQ((*reborn_pet(*rig, id, 2, 1).pet)["lifespan"], 9000);  // never lowered
  EXPECT_EQ(reborn_pet(*rig, id, 2, 9).reason, pr::REBORN_NO_PET);
  EXPECT_FALSE(reborn_pet(*rig, id, 9, 1).pet);
}

}  // namespace
}  // namespace ks2::server::accounts
