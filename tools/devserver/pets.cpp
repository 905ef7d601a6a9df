#include "tools/devserver/pets.h"

#include "rules/pets/pets.h"
#include "rules/skills/row.h"
#include "tools/devserver/shop.h"

namespace ks2::devserver {

using core::Json;

std::vector<Json> dev_pet_records() {
  // Stamped as records of today's shape, so that the store's back-fill of old records
  // leaves them as they are.
  const auto stamped = [](Json pet) {
    pet["growth_remap"] = std::string(rules::pets::GROWTH_REMAP_TAG);
    pet["reborn"] = 0;
    return pet;
  };
  return {stamped(Json{{"uid", DEV_HARE_UID},
                       {"species", 1},
                       {"name", "Meadow Hare"},
                       {"level", 12},
                       {"exp", 300},
                       {"lifespan", 320},
                       {"loyalty", 90},
                       {"unspent_points", 6},
                       {"growth", 1.1},
                       {"allocated", Json{{"vit", 4}, {"dex", 6}}},
                       {"intimacy", 400}}),
          stamped(Json{{"uid", DEV_FOX_UID},
                       {"species", 2},
                       {"name", "Ember Fox"},
                       {"level", 20},
                       {"exp", 1500},
                       {"lifespan", 280},
                       {"loyalty", 75},
                       {"unspent_points", 10},
                       {"growth", 1.25},
                       {"allocated", Json{{"str", 12}}},
                       {"eyes", 1},
                       {"bones", 2},
                       {"intimacy", 800}})};
}

std::vector<DevSkill> dev_pet_skills(std::uint32_t uid) {
  std::vector<DevSkill> rows{{1, 1, rules::skills::SIDE_CODE_ENEMY, "Spark", DEV_PET_SKILL_LEVEL, 0}};
  if (uid == DEV_FOX_UID) {
    rows.push_back({3, 2, rules::skills::SIDE_CODE_SELF, "Ward", DEV_PET_SKILL_LEVEL, 0});
  } else {
    rows.push_back({2, 1, rules::skills::SIDE_CODE_ALLY, "Mend", DEV_PET_SKILL_LEVEL, 0});
  }
  return rows;
}

}  // namespace ks2::devserver
