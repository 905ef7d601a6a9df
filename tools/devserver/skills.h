// The practice fight's skills: what each skill of the character's table (the one the
// development shop sends) does when the character casts it in a fight: its MP cost, the
// damage it deals the enemy picked, or the HP it gives back to the ally picked.
#pragma once

#include <cstdint>
#include <optional>

namespace ks2::devserver {

struct PracticeCast {
  std::uint32_t skill = 0;
  std::int32_t mp_cost = 0;
  std::int32_t damage = 0;  // on an enemy
  std::int32_t heal = 0;    // on an ally
  bool ally = false;        // picked from the character's side
};

// The cast of skill `id`; nothing for a skill the character does not have.
std::optional<PracticeCast> practice_cast(std::uint32_t id);

}  // namespace ks2::devserver
