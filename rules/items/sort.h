// The bag's sort order: the group an item type falls into, and the key that orders one
// bag entry (an item type and its quantity). The character store's bag Sort and the
// vault's Sort lay entries out in ascending key order: by group, by the group's own
// order, by item id, then the bigger stack first.
//
// Gear goes by doll slot, level and plus (or tier); healing potions before the shape
// potions; resistance gems, then diamonds, then stardusts, each by kind and grade; then
// pet items, other items, and the quest items last. Safe from any thread.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

// The groups in sort order; a group's place here is its rank.
inline constexpr std::array<std::string_view, 6> SORT_GROUPS{"gear", "potion", "gem",
                                                             "pet",  "other",  "quest"};

struct SortKey {
  std::int64_t rank = 0;            // the group's place in SORT_GROUPS
  std::vector<std::int64_t> inner;  // the group's own order (empty for pet, other, quest)
  ItemType type = 0;
  std::int64_t neg_qty = 0;  // minus the quantity: a bigger stack first
  friend auto operator<=>(const SortKey&, const SortKey&) = default;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

// The group of an item type: the first that holds of quest item, gear, gem (a gem,
// diamond or stardust), potion (a heal or shape effect), pet (a pet effect, a blank
// stone or an egg), else "other".
KS2_BY_DESIGN std::string_view sort_group(ItemType type);
// The key of a stack: its group's rank first.
SortKey sort_key(ItemType type, std::int64_t qty = 1);

}  // namespace ks2::rules::items
