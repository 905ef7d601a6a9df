// Rearranging what a stored character's bag already holds, without adding or taking
// anything: dragging a stack onto another slot, setting part of a plain stack apart, and
// the Sort, which lays the whole bag out again from slot 0.
//
// The Sort's layout (`_sorted_layout`) serves any slot map of entries: the bag with its 96
// slots and the vault with its 72. Pieces (a type that does not stack, or an entry with
// state) move whole with every field; plain stacks of one type are merged and cut again
// at the type's stack limit. A layout that would change a count, or not fit, is refused
// and nothing moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_SPLIT_GONE = "That stack is no longer there.";
inline constexpr std::string_view REFUSE_SPLIT_ITEM = "That item cannot be split.";
inline constexpr std::string_view REFUSE_SPLIT_SINGLE = "There is only one of those.";
inline constexpr std::string_view REFUSE_SPLIT_QTY = "Choose fewer than the whole stack.";

// Drags the entry of `src` onto `dst`: onto an empty slot it moves; onto a plain stack of
// the same stackable type it merges up to the stack limit (the rest stays in `src`);
// otherwise the two swap. The record after, saved once; nothing, with nothing changed,
// for a missing character, an empty `src`, `src` equal to `dst` (a stack never merges with
// itself) or a slot outside 0..95.
std::optional<Json> move_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t src, std::int64_t dst);

// Keeps `slot` stocked with at least `qty` of `item_type` (a scripted character's stock):
// a slot holding fewer of that type is topped up; one holding another item has it moved to
// the lowest free slot of the bag first. False, with nothing changed, when that item has
// nowhere to go (a full bag: it is never written over), for a missing character or a slot
// outside 0..95; true once the slot holds the stock.
bool restock_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t item_type, std::int64_t qty);

struct Split {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::optional<std::int64_t> slot;  // the new stack's slot
};
// Sets `qty` of the plain stack in `slot` apart, into the lowest free slot of the stack's
// own page when it has one, else the lowest free open slot of the bag. `item_type` is what
// the client showed in the slot: a slot that now holds something else is refused. Refusals
// in order: REFUSE_SPLIT_GONE, REFUSE_SPLIT_ITEM, REFUSE_SPLIT_SINGLE, REFUSE_SPLIT_QTY
// (a count of 0 or less, or the whole stack or more), BAG_FULL; (nothing, "no character",
// nothing) for a missing character. A refusal changes and saves nothing.
Split split_stack(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t qty, std::int64_t item_type);

// The Sort's layout of `slots` (slot text -> entry): entry k stands in slot k. Nothing when
// the counts per type would change (a type whose plain stacks add up to 0 or less) or when
// more than `capacity` entries would be needed; the walk stops as soon as it passes the
// capacity, so a huge stored count never builds a huge list. Changes nothing.
std::optional<std::vector<Json>> _sorted_layout(const Json& slots, std::int64_t capacity);

// The lowest slot below `capacity` whose text a slot map (the vault's items, a sack's rows)
// lacks, as that text; nothing when all are taken.
std::optional<std::string> lowest_free_key(const Json& slots, std::int64_t capacity);
// Stacks `take` of a plain `type` into a slot map: onto its plain entries of the type in
// ascending numeric slot order (then those under keys that are no number, in stored order)
// up to the stack limit, then new {"type", "qty"} entries in
// the lowest free slots below `capacity`. How many went in.
std::int64_t stack_into(Json& slots, std::int64_t type, std::int64_t take, std::int64_t capacity);

// The bag window's Sort over all four pages. The record (sorted, or as it was when the
// layout was refused, which is logged); nothing for a missing character.
std::optional<Json> sort_bag(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
