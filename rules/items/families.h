// The item families of the use-effect base table: timed effects and retired items,
// teleport scrolls, and the pet items (eggs, fruits, growth, reset and life-span stones).
// Every table is fixed; the pet rules, the character store and the item card read them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

template <std::size_t N>
constexpr bool in_set(const std::array<ItemType, N>& set, ItemType type) {
  return std::find(set.begin(), set.end(), type) != set.end();
}

// ---- timed effects

inline constexpr std::int64_t NO_ENCOUNTER_SECONDS = 1800;
inline constexpr std::int64_t ENCOUNTER_BOOST_SECONDS = 1800;
inline constexpr std::int64_t DOUBLE_SECONDS = 3600;
// A running no-encounter timer keeps a wild pack away only when no monster in it is more
// than this many levels above the character.
inline constexpr std::int64_t NO_ENCOUNTER_LEVEL_MARGIN = 10;

inline constexpr std::array<ItemType, 4> DEVILS_TEARS{20000, 84001, 49151, 180009};
inline constexpr std::array<ItemType, 1> DEVILS_BLOODS{30000};
inline constexpr std::array<ItemType, 4> DOUBLE_EXP_ROLLS{83033, 180002, 49175, 83031};
inline constexpr std::array<ItemType, 3> DOUBLE_TALENT_SCROLLS{49179, 180003, 83029};
inline constexpr std::array<ItemType, 2> TRI_EXP_ROLLS{83027, 49147};
inline constexpr std::array<ItemType, 2> SWIFTNESS_SCROLLS{49149, 180013};
inline constexpr std::array<ItemType, 1> FULL_MOB_CARDS{83028};

// Timed kind -> the character field holding the end of its timer (epoch seconds).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> TIMED_EFFECT_FIELDS{{
    {"no_encounter", "no_encounter_until"},
    {"encounter_boost", "encounter_boost_until"},
    {"double_exp", "double_exp_until"},
    {"double_talent", "double_talent_until"},
    {"triple_exp", "triple_exp_until"},
    {"quest_double_exp", "quest_double_exp_until"},
    {"full_mob", "full_mob_until"},
    {"royal_card", "royal_card_until"},
}};
// Whether a kind is a timed use; its timer field, or nothing.
bool is_timed_use(std::string_view kind);
std::optional<std::string_view> timed_field(std::string_view kind);

// The shape a Shapeshifting Potion puts on: its timer id and icon frame (design names, of
// the shapes' rules: EFFECT_ID, POTION_ICON).
inline constexpr std::int64_t SHAPE_EFFECT_ID = 5;
inline constexpr std::int64_t SHAPE_POTION_ICON = 344;

struct TimedEffect {
  std::int64_t id;         // the timer id the server reports
  std::string_view field;  // the character field
  std::int64_t icon;       // the item-icon frame the HUD draws
};
inline constexpr std::array<TimedEffect, 9> TIMED_EFFECTS{{
    {1, "no_encounter_until", 24},
    {2, "encounter_boost_until", 23},
    {3, "double_exp_until", 505},
    {4, "double_talent_until", 504},
    {SHAPE_EFFECT_ID, "shape", SHAPE_POTION_ICON},
    {6, "triple_exp_until", 434},
    {7, "quest_double_exp_until", 402},
    {8, "full_mob_until", 488},
    {9, "royal_card_until", 599},
}};

// ---- retired items

// Retired item type -> the item type that replaced it. No kept type is itself retired.
inline constexpr std::array<std::pair<ItemType, ItemType>, 33> RETIRED_ITEMS{{
    {24, 20000},    {0, 11001},      {1, 11002},     {5, 15002},      {14, 12001},    {15, 12002},
    {16, 12003},    {17, 14001},     {18, 14002},    {19, 14003},     {20, 16001},    {21, 16002},
    {22, 16003},    {84041, 974},    {83018, 49173}, {84037, 49187},  {84047, 976},   {82025, 49180},
    {82022, 49149}, {49145, 49067},  {84035, 49184}, {40021, 40020},  {44104, 44100}, {17011, 84039},
    {84004, 49176}, {180024, 49176}, {84005, 49177}, {180025, 49177}, {82001, 49172}, {180011, 49172},
    {82004, 49173}, {180012, 49173}, {2295, 658},
}};
// The kept type of a retired one, or nothing.
std::optional<ItemType> retired_to(ItemType type);

