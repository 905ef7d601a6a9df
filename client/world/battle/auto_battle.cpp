/*
 * Holds the battle bar's rows and the last orders as plain values that outlive a fight. Both ways
 * in filter the command first, then keep only the details that command uses. Arming also records
 * its rows as the last orders, and a full reset builds on the plain switch-off.
 */
#include "client/world/battle/auto_battle.h"

#include "client/world/battle/codes.h"

namespace ks2::client::world::battle {

namespace {

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

// The part of a row a command keeps: the skill under a cast, the item type under an item,
// the memo under an item or a defend.
struct Kept {
  std::int64_t skill = 0;
  std::int64_t item = 0;
  std::string memo;
};
// An empty command equals no code, so it keeps nothing.
Kept kept(AutoBattle::Cmd cmd, std::int64_t skill, std::int64_t item, const std::string& memo) {
  Kept k;
  if (cmd == code(CMD_SKILL)) k.skill = skill;
  if (cmd == code(CMD_ITEM)) k.item = item;
  if (cmd == code(CMD_ITEM) || cmd == code(CMD_DEFEND)) k.memo = memo;
  return k;
}

AutoBattle::Cmd no_pet_swap(AutoBattle::Cmd cmd) {
  if (cmd == code(CMD_RECALL) || cmd == code(CMD_CHANGE)) return code(CMD_ATTACK);
  return cmd;
}

}  // namespace

// Escape is replaced here but not in no_pet_swap, so a row armed with escape holds escape while
// its last order becomes the attack.
AutoBattle::Cmd AutoBattle::_standing(Cmd cmd) {
  if (cmd == code(CMD_RECALL) || cmd == code(CMD_CHANGE) || cmd == code(CMD_FLEE)) return code(CMD_ATTACK);
  return cmd;
}

void AutoBattle::remember(Cmd c, Cmd pc, std::int64_t s, std::int64_t ps, std::int64_t i,
                          const std::string& on_, std::int64_t pi, const std::string& pon) {
  if (c) {
    last_cmd = _standing(c);
    // Given the replaced command, so a change turned into the attack carries no leftovers.
    const Kept k = kept(last_cmd, s, i, on_);
    last_skill = k.skill;
    last_item = k.item;
    last_item_on = k.memo;
  }
  if (pc && *pc != 0) {
    last_pet_cmd = _standing(pc);
    const Kept k = kept(last_pet_cmd, ps, pi, pon);
    last_pet_skill = k.skill;
    last_pet_item = k.item;
    last_pet_item_on = k.memo;
  }
}

void AutoBattle::arm(Cmd c, Cmd pc, std::int64_t s, std::int64_t ps, std::int64_t i, const std::string& on_,
                     std::int64_t pi, const std::string& pon) {
  c = no_pet_swap(c);
  pc = no_pet_swap(pc);
  cmd = c;
  pet_cmd = pc;
  remember(c, pc, s, ps, i, on_, pi, pon);
  const Kept k = kept(c, s, i, on_);
  skill = k.skill;
  item = k.item;
  item_on = k.memo;
  const Kept pk = kept(pc, ps, pi, pon);
  pet_skill = pk.skill;
  pet_item = pk.item;
  pet_item_on = pk.memo;
  // Without a character command this stays false, though the pet's fields above were still
  // written.
  on = cmd.has_value();
}

void AutoBattle::reset() {
  clear();
  last_cmd.reset();
  last_pet_cmd.reset();
  last_skill = last_pet_skill = 0;
  last_item = last_pet_item = 0;
  last_item_on.clear();
  last_pet_item_on.clear();
}

}  // namespace ks2::client::world::battle
