// The quest log of a stored character: the record's "quests", one entry per quest taken,
// keyed by the quest id in decimal text. An entry is {"state": "active" | "done", "stage",
// the keys its accept rolled: "pick", "fetch", "hunt", "deific", "route", "parcels",
// "started", "treasure", "sweep"; later "opening", "pc", "stone", "run_seconds",
// "run_level"} and "handed": item type (decimal text) -> how many the quest itself handed
// over (the first parcel, the lent tool, each next parcel), which bounds the take-back of
// a type a player can also come by otherwise.
//
// `accept_quest` takes a quest through its gates (guild quest, definition, already taken,
// levels, quests before it, the daily and the seal cap), rolls what the definition asks
// for through the caller's random source (else the store's), and hands over the first
// parcel and the lent tool. Both hand-overs are tested for room together (bag plus owed
// queue) before either is made, so a refused accept hands nothing and a retried one hands
// one parcel.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view QUEST_ACTIVE = "active";
inline constexpr std::string_view QUEST_DONE = "done";

// Quest id -> a shallow copy of its entry; a done entry of a streak quest under way
// carries the round it last paid as "round". Empty for a missing character.
std::map<std::int64_t, Json> quest_state(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id);

// Rolls made elsewhere (a party leader's, a chosen seal form), each used at its own step,
// and the source of the rest.
struct AcceptArgs {
  std::optional<Json> pick;
  std::optional<Json> treasure;
  bool assigned = false;  // the guild quest master's own path
  std::optional<Json> fetch;
  std::optional<Json> hunt;  // only its "map" is taken
  bool quiz = true;
  std::optional<Json> deific;
  std::optional<Json> errand;  // {"route", "parcels"}
  // The source of the rolls made here; null: the store's own.
  rules::rng::Source* rng = nullptr;
};

// True when the quest was taken (entry written, save scheduled); a refusal changes nothing.
bool accept_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t quest_id, const AcceptArgs& args = {});

// Would one of each type, in order, be handed over (into the bag, else into the owed
// queue)? The walk add_item makes, on a copy: nothing changes.
bool room_to_hand(const CharacterStore& store, const Json& character, const std::vector<std::int64_t>& types);

// The quest a new character starts under way.
inline constexpr std::int64_t FIRST_QUEST = 1;
// A character brought into play with no entry of FIRST_QUEST on its log takes it (its
// first entry); whether it did.
bool start_first_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

// The live entry of a quest, or null.
Json* quest_entry(Json& character, std::int64_t quest_id);
// Counts units of `item_type` the quest handed over on its entry (a negative `qty`: given
// back by a delivery), never below 0.
void note_handed(Json& entry, std::int64_t item_type, std::int64_t qty = 1);
// A definition's member as an integer: 0 when absent, empty or without an integer reading.
std::int64_t def_int(const Json& def, std::string_view key);

}  // namespace ks2::server::accounts
