// The 32-byte round event, little-endian: src, tgt, cmd, damage, flags, the target's
// health as the record is written, skill id, status id, status rounds.
#include <algorithm>

#include "rules/fight_wire.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {

EventRecord Battle::_event(const Unit& src, const Unit& tgt, std::uint32_t cmd, std::int32_t damage,
                           std::uint32_t flags, std::uint32_t skill_id, std::int64_t status_id,
                           std::int64_t status_rounds) {
  return rules::fight::event_record(
      {.src = src.id,
       .tgt = tgt.id,
       .cmd = cmd,
       .damage = damage,
       .flags = flags,
       .tgt_hp = tgt.hp,
       .skill = skill_id,
       .status = static_cast<std::uint16_t>(std::clamp<std::int64_t>(status_id, 0, 0xFFFF)),
       .status_rounds = static_cast<std::uint16_t>(std::clamp<std::int64_t>(status_rounds, 0, 0xFFFF))});
}

}  // namespace ks2::server::combat