// How deep retire_entry follows sacks inside sacks; an entry nested deeper is left as it is
// (and logged), so a stored record that holds itself cannot run the rewrite away.
inline constexpr int RETIRE_MAX_DEPTH = 8;
// Rewrites a stored bag entry of a retired item, and every entry in its sack, in place;
// answers how many items moved. Anything but a JSON object answers 0. Throws
// core::ValueError for a "type" or "qty" that is not a whole number.
std::int64_t retire_entry(core::Json& entry);
// Whether a bag entry carries anything past its type and count (such an entry moves whole).
bool has_state(const core::Json& entry);

// ---- teleport scrolls

// The destinations are this world's zone names (the zone registry's): four towns, each with
// a Nurse, and its four open wild zones, which every zones scroll offers in its own order.
struct ScrollSpec {
  std::string_view kind;                   // "mark", "town", "towns" or "zones"
  std::string_view town;                   // "town" only
  std::array<std::string_view, 4> places;  // "towns" and "zones" only
};
inline constexpr std::array<std::pair<ItemType, ScrollSpec>, 9> TELEPORT_SCROLLS{{
    {10000, {"mark", "", {}}},
    {40000, {"town", "Amberfield", {}}},
    {49004, {"zones", "", {"Amberfield", "Harrowgate", "Brightwater", "Copperhill Mine"}}},
    {49005, {"zones", "", {"Harrowgate", "Brightwater", "Copperhill Mine", "Amberfield"}}},
    {49006, {"towns", "", {"Amberfield", "Harrowgate", "Brightwater", "Smithy"}}},
    {49007, {"zones", "", {"Brightwater", "Copperhill Mine", "Amberfield", "Harrowgate"}}},
    {49146, {"mark", "", {}}},
    {49152, {"mark", "", {}}},
    {82020, {"mark", "", {}}},
}};
// The scroll spec of an item type, or null.
const ScrollSpec* teleport_scroll(ItemType type);

// ---- pet items

inline constexpr ItemType SUPER_GREEN_APPLE = 541;
inline constexpr ItemType SUPER_DRAGON_STONE = 31014;
inline constexpr ItemType SUPER_MYSTICAL_FRUIT = 44202;
inline constexpr std::int64_t SUPER_MYSTICAL_FRUIT_EXP = 1000000;
inline constexpr ItemType MYSTICAL_FRUIT_300K = 49141;
inline constexpr std::int64_t MYSTICAL_FRUIT_300K_EXP = 300000;
inline constexpr ItemType XMAS_MYSTICAL_FRUIT = 44103;
inline constexpr ItemType SMALL_XMAS_FRUIT = 1000;
inline constexpr ItemType WHAMMY_EGG = 82028;
inline constexpr ItemType UNIQUE_WHAMMY_EGG = 82009;
inline constexpr ItemType FANTASTIC_WHAMMY_EGG = 83022;
inline constexpr ItemType PECULIAR_WHAMMY_EGG = 83023;
inline constexpr ItemType CONSTELLATION_EGG = 591;
inline constexpr ItemType DEITY_EGG = 592;
inline constexpr ItemType SAINT_EGG = 593;

inline constexpr std::array<ItemType, 2> PORTRAITS{84014, 180023};
inline constexpr std::int64_t PORTRAIT_REPUTATION = 50;

