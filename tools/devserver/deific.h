// The Deific quest's rounds as the development server plays them around the character
// store's quest operations (which roll a round at the accept and again at each stage left,
// and check the fragment or the pet a round asks for): a round is left only at the NPC
// whose page leaves it (an errand round at its own NPC, any other at the Envoy), and every
// round left is paid the quest's round pay, doubled for the character's first rounds of
// the reset day (the store's day counter). The Honor Fragments of fragment rounds drop in
// won wild fights on the round's map (the store's quest drops, christmas.h's neighbour in
// play_store.cpp). On the core's loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "server/accounts/quest_payout.h"
#include "server/accounts/store.h"

namespace ks2::devserver {

// The NPC that leaves the round the quest entry carries; nothing for an entry without a
// round (or a quest without a Deific block).
std::optional<std::int64_t> deific_round_npc(const core::Json* def, const core::Json& entry);

// Pays the round just left of quest `quest` (`def` its definition): counts it on the day
// and pays the round pay, doubled while the day's count is within the doubled rounds.
server::accounts::RewardResult pay_deific_round(server::accounts::CharacterStore& store,
                                                const server::accounts::PayoutNeighbours& with,
                                                std::string_view identity, std::int64_t char_id,
                                                std::int64_t quest, const core::Json* def);

}  // namespace ks2::devserver
