// Plain grants and travel items: the Revude Ticket and the Sweeper; tomes, gold cards and
// the Dispel Potion; medals and contribution items; the Stones of Star; stat gems and
// mooncakes; the Windseekers, Teleport Crystals and the Engagement Ring, and the charges
// the charged items hold.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr ItemType REVUDE_TICKET = 55;

inline constexpr std::array<std::pair<ItemType, std::int64_t>, 6> TOMES_OF_KNOWLEDGE{{
    {49035, 50000},
    {49036, 100000},
    {49037, 250000},
    {49038, 500000},
    {49039, 750000},
    {49040, 1000000},
}};
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 6> TOMES_OF_SKILL{{
    {49041, 200},
    {49042, 500},
    {49043, 800},
    {49044, 1200},
    {49045, 3000},
    {49046, 5000},
}};
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 5> GOLD_CARDS{{
    {49071, 1000000},
    {49072, 2000000},
    {49073, 5000000},
    {49074, 10000000},
    {82018, 10000000},
}};

inline constexpr ItemType DISPEL_POTION = 44627;
inline constexpr std::int64_t DISPEL_TALENT_LOW = 100;
inline constexpr std::int64_t DISPEL_TALENT_HIGH = 16847;
inline constexpr double DISPEL_EXP_SHARE = 0.5;
inline constexpr double DISPEL_PET_SHARE = 0.01;
// The Dispel Potion's Talent Points at a level (held to 1..160): from 100 at level 1 to
// 16847 at level 160, by an even factor a level, rounded half to even.
std::int64_t dispel_talent(std::int64_t level);

inline constexpr ItemType DRAGON_MEDAL = 84045;
inline constexpr std::int64_t DRAGON_MEDAL_POINTS = 20000;
inline constexpr std::int64_t MEDAL_CONTRIBUTION = 1;
inline constexpr std::int64_t MEDAL_REDEEM = 2;
inline constexpr std::array<ItemType, 3> HERO_MEDALS{49181, 84032, 180033};
inline constexpr std::int64_t HERO_MEDAL_GOLD = 15000000;
inline constexpr ItemType JUKEBOX = 82008;
inline constexpr std::int64_t JUKEBOX_GOLD = 20000;
// The three hearts together give TITAN_HEART_CONTRIBUTION: a use spends one of each.
inline constexpr std::array<ItemType, 3> TITAN_HEARTS{49059, 49060, 49061};
inline constexpr std::int64_t TITAN_HEART_CONTRIBUTION = 1000;
inline constexpr std::array<ItemType, 2> STONES_OF_STAR{49189, 84044};
inline constexpr ItemType CARING_FEATHER = 21084;
inline constexpr std::int64_t CARING_FEATHER_CONTRIBUTION = 500;
// The NPC the feather is given to (its dialogue hands it over).
inline constexpr std::int64_t CARING_FEATHER_NPC = 306;
// The NPC a stat gem or a Mooncake is given to.
inline constexpr std::int64_t PRIEST_NPC = 321;

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> STAT_LABELS{{
    {"vit", "Stamina"},
    {"int", "Intellect"},
    {"str", "Strength"},
    {"dex", "Agility"},
}};
inline constexpr std::int64_t STAT_GEM_POINTS = 4;
inline constexpr std::array<std::pair<ItemType, std::string_view>, 12> STAT_GEMS{{
    {49000, "vit"},
    {81001, "vit"},
    {49191, "vit"},
    {49001, "int"},
    {81003, "int"},
    {49192, "int"},
    {49002, "str"},
    {81002, "str"},
    {49193, "str"},
    {49003, "dex"},
    {81004, "dex"},
    {49194, "dex"},
}};
inline constexpr std::array<std::pair<ItemType, std::string_view>, 4> MOONCAKES{{
    {49067, "vit"},
    {49068, "int"},
    {49069, "str"},
    {49070, "dex"},
}};

// ---- travel items and charges

inline constexpr std::array<ItemType, 3> WINDSEEKERS{49156, 82006, 83017};
inline constexpr std::array<ItemType, 2> TELEPORT_CRYSTALS{49080, 83016};
inline constexpr std::string_view HURRICANE_EVENT = "hurricane";
inline constexpr std::int64_t WINDSEEKER_SPOT_BASE = 100;
inline constexpr std::int64_t TELEPORT_BESIDE = 40;
inline constexpr ItemType ENGAGEMENT_RING = 49182;
// The use target of a Windseeker: the hurricane's number and the spot (from 1; 0 for a
// hurricane map without spots) packed into one figure.
constexpr std::int64_t windseeker_target(std::int64_t hurricane, std::int64_t spot) {
  return hurricane * WINDSEEKER_SPOT_BASE + spot;
}

// Item type -> the uses one item holds, for every charged item of every family.
const std::unordered_map<ItemType, std::int64_t>& CHARGES();

}  // namespace ks2::rules::items
