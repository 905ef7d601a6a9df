// The development world's side of the battle engine's fights: the engine's settlement and
// item checks of the scripted fight the guard plays (fight.h). The field's wild packs are
// the request layer's movement row's (server/world/wild.h), fought in the server's registry
// of fights (server/world/fights.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// How long a scripted fight's settlement waits for its save.
inline constexpr std::chrono::seconds SETTLE_WAIT{5};

// The engine's settlement of a fight the engine did not play (the guard's scripted one):
// the character as stored, with its battle pet, against the pack the world's authored
// fight `fight` rolls at the character's level, settled with `end_mode` as a non-wild
// fight the engine had brought to that end (server::world::settle_unplayed); `left`, when
// handed, the HP and MP the last round showed, which the store then keeps. Its experience
// goes by the engine's own curve and level cap, with no level of a script's. The FightEnd
// body once the save holds; nothing (logged) when the character is not stored, the
// settlement fails or its save does not come within `wait`. `seconds`: how long it was
// fought, which a win counts on a timed guild run. Called off the loop's thread.
std::optional<core::Bytes> settle_scripted(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                           std::uint32_t end_mode, Clock::duration wait,
                                           std::optional<server::world::Left> left = std::nullopt,
                                           std::optional<double> seconds = std::nullopt);

// The engine's side of a restorative the scripted fight plays, over the stored bag: the
// character as stored (its battle pet out) against the pack the world's authored fight
// `fight` rolls, the order filed as the client filed it. `scripted_item_ok`: the engine's
// order checks let it be filed (every item row names a restorative the stored bag holds
// enough of). `use_scripted_item`: the engine's item turn of row `row` (ROW_PLAYER,
// ROW_PET) on the target the order names, standing at `hp`, takes one out of the stored
// bag: what it gave back, the HP after it and the bag's snapshot body; nothing (logged)
// when the engine refused the order or used nothing. Off the loop's thread.
bool scripted_item_ok(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                      const server::combat::Order& order);
std::optional<ItemUsed> use_scripted_item(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                          std::uint32_t row, const server::combat::Order& order,
                                          std::int32_t hp);

}  // namespace ks2::devserver
