// Pet stat arithmetic: the four attributes a pet shows, the species-weighted attributes
// behind its figures, its Health, Mana, Attack and Speed, the experience each level
// needs, the stat points it has been handed, a captured pet's random point spread, and
// the two wild-fight experience rules. The character's model, with the race weights
// replaced by weights built from the species' base rates and the pet's own growth.
//
// Pure functions of their arguments, the species entry and the stat rules; safe from any
// thread (roll_points draws from the given source, else the calling thread's).
#pragma once

#include <array>
#include <utility>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/pets/pets.h"
#include "rules/stats/stats.h"

namespace ks2::rules::pets {

inline constexpr stats::Weights RATE_REF{{65.0, 92.0, 140.0, 205.0}};  // str, vit, dex, int
inline constexpr stats::Weights GROWTH_SCALE{{1.2, 1.2, 1.0, 1.0}};
inline constexpr double HP_BASE = 80;
inline constexpr double HP_PER_VIT = 44;
inline constexpr double PET_HP_LEVEL = 150;
inline constexpr double PET_HP_STA_SCALE = 0.838;
inline constexpr double MP_BASE = 30;
inline constexpr double MP_PER_INT = 27;
inline constexpr double MP_PER_NATURAL_INT = 54;
inline constexpr double MP_FLOOR_TOP = 25920;
inline constexpr double ATK_BASE = 5;
inline constexpr double ATK_CURVE_K = 345.74;
inline constexpr double ATK_CURVE_POWER = 0.5795;
inline constexpr double PET_ATK_SCALE = 0.71;
// The Attack scale of a species tier; every tier not listed is 1.0.
inline constexpr std::array<std::pair<std::string_view, double>, 1> TIER_ATK_SCALE{{{"tier1", 1.1}}};
inline constexpr double SPD_BASE = 10;
inline constexpr double PET_SPD_LEVEL = 0.75;
inline constexpr double EXP_CURVE = 1.1;
inline constexpr double EXP_MULTIPLIER = stats::PET_EXP_FACTOR;
inline constexpr double WILD_EXP_FACTOR = 2.0;
inline constexpr double WILD_CATCH_UP_STEP = 20.0;
inline constexpr double WILD_CATCH_UP_MAX = 3.0;
// A pet's fresh point pool by rebirth count (1, 2, 3): the pet's own ladder, the design's
// `REBORN_BONUS_POINTS` of the pet stats (the character's own table shares its name).
inline constexpr std::array<Int, 3> PET_REBORN_BONUS_POINTS{200, 350, 500};
// The highest capture level roll_points draws for: the top of the level table.
inline constexpr Int ROLL_LEVEL_MAX = stats::LEVEL_CAP.back();

// The figures of a pet at a level.
struct PetStats {
  Int level = 1;
  Int max_hp = 1;
  Int max_mp = 0;
  Int mp_floor = 0;  // the Mana floor plus the level-bound part of Intelligence's Mana
  Int mp_ref = 0;    // full Mana without the allocated Intelligence's share
  Int atk = 1;
  Int spd = 1;
  friend bool operator==(const PetStats&, const PetStats&) = default;
};

// An allocation record (attribute key to points; null or empty: nothing) as the stat
// rules' map; each value taken as an integer. Throws core::ValueError for one that is not
// a number.
stats::Allocation allocation_of(const Json& allocated);

// The displayed attributes: the level (at least 1) plus the allocation, per attribute.
stats::Attributes total_attributes(Int level, const Json& allocated = nullptr);
// The figures for a species entry, a level, an allocation and a growth roll (nothing or
// 0: the species' lowest growth). Throws core::ValueError for a figure that is not a
// number, or an allocation that leaves the weighted Strength below 0.
PetStats compute_stats(const Json& spec, Int level = 1, const Json& allocated = nullptr,
                       std::optional<double> growth = std::nullopt);
// The figures of a stored pet record (an unknown species computes with an empty entry).
PetStats stats_for(const Json& pet);

// The experience from `level` to the next at rebirth count `reborn`: the character's,
// 10% longer.
Int exp_to_next(Int level, Int reborn = 0);
// A pet's fresh point pool for its `reborn`-th rebirth (200 for 1 or less).
Int reborn_bonus_points(Int reborn);
// Every stat point a pet at `level` and `reborn` has been handed.
Int point_allowance(Int level, Int reborn = 0);
// A captured pet's allowance spread at random, each point an independent uniform pick of
// the four attributes. The level is held to 1..ROLL_LEVEL_MAX, so a damaged capture level
// never means billions of draws.
stats::Attributes roll_points(Int level, rng::Source* rng = nullptr);

// Whether the wild factor applies to a pet's wild win: the pet is below its owner.
bool wild_exp_applies(Int pet_level, Int owner_level);
// The catch-up factor on a pet's wild share: 1 + gap / 20, at most 3; 1 for no gap.
double wild_catch_up(Int pet_level, Int owner_level);

}  // namespace ks2::rules::pets
