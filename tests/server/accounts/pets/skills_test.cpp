// A pet's skill table body: the header the pet skill window reads and one row per skill
// the pet casts; a catalog entry that cannot be written as a row is left out rather than
// spoiling the table.
#include "rules/skills/skills.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/skills/row.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using Pets = test_fixture::PetRig;

struct PetSkillBody : Pets {
  ks2::test::ScopedEnv skills_path{"KS2_SKILLS_PATH", std::nullopt};
  void SetUp() override {
    Pets::SetUp();
    // The Imp lists a skill whose entry has no name between two that write.
    data.write("pets.json", R"({"pets": [{"id": 1, "name": "Imp", "skills": [31, 32, 33, 34]}]})");
    data.write("skills.json", R"({"skills": [{"id": 31, "name": "Bite", "rank": 1},
      {"id": 32, "rank": 2}, {"id": 33, "name": "Gust", "rank": 3}, {"id": 34, "name": "Storm", "rank": 4}]})");
    rules::pets::reset_cache();
    rules::skills::testing::reset();
  }
  void TearDown() override {
    Pets::TearDown();
    rules::skills::testing::reset();
  }
};

TEST_F(PetSkillBody, AnEntryThatWritesNoRowIsLeftOutAndTheRestTold) {
  Json pet = plain(5);
  pet["level"] = 140;
  pet["reborn"] = 2;
  const core::Bytes body = pet_skill_body(pet);
  ASSERT_GE(body.size(), 20u);
  const auto word = [&](std::size_t i) { return core::load_u32(body.data() + 4 * i); };
  EXPECT_EQ(word(0), 5u);
  EXPECT_EQ(word(1), 9u) << "level 140 at the ceiling of two rebirths";
  EXPECT_EQ(word(2), 9u);
  EXPECT_EQ(word(3), 2u);
  ASSERT_EQ(word(4), 3u);
  ASSERT_EQ(body.size(), 20u + 3 * rules::skills::ROW_SIZE);
  const auto rows = rules::skills::unpack_rows(body, 20, 3);
  EXPECT_EQ(rows[0].name, "Bite");
  EXPECT_EQ(rows[1].name, "Gust");
  EXPECT_EQ(rows[2].name, "Storm");
}

// The table of a stored pet by uid, 0 naming the battle pet; none for a pet not owned.
TEST_F(PetSkillBody, TheTableIsOfAnOwnedPetOnly) {
  give_pets({plain(1), plain(2)});
  live()["active_pet"] = 2;
  const auto battle = pet_skill_table(*rig, id, 2, 0);
  ASSERT_TRUE(battle);
  EXPECT_EQ(core::load_u32(battle->data()), 2u);
  EXPECT_TRUE(pet_skill_table(*rig, id, 2, 1));
  EXPECT_FALSE(pet_skill_table(*rig, id, 2, 3));
  EXPECT_FALSE(pet_skill_table(*rig, other, 3, 1)) << "another character's pet";
}

}  // namespace
}  // namespace ks2::server::accounts
