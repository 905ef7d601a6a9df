// Containers and combines: the named and highest-growth pet eggs; packs that unpack into
// fixed stacks and the Sealed Box with its loot table; the rumor scrolls, the Honor
// Fragments and Flag, and the Carnelian combines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "rules/items/catalog.h"
#include "rules/items/effects.h"

namespace ks2::rules::items {

// ---- named and highest-growth pet eggs

inline constexpr ItemType ACE_GIANT_EGG = 597;
inline constexpr ItemType RIVER_SPIRIT_EGG = 598;
inline constexpr ItemType EYEBASHER_EGG = 987;
inline constexpr ItemType BLUE_CRAB_EGG = 988;
inline constexpr ItemType BLUE_CHINCHILLA_EGG = 989;
struct GrowthEgg {
  ItemType type;
  std::int64_t species;  // the species id it hatches, at the species' growth ceiling
  std::string_view pet;  // as its description names it
};
inline constexpr std::array<GrowthEgg, 5> MAX_GROWTH_EGGS{{
    {9400, 108, "an Ace Giant"},
    {9401, 81, "a Tri-Head Dragon"},
    {9402, 113, "a Blue Crab"},
    {9403, 15, "a Sand Giant"},
    {9404, 109, "a River Spirit"},
}};
// The species a highest-growth egg hatches, or nothing for any other item.
std::optional<std::int64_t> max_growth_species(ItemType type);

// ---- unpacks

// The grade-5 gem of kind k is G5_GEMS + k (design name: _G5).
inline constexpr ItemType G5_GEMS = 34045;
inline constexpr ItemType BIG_DIAMOND_BAG = 976;
inline constexpr ItemType STONE_OF_RAINBOW = 40020;
// Pack -> the stacks it turns into, in the order they land (one stack, or several).
const std::vector<std::pair<ItemType, Amount>>& UNPACKS();
// An unpack spec (one Stack or a list of Stacks) as its list of stacks. Throws
// core::ValueError for any other form or an empty list.
Stacks unpack_stacks(const Amount& spec);
// "10 Rubies", "1 Big Diamond", "10 Bags of Big Diamonds": the count and the catalog
// name, pluralised before its first " of " unless the count is 1.
std::string counted(ItemType type, std::int64_t n);

// ---- the Sealed Box

inline constexpr ItemType SEALED_BOX = 379;
inline constexpr ItemType SEALED_BOX_KEY = G5_GEMS + 9;
inline constexpr double SEALED_BOX_REST = 0.00555;
// One pool of a loot block: its weight and its prize: "items" (the item types in
// `values`), "gems" or "shape" (the grades in `values`), or "tier" (a pet tier).
struct LootPool {
  double weight = 1.0;
  std::string_view prize;
  std::span<const std::int64_t> values;
  std::string_view tier;
  std::int64_t qty = 1;
  bool announce = false;
};
struct LootBlock {
  double chance;
  std::span<const LootPool> pools;
};
extern const std::array<LootBlock, 1> SEALED_BOX_LOOT;

// ---- combines

inline constexpr std::array<ItemType, 11> RUMOR_SCROLLS{22001, 22002, 22003, 22004, 22005, 22006,
                                                        22007, 22008, 22009, 22010, 22011};
inline constexpr std::array<ItemType, 4> HONOR_FRAGMENTS{990, 991, 992, 993};
inline constexpr ItemType HONOR_FLAG = 994;
inline constexpr std::int64_t HONOR_FLAG_POINTS = 15;
// The NPC at which the fragments are combined and the flag is offered: the server takes
// them at the Deific quest's own NPC, and the cards name this one only when the quest
// table names none.
inline constexpr std::int64_t DEIFIC_NPC = 470;
inline constexpr std::int64_t CARNELIAN_NPC = 209;

struct CarnelianCombine {
  std::string_view grade;
  std::span<const ItemType> from;
  std::int64_t count;
  std::int64_t gold;
  std::span<const ItemType> into;
  std::string_view into_name;
};
extern const std::vector<ItemType> CARNELIAN_COARSE;
extern const std::vector<ItemType> CARNELIAN_COMMON;
extern const std::vector<ItemType> CARNELIAN_DELICATE;
extern const std::vector<ItemType> CARNELIAN_PERFECT;
extern const std::array<CarnelianCombine, 3> CARNELIAN_COMBINES;
// "coarse", "common" or "delicate" for a Carnelian the carnelian NPC combines; nothing
// otherwise (a Perfect Carnelian included).
std::optional<std::string_view> carnelian_grade(ItemType type);

// The authored catalog's sections of this family, and their use-effect rows.
void add_growth_eggs(Catalog& catalog);
void add_container_entries(Catalog& catalog);
void add_combine_entries(Catalog& catalog);
void add_container_rows(std::unordered_map<ItemType, UseEffectPtr>& table);

}  // namespace ks2::rules::items
