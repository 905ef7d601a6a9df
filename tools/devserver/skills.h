// The practice fight's skills: what each skill of a fighter's table (the character's the
// development shop sends, a pet's the development pets send) does when it is cast in a
// fight: its MP cost (the table's), the damage it deals the enemy picked and the others it
// reaches, or the HP it gives back to the ally picked.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/devserver/shop.h"

namespace ks2::devserver {

struct PracticeCast {
  std::uint32_t skill = 0;
  std::int32_t mp_cost = 0;
  std::int32_t damage = 0;  // on each enemy reached
  std::int32_t heal = 0;    // on an ally
  bool ally = false;        // picked from the caster's side
  std::uint32_t targets = 1;
};

// The cast of skill `id` out of the table `known`; nothing for a skill it does not hold.
std::optional<PracticeCast> practice_cast(std::uint32_t id, const std::vector<DevSkill>& known);

}  // namespace ks2::devserver
