// Moving an active quest one stage on, and past its last stage completing it. The server
// alone judges when a stage may be left, from what it saw itself (a won fight or grid, an
// item put on, a sweep, an answer, a carried delivery); a plain dialogue advance proves
// nothing. Every gate, the errand stop's included, is tested before anything changes: a
// refusal leaves the record as it was, in memory too, and saves nothing.
//
// An errand stop (the entry's "route" and "parcels" at the current stage) is a delivery, a
// question or a fight round. Leaving it hands the next stop's parcel; a won fight round is
// never refused for room: with the bag and the owed queue full, the next parcel waits in
// the queue past its cap (at most one per stop), so the next stop can be made.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

enum class AdvanceOutcome { advanced, completed, errand };
// "advanced", "completed", "errand".
std::string_view advance_word(AdvanceOutcome o);

// What the server itself saw for the current stage.
struct Seen {
  std::optional<bool> won;               // a won (true) or lost (false) fight or grid; none: dialogue
  std::optional<std::int64_t> equipped;  // the item type put on
  bool swept = false;
  std::optional<bool> answered;  // a question stop's verdict
  bool carried = false;          // moved by the party leader's delivery
};

// Nothing for a missing character, a quest not active, or a refusal (logged).
std::optional<AdvanceOutcome> advance_quest(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, std::int64_t quest_id,
                                            const Seen& seen = {});

// The NPC at which the entry's current stage is left: an errand stop's own NPC (the
// entry's "route" at its stage, where "parcels" has a stop too), else the stage's "npc";
// nothing when neither names one. The advance does not see whom the character talks to:
// its caller holds a dialogue advance to this NPC before it asks.
std::optional<std::int64_t> stage_npc(std::int64_t quest_id, const Json& entry);

// The pet a hunt takes: the newest unlocked pet at or past the hunt's floor whose species
// can be caught on its map; its index in the record's "pets". Changes nothing.
std::optional<std::size_t> hunt_catch(const Json& character, const Json& entry);

// A member takes over its leader's new errand stop at `stage`; true when it changed.
bool adopt_errand_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, std::int64_t stage, std::int64_t stop, std::int64_t parcel);

}  // namespace ks2::server::accounts
