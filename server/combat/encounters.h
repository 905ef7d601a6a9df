// The encounter rules of the game server: monsters made from their definitions at a level,
// the level rolls, level-gap and capture figures, wild packs with their chiefs and the
// zone's boss, the walk between two rolls, the place stamp and the experience figures a
// fight pays with, the authored (scripted) fights in their three forms with their party
// scaling, and the yardstick of a wild pack's experience.
//
// The tables come from rules/encounters (one reader, immutable snapshots): each roll takes
// its snapshots once and works on them, so a reload in the middle changes nothing of it.
// Monster instances and parties are plain JSON objects (copies of the definitions with
// their level and figures). Every draw goes through the rules::rng::Source given (the
// calling thread's generator when none), in the order the comments name; tests pin it
// with rules::rng::Scripted. Malformed figures in an authored entry throw
// core::ValueError to the caller. Log lines go to "ks2.combat". Any thread; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/encounters/tables.h"

namespace ks2::server::combat {

using core::Json;
using Party = std::vector<Json>;
using rules::encounters::Entry;

// The most monsters one fight holds: one per enemy cell 0 to 9.
inline constexpr std::size_t MAX_PARTY = 10;

// The enemy cells: the back row with its centre, and the front row.
inline constexpr std::int64_t ENEMY_BACK_SLOTS[] = {0, 2, 3, 6, 7};
inline constexpr std::int64_t ENEMY_CENTRE_SLOT = 0;
inline constexpr std::int64_t ENEMY_SIDE_BACK_SLOTS[] = {2, 3, 6, 7};
inline constexpr std::int64_t ENEMY_FRONT_SLOTS[] = {1, 4, 5, 8, 9};
// The id that leaves a cell of a literal fight list empty (the monster file lets no
// monster take it).
using rules::encounters::EMPTY_CELL;

// Level rolls "player": offsets from the player's level and their weights (of 100).
inline constexpr std::pair<std::int64_t, double> LEVEL_OFFSETS[] = {{-1, 15}, {0, 40}, {1, 30}, {2, 15}};
inline constexpr std::int64_t LEVEL_GAP_MAX_LEVELS = 20;
inline constexpr std::int64_t OVER_GAP_MAX_LEVELS = 30;
inline constexpr double CATCH_MIDPOINT = -4.0;
inline constexpr double CATCH_SCALE = 25.5;
inline constexpr double CATCH_FLOOR = 0.02;
inline constexpr double CATCH_CEILING = 0.95;
// Chances of a chief and of the zone's boss; KS2_WILD_CHIEF_CHANCE and
// KS2_WILD_BOSS_CHANCE replace them, read at every roll.
inline constexpr double CHIEF_CHANCE = 0.1;
inline constexpr double BOSS_CHANCE = 0.01;
// The walk between two rolls when a zone names none, in map pixels.
inline constexpr double DEFAULT_DISTANCE[] = {1400.0, 3600.0};
// The pack of a party of several characters: {characters, fewest, most}; more than five
// use the row of five.
inline constexpr std::int64_t PARTY_COUNTS[][3] = {{2, 4, 6}, {3, 5, 8}, {4, 6, 9}, {5, 8, 10}};

// ---- The level-gap settings in force: those of the Config last put in force
// (config.h), else loaded from the environment at the first figure asked for. A factor
// that is not a positive number throws core::ValueError at every use until it is mended.
struct GapSettings {
  double level_gap_per_level = 1.05;
  bool over_gap_linear = false;
  double over_gap_per_level = 1.08;
};
const GapSettings& gap_settings();

// ---- Monsters, level rolls and gaps

// A new monster at `level` made from a definition: the flat form (no `base`) stands at its
// own `level`; the growing form at max(1, level) with hp, atk, spd, exp (and mp when
// `base` has it) computed from `base` and `growth`.
Json monster_instance(const Json& mdef, std::int64_t level);
// Skill id -> level of the skills the monster casts that the skill table knows.
std::map<std::int64_t, std::int64_t> monster_loadout(const Json& mdef);
// A level inside the table's `level_range` ([1, 1] when absent) shaped by `level_bias`.
// Draws: "exact" with a player level none; "uniform" or no player level randint(lo, hi)
// (a band with low above high answers low without a draw); else one weighted random().
std::int64_t roll_level(const Json& table, std::optional<std::int64_t> player_level,
                        rules::rng::Source* rng = nullptr);
double level_gap(std::int64_t attacker_level, std::int64_t defender_level);
double over_gap(std::int64_t attacker_level, std::int64_t defender_level);
double catch_chance(std::int64_t monster_level, std::int64_t player_level, double catch_rate = 1.0);

// ---- Chiefs, bosses and the walk between rolls

// The number in environment variable `env`; `fallback` when unset, empty or not a number.
double chance(const char* env, double fallback);
// The pack with chiefs and the zone's boss laid on: one random() per member whose species
// has a defined chief, then one for the boss when the zone has a defined one.
KS2_TEST_SEAM Party wild_extras(const Party& party, std::int64_t map_no, const Json& table,
                                std::optional<std::int64_t> player_level, rules::rng::Source* rng = nullptr);
// The walk budget before the next roll: one random() over the zone's `distance`; 0.0
// without a live table (no draw).
double next_encounter_distance(std::int64_t map_no, rules::rng::Source* rng = nullptr);

// ---- The wild roll

struct Roster {
  std::vector<Entry> defs;
  std::vector<double> weights;
};
// The known species of a table's `monsters` with their odds.
KS2_TEST_SEAM Roster roster_for(const Json& table, std::optional<std::int64_t> ref = std::nullopt);
// The odds of pack sizes 1, 2, 3 ... for a lone character.
std::vector<double> party_size_weights(const Json& table, bool has_pet = false);
// The zone's wild party, stamped; empty without a live table or a known species. Draws:
// the pack size (none for full_mob; randint for a party; one random() alone), then per
// member its species (one random()) and its level (roll_level), then wild_extras.
Party roll_encounter(std::int64_t map_no, std::optional<std::int64_t> player_level = std::nullopt,
                     bool has_pet = false, std::int64_t party_size = 1, bool full_mob = false,
                     rules::rng::Source* rng = nullptr);

// ---- Place stamp and experience figures

// {"floor", "ceiling"} of a table (either may be null), or nothing without a band.
std::optional<Json> exp_band(const Json& table);
// Writes the table's place keys on every member; returns the same party.
Party& stamp_zone(Party& party, const Json& table);
// The flat experience at `level` of a number or of [from_level, exp] steps (null: 0).
std::int64_t fixed_exp_at(const Json& steps, std::int64_t level);
// The share at `level` of a number or of [level, share] points joined by lines.
double exp_share_at(const Json& points, std::int64_t level);
// The live events' factor on a won wild fight, at least 1: 1 without a hook; a hook that
// throws is logged ("the wild exp factor could not be read") and gives 1.
std::int64_t wild_exp_mult();
// Installs the live events' factor (an empty function removes it).
KS2_TEST_SEAM void set_wild_exp_hook(std::function<std::int64_t()> hook);

// ---- Scripted fights

// The party of a live authored fight (at most ten members), scaled and stamped; empty
// when there is none. Draws: the rows form's picks, or the count form's weighted picks,
// then each member's roll_level when the fight has `level_range`.
Party roll_scripted_fight(std::int64_t fight_id, std::optional<std::int64_t> player_level = std::nullopt,
                          rules::rng::Source* rng = nullptr);

// ---- Party scaling

// Scales the flat-form members of `party` in place by a fight's `party_scale`. All or
// nothing: a figure that does not convert throws core::ValueError and no member changes.
// Figures saturate at the 64-bit range.
void party_scale(Party& party, const Json& spec, std::int64_t player_level);
// The value of a step table of whole numbers at a player level, or nothing.
std::optional<std::int64_t> step(const Json& table, std::int64_t player_level);

// ---- Yardstick

// What a wild pack pays a lone character of `level` on average over the live zones
// whose band covers it (the nearest bands otherwise); 0 when no zone qualifies.
std::int64_t wild_pack_exp(std::int64_t level);

namespace testing {
// Settles the gap settings again from the environment and removes the wild exp hook.
void reset();
}  // namespace testing

}  // namespace ks2::server::combat
