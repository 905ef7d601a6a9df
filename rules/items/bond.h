// Bond, gift and seasonal items: the Star Orb trackers and the full tracker's wish,
// the Zerovi Vadi, the spouse-teleport items, bond and gift items, the red packets, the
// marriage oath and the Christmas items.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "core/seam.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/items/catalog.h"
#include "rules/starorbs/constants.h"

namespace ks2::rules::items {

// What this family reads of the Star Orb hunt's and the seasonal rules' tables (the
// seasonal rules included directly: design name _seasonal, the module's handle).
// The Gem Trackers, the empty one first and the full one last: a tracker's place is the
// number of Star Orbs it carries.
inline constexpr const auto& STARORB_TRACKERS = starorbs::TRACKERS;
inline constexpr std::int64_t STARORB_BALLS = starorbs::BALLS;
inline constexpr const auto& SEASONAL_LETTER_PIECES = seasonal::LETTER_PIECES;
inline constexpr ItemType SEASONAL_TREASURE_MAP = seasonal::TREASURE_MAP;
inline constexpr const auto& SEASONAL_XMAS_TOKENS = seasonal::XMAS_TOKENS;
inline constexpr ItemType SEASONAL_XMAS_GREETINGS = seasonal::XMAS_GREETINGS;
inline constexpr std::int64_t SEASONAL_LUCK_SECONDS = seasonal::LUCK_SECONDS;

inline constexpr ItemType DRAGON_ROCK = 49190;
inline constexpr std::int64_t DRAGON_ROCK_SEALS = 20;
inline constexpr ItemType PASSION_SCROLL = 40009;
inline constexpr ItemType ESPOUSAL_RINGS = 84033;
inline constexpr std::int64_t ESPOUSAL_RING_CHARGES = 11;
inline constexpr std::array<ItemType, 2> ROSES{49050, 84002};
inline constexpr std::array<ItemType, 2> CRYSTAL_BALLS{49058, 84003};
inline constexpr std::int64_t BOND_POINTS = 100;
inline constexpr std::int64_t BOND_NPC = 320;
// Gift item -> the friendship it adds when given to a friend.
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 3> GIFT_POINTS{
    {{21001, 5}, {21002, 20}, {21003, 50}}};
inline constexpr ItemType RED_PACKET = 21062;
inline constexpr std::int64_t RED_PACKET_MAX = 2000000000;
inline constexpr ItemType SEALED_PACKET = 981;
// The marriage oath item: no use and no catalog entry of its own.
KS2_BY_DESIGN inline constexpr ItemType MARRIAGE_OATH = 21006;

}  // namespace ks2::rules::items
