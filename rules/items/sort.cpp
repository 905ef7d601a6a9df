/*
 * Places an item type in one of six groups and builds the key that orders bag entries. group_of
 * runs the tests in a fixed order and the first match wins; sort_group turns the result into its
 * name, and sort_key adds the group's own ordering, the type and the negated quantity. Keys
 * compare member by member with the rank first, so inner lists of different lengths never meet
 * across groups.
 */
#include "rules/items/sort.h"

#include <algorithm>
#include <limits>

#include "rules/common/table_value.h"
#include "rules/items/bonus.h"
#include "rules/items/detail.h"
#include "rules/items/effects.h"
#include "rules/items/equip.h"
#include "rules/items/named.h"
#include "rules/items/quest.h"
#include "rules/items/upgrade.h"
#include "rules/pets/pets.h"

namespace ks2::rules::items {

namespace {

// The values serve both as the rank in a key and as the index into SORT_GROUPS, so the two lists
// must keep the same order.
enum Group : std::int64_t { GEAR, POTION, GEM, PET, OTHER, QUEST };

constexpr std::array<std::string_view, 4> POTION_EFFECTS{EFFECT_HEAL, EFFECT_SHAPESHIFT, EFFECT_SHAPE_REDUCE,
                                                         EFFECT_SHAPE_GIFT};
constexpr std::array<std::string_view, 10> PET_EFFECTS{
    EFFECT_PET_INTIMACY, EFFECT_PET_EXP,     EFFECT_TIER_EGG,    EFFECT_PET_GROWTH, EFFECT_PET_RESET,
    EFFECT_PET_LIFESPAN, EFFECT_PET_LOYALTY, EFFECT_PET_CRYSTAL, EFFECT_PET_STONE,  EFFECT_BOND_ITEM};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& set, std::string_view kind) {
  return std::find(set.begin(), set.end(), kind) != set.end();
}

bool is_egg(ItemType type) {
  try {
    const auto eggs = pets::egg_types();
    return std::find(eggs.begin(), eggs.end(), type) != eggs.end();
  } catch (const std::exception& e) {
    // A damaged egg field of the pet table makes no item an egg; the bag still sorts.
    detail::logger()->warn("the pet table's eggs cannot be read ({}); no item sorts as an egg", e.what());
    return false;
  }
}

// The group, and the use effect when the group was found by it.
Group group_of(ItemType type, UseEffectPtr* effect) {
  // The order of tests matters: a quest item that can also be worn is QUEST, not GEAR.
  if (is_quest_item(type)) return QUEST;
  if (is_gear(type)) return GEAR;
  if (gem_info(type) || is_stardust(type)) return GEM;
  UseEffectPtr use = use_effect(type);
  // Filled in only once the quest, gear and gem tests have failed; for those groups the caller's
  // pointer stays null.
  if (effect) *effect = use;
  if (among(POTION_EFFECTS, use->effect)) return POTION;
  if (among(PET_EFFECTS, use->effect) ||
      std::find(BLANK_STONES.begin(), BLANK_STONES.end(), type) != BLANK_STONES.end() || is_egg(type)) {
    return PET;
  }
  return OTHER;
}

// A whole number of an entry's field: 0 when absent, null or not a number.
std::int64_t whole_or_zero(const core::Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return 0;
  return table_value::integer_part(*it).value_or(0);
}

std::vector<std::int64_t> gear_key(ItemType type) {
  const auto eq = equip_info(type);
  const auto slot = eq ? doll_index(eq->slot) : std::nullopt;
  // Gear without a known doll slot gets a rank one past the last slot index, which puts it after
  // all slotted gear.
  const std::int64_t rank =
      slot ? static_cast<std::int64_t>(*slot) : static_cast<std::int64_t>(EQUIP_SLOTS.size());
  const std::int64_t level = eq ? eq->level.value_or(0) : 0;
  std::int64_t third = aod_plus(type);
  // The tier stands in only where the name carries no plus: a +3 piece yields 3 whatever its tier,
  // and a plain piece of tier 2 yields 2.
  if (third == 0) third = whole_or_zero(get_raw(type)->record, "tier");
  return {rank, level, third};
}

std::vector<std::int64_t> gem_key(ItemType type) {
  const auto info = gem_info(type);
  if (!info) return {2, 0, 0};  // a stardust
  // The leading number splits the group into gems 0, diamonds 1 and stardusts 2, so a gem of kind
  // 3 and grade 2 becomes {0, 3, 2}.
  return {info->family == "gem" ? 0 : 1, info->kind, info->grade};
}

}  // namespace

std::string_view sort_group(ItemType type) {
  return SORT_GROUPS[static_cast<std::size_t>(group_of(type, nullptr))];
}

SortKey sort_key(ItemType type, std::int64_t qty) {
  UseEffectPtr effect;
  const Group group = group_of(type, &effect);
  // The lowest 64-bit quantity has no negation: it is held at the largest key.
  const std::int64_t neg =
      qty == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -qty;
  // With the quantity negated, stacks of 50 and 20 become -50 and -20, and ascending order puts
  // the 50 first.
  SortKey key{.rank = group, .inner = {}, .type = type, .neg_qty = neg};
  switch (group) {
    case GEAR:
      key.inner = gear_key(type);
      break;
    case GEM:
      key.inner = gem_key(type);
      break;
    case POTION:
      // Heals get 0 and the shape effects 1; the type id then orders potions within each half.
      key.inner = {effect && effect->effect == EFFECT_HEAL ? 0 : 1};
      break;
    default:
      break;
  }
  return key;
}

}  // namespace ks2::rules::items
