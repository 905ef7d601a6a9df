// Restoratives: the one reader of an item's restore block, and the item card's line
// for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "rules/items/catalog.h"
#include "rules/items/effects.h"

namespace ks2::rules::items {

// The keys a restore block is read by, in RestoreBlock's order.
inline constexpr std::array<std::string_view, 4> RESTORE_KEYS{"hp", "mp", "hp_pct", "mp_pct"};

// The most a restore block's figure counts for, however large the table writes it: a
// percent past the whole bar fills it no fuller, and the points stop at the largest bar a
// battle or the wire holds (32-bit), so what a reader figures from them never overflows.
inline constexpr std::int64_t RESTORE_PERCENT_MAX = 100;
inline constexpr std::int64_t RESTORE_POINTS_MAX = 2147483647;

// The item's restore block normalised (each figure cut to a whole number, at least 0 and
// at most its bound above), or nothing when it restores nothing. Throws core::ValueError for a figure that is
// not a number.
std::optional<RestoreBlock> restore(ItemType type);
// The same for an entry in hand.
std::optional<RestoreBlock> restore_of(const Entry& entry);
// "Restores 10% HP and 1,500 HP": per bar the percent, then the points, HP before MP.
std::string restore_label(const RestoreBlock& block);

// Figures grouped in threes with commas (core::text::grouped).
using core::text::grouped;

}  // namespace ks2::rules::items
