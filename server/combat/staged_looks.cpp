// The looks the staged fight's first round puts on its fighters, one of each kind the
// client draws: looping status art, a grey, desaturated figure and a colour flash. They
// are one cast of the character's (one source, one skill), which the client plays as one
// beat.
#include "server/combat/staged.h"

namespace ks2::server::combat::staged {

namespace {

constexpr std::int32_t HARE_HP = PET_HP;

}  // namespace

std::vector<RoundEvent> StagedFight::looks_script(const std::vector<RoundEvent>& events) const {
  std::int32_t hare_hp = HARE_HP;
  for (const RoundEvent& e : events) {
    if (e.tgt == HARE_ID) hare_hp = e.tgt_hp;
  }
  const auto look = [](std::uint32_t src, std::uint32_t tgt, std::int32_t hp, std::uint16_t status) {
    return RoundEvent{src, tgt, CMD_SKILL, 0, FLAG_STATUS_ON, hp, status, LOOK_ROUNDS};
  };
  std::vector<RoundEvent> out;
  if (dummy_hp_ > 0) out.push_back(look(me_.id, DUMMY_ID, dummy_hp_, LOOK_ART));
  if (goblin_hp_ > 0) {
    out.push_back(look(me_.id, GOBLIN_ID, goblin_hp_, LOOK_GREY));
  }
  if (hare_hp > 0) out.push_back(look(me_.id, HARE_ID, hare_hp, LOOK_FLASH));
  return out;
}

}  // namespace ks2::server::combat::staged
