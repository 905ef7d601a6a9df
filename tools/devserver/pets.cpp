#include "tools/devserver/pets.h"

#include <algorithm>
#include <optional>

#include "rules/skills/row.h"
#include "server/accounts/pets.h"
#include "tools/devserver/core.h"
#include "tools/devserver/shop.h"

namespace ks2::devserver {

using core::Json;

std::vector<Json> dev_pet_records() {
  return {Json{{"uid", DEV_HARE_UID},
               {"species", 1},
               {"name", "Meadow Hare"},
               {"level", 12},
               {"exp", 300},
               {"lifespan", 320},
               {"loyalty", 90},
               {"unspent_points", 6},
               {"growth", 1.1},
               {"allocated", Json{{"vit", 4}, {"dex", 6}}},
               {"intimacy", 400}},
          Json{{"uid", DEV_FOX_UID},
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
               {"intimacy", 800}}};
}

std::vector<DevSkill> stored_pet_skills(ServerCore& core, std::string_view identity_hex, std::int64_t char_id,
                                        std::uint32_t uid) {
  const auto rows = core.call(
      [&] { return server::accounts::pet_skill_rows(core.characters(), identity_hex, char_id, uid); });
  std::vector<DevSkill> out;
  if (!rows) return out;
  for (const rules::skills::SkillRow& row : *rows)
    out.push_back(
        {row.id, row.rank, row.target, row.name, row.level, row.invested, std::max(1u, row.targets)});
  return out;
}

}  // namespace ks2::devserver
