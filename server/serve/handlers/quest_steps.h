// What moves a quest besides its NPC's dialogue, and what a stage pays as it is left:
// - a taken position tick within reach of a treasure quest's spot digs there (movement.cpp
//   asks `treasure_dig`): the dig starts the block's fight at its odds (a party in play
//   comes along), whose win pays the quest to every fighter whose own entry waits on its
//   dig, or pays at once; a party follower does not dig, and a lost fight leaves the spot
//   for another dig;
// - an advance at an NPC (quests.cpp asks `stage_pay` with the entry as it stood before):
//   the left stage's own rewards, once a run of the quest, and an errand's delivery pay,
//   each told with its reward receipt (and its finds marked for announcing to everyone in
//   play, `tell_finds`); a quest the party finishes together (`party_win`)
//   completed by the character carries every other member of its party in play (and in
//   no fight) past the last stage too, each paid its member's rewards and told among the players in play;
// - the quest table asked for (quests.cpp asks `settle_quest_bag`): every active quest whose
//   needed item has left the bag another way than a disposal goes back to the stage that
//   gives it again, before the table is read; the forging state follows the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "server/accounts/quests/advance.h"
#include "server/accounts/quests/payout.h"
#include "server/serve/context.h"
#include "server/serve/session.h"
#include "server/world/players.h"

namespace ks2::server::serve {

// What the taken tick of `p` (the session's character, in play and just moved) digs: the
// fight's opening, or the table and the receipt of a dig that paid at once. Inside the loop.
std::vector<Answer> treasure_dig(Session& s, Context& ctx, const world::Player& p);

// What putting on `item_type` moves on: each quest whose current stage waits for that
// piece to be put on, advanced with what it pays, and the quest table then; nothing when
// no stage waits for it. Inside the loop.
std::vector<Answer> put_on_paid(Session& s, Context& ctx, std::int64_t item_type);

// The entry of `quest_id` on the stored log as it stands (null: none), for `stage_pay`.
core::Json quest_before(Context& ctx, const Session& s, std::int64_t quest_id);
// The receipts of what an advance of `quest_id` from `before` that came to `outcome` pays
// beside the quest's own completion. Inside the loop.
std::vector<Answer> stage_pay(Context& ctx, const accounts::PayoutNeighbours& with, const Session& s,
                              std::int64_t quest_id, const core::Json& before,
                              const std::optional<accounts::AdvanceOutcome>& outcome);

// Tells everyone in `players` the finds of the payout `r` of the stored character `char_id`
// that are marked for announcing and worth a line to everyone (none without players).
// Inside the loop.
void tell_finds(accounts::CharacterStore& store, world::Players* players, std::string_view identity,
                std::int64_t char_id, const accounts::RewardResult& r);

// The table of the stored log as the quest rows answer it (the snapshot, the picks and the
// treasure spots), for the character itself or for another player in play. Inside the loop.
std::vector<Answer> quest_table(accounts::CharacterStore& store, std::string_view identity,
                                std::int64_t char_id);

// The character's forging state (0x04/0x3F) from the stored record, which follows every
// quest table. Inside the loop.
Answer forging_state(Context& ctx, const Session& s);

// Sends back every active quest whose needed item the stored bag no longer holds. Inside
// the loop.
void settle_quest_bag(Context& ctx, const Session& s);

}  // namespace ks2::server::serve
