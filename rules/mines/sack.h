// Gem Sack mining on the two sack mines (SACK_MAPS): while a character mines, its Gem Sack
// gathers one unidentified gem per whole gem-minute, up to the sack's slots; a Mine Manager
// turns them into resistance gems of grade 1 to 3. The server's mining handler and the
// character store keep the state; these are the rules they count and roll with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"

namespace ks2::rules::mines {

inline constexpr std::array<std::pair<std::int64_t, double>, 3> GRADE_ODDS{{{1, 0.7}, {2, 0.25}, {3, 0.05}}};

inline constexpr std::string_view SACK_START =
    "You start mining for gems. Use the Pickaxe again away from the crystals to stop";
inline constexpr std::string_view SACK_STOP = "You stop mining. Your Gem Sack holds {n} unidentified gem{s}";
inline constexpr std::string_view SACK_NONE = "You need a Gem Sack to mine for gems";
inline constexpr std::string_view SACK_FULL_LINE =
    "Your Gem Sack is full of unidentified gems. The Mine Manager can identify them";
inline constexpr std::string_view SACK_LEFT = "You stopped mining for gems when you left the mine";

// The length of a gem-minute: KS2_GEM_MINE_SECONDS read at the first use, 60 when it is
// unset, empty, not a number, not finite or not above 0 (logged).
double gem_seconds();
// Parses a KS2_GEM_MINE_SECONDS value; nothing when it cannot serve.
std::optional<double> parse_gem_seconds(std::string_view text);
// Reads the variable again at the next use (tests).
KS2_TEST_SEAM void reset_gem_seconds();

bool is_gem_sack(std::int64_t item_type);
// The most unidentified gems the sack holds: its slots (0 for no sack).
std::int64_t mined_cap(std::int64_t sack_type);
// Whole gem-minutes from `since` to `now`, at least 0.
std::int64_t minutes_due(double since, double now);
// `n` identified resistance gems (none for n of 0 or less): per gem, its kind, then its grade.
std::vector<std::int64_t> roll_identified(std::int64_t n, rng::Source* rng = nullptr);

}  // namespace ks2::rules::mines
