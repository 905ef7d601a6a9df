// The Deific quest's rounds (quest 44): ten stages, each one round of three kinds: a
// fragment round (win wild fights on a map until the next Honor Fragment the character
// lacks drops, then bring it), a pet round (catch a pet of a species caught on a map and
// hand it over) and an errand round (see one NPC of the errand pool). The quest's
// definition carries a `deific` block with every table the rounds need:
//   fragments [item ids], betrayers / hunts [{"band", "maps"}], cap, errands [NPC ids],
//   kinds {kind: weight}, npc (the Envoy), round {pay}, doubled, fragment_chance.
// A round record, stored on the character's quest entry under "deific":
//   {"kind": "fragment", "map", "item"} | {"kind": "pet", "map", "floor"} |
//   {"kind": "errand", "npc"}.
// Every operation works on copies and returns new records. A value of the block that is not
// a number where one is wanted throws core::ValueError. Rolls draw through an injected
// random source, at most twice: the weighted kind pick, then the uniform pick of the place.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::deific {

using Int = std::int64_t;

inline constexpr Int QUEST_ID = 44;
inline constexpr std::string_view KIND_FRAGMENT = "fragment";
inline constexpr std::string_view KIND_PET = "pet";
inline constexpr std::string_view KIND_ERRAND = "errand";
extern const std::map<std::string, double> KIND_WEIGHTS;  // fragment 4, errand 4, pet 2
extern const std::map<std::string, Int> PICK_CODES;       // fragment 1, pet 2
inline constexpr Int BAND_CAP = 80;
inline constexpr double FRAGMENT_CHANCE = 1.0 / 3.0;
// The harness switch that fixes the kinds of successive rolls ("pet, errand"), read at
// every roll.
inline constexpr const char* KINDS_ENV = "KS2_DEIFIC_KINDS";

// How many of an item type a character holds (bag stacks plus worn pieces): the character
// store's count, handed in by the caller.
using ItemCounter = std::function<Int(const core::Json& character, Int item)>;

// A copy of the quest's `deific` block ({} for none).
core::Json spec(const core::Json* quest);
// The ten-level band of a level (20 to 29 give 20), never below 0.
Int band_of(Int level);
// The maps of the band one below the level's own (capped at `cap`), or of the nearest lower
// band that holds maps, or of the lowest band with maps when the level lies under them all.
std::vector<Int> band_maps(const core::Json& bands, Int level, Int cap = BAND_CAP);
// The first fragment the character holds none of, 0 when it holds every one.
Int fragment_for(const core::Json& character, const core::Json& fragments, const ItemCounter& count);
// The kinds named by KS2_DEIFIC_KINDS, trimmed, empty pieces dropped.
std::vector<std::string> _forced_kinds();
// A new round, or nothing when no kind is open (then nothing is drawn). `prev` is the
// round being left: an errand never repeats its NPC while the pool holds another.
std::optional<core::Json> roll_round(const core::Json* quest, const core::Json& character,
                                     const ItemCounter& count, const core::Json* prev = nullptr,
                                     rng::Source* rng = nullptr);
// A party member's copy of the mover's round: its own next fragment, its own pet floor.
std::optional<core::Json> adopt_round(const core::Json* quest, const core::Json* rnd,
                                      const core::Json& character, const ItemCounter& count);
// The round's pick in the quest picks push: {"target", "suspects"}, or nothing.
std::optional<core::Json> pick_of(const core::Json* rnd);
// The NPC whose page leaves the round: an errand's own NPC, else the Envoy (0 when unknown).
Int talk_npc(const core::Json* quest, const core::Json* rnd);
// One round's pay, its figures doubled when `doubled`.
core::Json round_rewards(const core::Json* quest, bool doubled);
// How many rounds of a reset day pay double (2 when the block does not say).
Int doubled_rounds(const core::Json* quest);

// Gives the quest picks push the pick of a Deific round.
void install();

namespace testing {
// Puts the forced-kind turn back to 0.
void reset_forced_turn();
}  // namespace testing

}  // namespace ks2::rules::deific