inline constexpr std::array<std::pair<ItemType, std::int64_t>, 11> MYSTICAL_FRUITS{{
    {49140, 100000},
    {MYSTICAL_FRUIT_300K, MYSTICAL_FRUIT_300K_EXP},
    {49142, 600000},
    {49166, 4000},
    {49008, 8000},
    {49143, 1200000},
    {49144, 1500000},
    {49009, 10000},
    {49010, 20000},
    {49011, 50000},
    {49012, 80000},
}};
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 6> SUPER_MYSTICAL_FRUITS{{
    {44201, 500000},
    {SUPER_MYSTICAL_FRUIT, SUPER_MYSTICAL_FRUIT_EXP},
    {44203, 10000000},
    {44204, 100000000},
    {XMAS_MYSTICAL_FRUIT, 10000000},
    {SMALL_XMAS_FRUIT, 1000000},
}};

inline constexpr std::array<std::pair<ItemType, std::string_view>, 4> TIER_EGGS{{
    {WHAMMY_EGG, "tier2"},
    {CONSTELLATION_EGG, "constellation"},
    {DEITY_EGG, "deity"},
    {SAINT_EGG, "saint"},
}};
inline constexpr std::array<std::string_view, 5> UNIQUE_WHAMMY_SPECIES{
    "Eyekicker", "Stone Ghost", "Feral Wolf", "Ice Demon", "Hell Devil",
};
inline constexpr std::array<std::string_view, 12> FANTASTIC_WHAMMY_SPECIES{
    "Ghoulspirit", "Zezar Odove", "Howling Beast", "Ghastly Dragon", "Snow Wolf",  "Silver Wolf",
    "Ghoul",       "Aurora Lion", "Chaos Devil",   "Wicked Spirit",  "Chinchilla", "Stuffed Turkey",
};
inline constexpr std::array<std::string_view, 15> PECULIAR_WHAMMY_SPECIES{
    "Sand Giant",  "Tri-Head Dragon", "Thorn Spider",   "Spirit Cat", "Mad Ogrewalker",
    "Dark Giant",  "Ace Giant",       "Evil Mudraper",  "Cyclops",    "Mad Giant",
    "Stone Giant", "Demon Dragon",    "River Guardian", "Eyebasher",  "Stuffed Turkey",
};
inline constexpr std::array<std::pair<ItemType, std::span<const std::string_view>>, 3> NAMED_EGGS{{
    {UNIQUE_WHAMMY_EGG, UNIQUE_WHAMMY_SPECIES},
    {FANTASTIC_WHAMMY_EGG, FANTASTIC_WHAMMY_SPECIES},
    {PECULIAR_WHAMMY_EGG, PECULIAR_WHAMMY_SPECIES},
}};
inline constexpr std::array<std::string_view, 2> SAINT_LEAVES_OUT{"Golden Tiger", "Wind Pterosaur"};
inline constexpr std::array<std::pair<ItemType, std::span<const std::string_view>>, 1> EGG_LEAVES_OUT{{
    {SAINT_EGG, SAINT_LEAVES_OUT},
}};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> TIER_NAMES{{
    {"tier2", "Tier 2"},
    {"tier3", "Tier 3"},
    {"constellation", "Constellation"},
    {"deity", "Deity"},
    {"saint", "Saint"},
}};

inline constexpr std::array<ItemType, 2> DRAGON_EYES{49197, 81013};
inline constexpr std::array<ItemType, 2> DRAGON_BONES{49198, 81014};
inline constexpr std::array<ItemType, 6> STONES_OF_MOON{49153, 180004, 81006, 84016, 17009, 180027};
inline constexpr std::array<ItemType, 2> STONES_OF_CURSES{83025, 17004};
inline constexpr std::array<ItemType, 2> STONES_OF_MANES{17010, 84036};
inline constexpr std::array<ItemType, 2> STONES_OF_DREAMS{83024, 17001};
inline constexpr std::array<ItemType, 2> PHOENIX_STONES{83030, 180031};
inline constexpr std::array<ItemType, 3> SUPER_PHOENIX_STONES{180032, 83034, 49199};
inline constexpr std::array<ItemType, 1> LOYALTY_STONES{40019};
inline constexpr std::array<ItemType, 1> BLOODSTONE_GEMS{81005};

}  // namespace ks2::rules::items
