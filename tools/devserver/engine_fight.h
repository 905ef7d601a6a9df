// The development world's side of the battle engine's fights: the engine's item checks of
// the scripted fight the guard plays (fight.h), and that script as the server's fight
// registry holds it (`staged_show`), which pays its end with the engine's settlement. The field's wild packs
// are the request layer's movement row's (server/world/wild.h), fought in the server's registry of fights
// (server/world/fights.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "server/combat/battle.h"
#include "server/combat/encounters.h"
#include "server/world/fights.h"
#include "tools/devserver/core.h"
#include "tools/devserver/fight.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The character a fight or a walk belongs to: its login identity and its id, as the
// connection holds them.
struct FightSeat {
  std::string identity_hex;
  std::int64_t char_id = 0;
};

using server::world::AWAY_ROUNDS;
using server::world::fight_out_away;
using server::world::FightTerms;
using server::world::SETTLE_TRIES;
using server::world::StoreServices;

// The engine's side of a restorative the scripted fight plays, over the stored bag: the
// character as stored (its battle pet out) against the pack the world's authored fight
// `fight` rolls, the order filed as the client filed it. `scripted_item_ok`: the engine's
// order checks let it be filed (every item row names a restorative the stored bag holds
// enough of). `use_scripted_item`: the engine's item turn of row `row` (ROW_PLAYER,
// ROW_PET) on the target the order names, standing at `hp`, takes one out of the stored
// bag: what it gave back, the HP after it and the bag's snapshot body; nothing (logged)
// when the engine refused the order or used nothing. On the loop's thread or off it.
bool scripted_item_ok(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                      const server::combat::Order& order);
std::optional<ItemUsed> use_scripted_item(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                          std::uint32_t row, const server::combat::Order& order,
                                          std::int32_t hp);

// The guard's show of every blow (fight.h's script, staged to show every blow) as the fight
// registry holds it for the character `seat`: its potions the engine's item use on the
// stored bag against GUARD_PACK, its pets the stored ones; its end the registry's
// settlement. Its waits `wait` long from `now`. On the loop's thread; null when the
// character is not stored.
std::unique_ptr<server::world::ScriptedFight> staged_show(ServerCore& core, const FightSeat& seat,
                                                          Clock::time_point now, Clock::duration wait);

}  // namespace ks2::devserver
