// Quest reward figures: how a turn-in's exp is scaled with the character's level, varied a
// little, raised for a few named quests and on each round of a streak quest, doubled while
// the character's swiftness effect runs and withheld past a level cut-off; and the talent a
// turn-in pays, with its level floor and its ladder over the character's turn-ins.
//
// Server-side rules that the character store's one reward payout calls, in this order: one
// factor from exp_roll (1.0 for a streak quest), jitter_exp(scaled_exp(...)), the quest's
// bonus and the streak step (the product rounded), swift_exp, then no exp at all when
// exp_cut_off holds; the talent of talent_due or, for a ladder, ladder_talent. Pure
// functions of their arguments (exp_roll of the random source, swift_exp of the clock); any
// thread. A value of the block that is not a number throws core::ValueError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::quests {

// Half-width of a turn-in's exp factor: the factor lies in [0.95, 1.05].
inline constexpr double EXP_JITTER = 0.05;
// The exp factor of the named quests and fights: a tenth more.
inline constexpr double EXP_BONUS = 1.1;
inline constexpr std::array<std::int64_t, 5> EXP_BONUS_QUESTS{11, 13, 24, 25, 40};
// No scripted fight is named yet.
inline constexpr std::array<std::int64_t, 0> EXP_BONUS_FIGHTS{};
// The character record's key of the moment the swiftness effect ends.
inline constexpr std::string_view SWIFTNESS_UNTIL = "quest_double_exp_until";

// `rewards` below is a quest's rewards block; null reads as an empty block.

// The streak step at a level: a single step as it stands, a [low, ..., high] step run in a
// straight line over the block's scale levels (low when the scale is degenerate or absent).
double streak_step(const core::Json& rewards, std::int64_t level);
// The flat exp run in a straight line from `base` at from_level to max_exp at to_level,
// flat past either end, rounded half to even.
std::int64_t scaled_exp(std::int64_t base, std::int64_t level, const core::Json& scale);
// One turn-in's factor, uniform in [1 - EXP_JITTER, 1 + EXP_JITTER].
double exp_roll(rng::Source* rng = nullptr);
double quest_exp_bonus(std::optional<std::int64_t> quest_id);
double fight_exp_bonus(std::optional<std::int64_t> fight_id);
// Seconds left of a timed effect: the record's `field` as a moment (0 when absent or
// empty) less `now` (the present when nothing), never below 0.
double effect_left(const core::Json& character, std::string_view field,
                   std::optional<double> now = std::nullopt);
// The figure doubled while the swiftness effect runs (not for a no_swiftness block, nor
// for a figure of 0 or less).
std::int64_t swift_exp(const core::Json& character, std::int64_t exp, const core::Json& rewards = nullptr,
                       std::optional<double> now = std::nullopt);
// amount x roll rounded, at least 1 for a positive amount; with a scale and a base, held
// between the base and the scale's max_exp (either way round).
std::int64_t jitter_exp(std::int64_t amount, double roll, std::int64_t base = 0,
                        const core::Json& scale = nullptr);
// Whether the block's no_exp_from level withholds the exp at this level.
bool exp_cut_off(const core::Json& rewards, std::int64_t level);
// The block's talent, 0 below its talent_from level.
std::int64_t talent_due(const core::Json& rewards, std::int64_t level);
// The ladder's talent for the turn-in after `done_before` earlier ones: a straight line from
// `from` to `to` over `rounds` turn-ins, then over again.
std::int64_t ladder_talent(const core::Json& rewards, std::int64_t done_before);

}  // namespace ks2::rules::quests
