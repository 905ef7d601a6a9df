// The item rules that the bank, the mailbox and the trade rules read, behind one small seam.
// By default every member answers from the item catalog of this library (rules/items*):
// names, stacking, quest items (the quest table's collect stages included), retired types
// and the Honor items, so that a game server built on the library needs no set-up. Tests
// put a small fake catalog in place with `install`.
//
// The rules call these functions only; none of them keeps a copy. Safe from any thread:
// `install` swaps the whole set under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::items_seam {

using ItemType = std::int64_t;

// The slots of the whole bag: 4 bags of 24, numbered 0 to 95 and stored under their
// decimal text.
inline constexpr std::int64_t SLOTS_PER_BAG = 24;
inline constexpr std::int64_t NUM_BAGS = 4;
inline constexpr std::int64_t TOTAL_SLOTS = SLOTS_PER_BAG * NUM_BAGS;
// The bag-full line of the item rules.
inline constexpr std::string_view BAG_FULL = "Inventory is full, please make space.";
// The line a player reads when a grant could neither land nor wait and some of it is gone.
inline constexpr std::string_view BAG_FULL_LOST =
    "Inventory is full, please make space. Some items were lost.";

struct ItemRules {
  // The catalog's display name of a type ("" for a type it lacks).
  std::function<std::string(ItemType)> name;
  // Quest items by type, by catalog mark, or asked for by a collect stage of a quest.
  std::function<bool(ItemType)> is_quest_item;
  // The narrower reading the Vault applies: the quest-item list or the catalog's mark.
  std::function<bool(ItemType)> is_marked_quest_item;
  std::function<bool(ItemType)> is_stackable;
  std::function<std::int64_t(ItemType)> max_stack;
  // The type that replaced a retired type, or nothing for a current type.
  std::function<std::optional<ItemType>(ItemType)> retired_to;
  // Rewrites a stored bag entry of a retired type (and its sack) in place; how many changed.
  std::function<std::int64_t(core::Json&)> retire_entry;
  // The Deific quest's Honor Fragments and the Honor Flag made of them.
  std::function<std::vector<ItemType>()> honor_items;
};

// Puts `rules` in place (a test's fake); a member left empty answers from the item catalog.
KS2_TEST_SEAM void install(ItemRules rules);
// Back to the item catalog.
KS2_TEST_SEAM void reset();

std::string name(ItemType type);
bool is_quest_item(ItemType type);
bool is_marked_quest_item(ItemType type);
bool is_stackable(ItemType type);
std::int64_t max_stack(ItemType type);
std::optional<ItemType> retired_to(ItemType type);
std::int64_t retire_entry(core::Json& entry);
std::vector<ItemType> honor_items();

// Whether a bag entry carries anything past its type and count: a true value under any
// other key (seated gems, Holy lines, a pet stone, a sack's contents, charges). Such an
// entry is never merged into a stack nor rebuilt as a plain row; it moves whole.
bool has_state(const core::Json& entry);

}  // namespace ks2::rules::items_seam
