// The bag's sort order: the group an item type falls into, and the key that orders one
// bag entry (an item type and its quantity). The character store's bag Sort and the
// vault's Sort lay entries out in ascending key order: by group, by the group's own
// order, by item id, then the bigger stack first.
//
// Gear goes by doll slot, level and plus (or tier); healing potions before the shape
// potions; resistance gems, then diamonds, then stardusts, each by kind and grade; then
// pet items, other items, and the quest items last. Safe from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

struct SortKey {
  // The group's rank: gear 0, potion 1, gem 2, pet 3, other 4, quest 5.
  std::int64_t rank = 0;
  std::vector<std::int64_t> inner;  // the group's own order (empty for pet, other, quest)
  ItemType type = 0;
  std::int64_t neg_qty = 0;  // minus the quantity: a bigger stack first
  friend auto operator<=>(const SortKey&, const SortKey&) = default;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

// The key of a stack. Its group is the first that holds of quest item, gear, gem (a gem,
// diamond or stardust), potion (a heal or shape effect), pet (a pet effect, a blank stone
// or an egg), else "other".
SortKey sort_key(ItemType type, std::int64_t qty = 1);

}  // namespace ks2::rules::items
