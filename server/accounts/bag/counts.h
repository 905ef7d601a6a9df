// Counting what a stored character holds of some item types (bag stacks and worn pieces)
// and taking items out of its bag by type, largest stacks first; beside them the record of
// the NPCs whose once-a-character gift the character has had, and a gift the character hands
// to an NPC from its stored bag.
//
// An item-type set (`want`) is one type or a list of types, any of which counts; members
// are read as integers (decimal text counts as its number) and duplicates count once. A
// member without an integer reading throws core::ValueError before anything is taken.
// Worn pieces are counted, never taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The bag quantities plus the worn pieces of the wanted types; 0 for a null `want`.
std::int64_t count_items(const Json& character, const Json& want);
// The bag quantities of one type.
std::int64_t count_items_bag(const Json& character, std::int64_t item_type);
// Takes up to `count` wanted items out of the bag, largest stacks first (ties in the bag's
// own order), removing a stack that reaches 0; how many were taken. Changed in place, not
// saved.
std::int64_t remove_items(Json& character, const Json& want, std::int64_t count);
// As remove_items on the stored record, saved when anything was taken; 0 for no such
// character.
std::int64_t take_bag_items(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            const Json& want, std::int64_t count);

bool npc_gift_given(const Json& character, std::int64_t npc_id);
// Records the NPC's gift (once), saved when added.
void note_npc_gift(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t npc_id);

// A gift to an NPC: the give window's (bag slot, quantity) pairs, in order (a slot of
// proto's GIFT_EMPTY, or one the bag does not hold, passed over), read against the stored
// bag; the NPC takes the first stack whose type `takes` answers true for, as many as asked
// (at least 1, at most the stack), out of the stored bag in one save. The result is
// GIVE_ACCEPTED with the type and count taken, else GIVE_REFUSED with the first offered
// stack's type (0 when none) and nothing moved.
struct NpcGift {
  std::uint32_t result = 0;  // GIVE_ACCEPTED or GIVE_REFUSED (proto/codes.h)
  std::int64_t type = 0;
  std::int64_t taken = 0;
};
NpcGift give_to_npc(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& gifts,
                    const std::function<bool(std::int64_t type)>& takes);

}  // namespace ks2::server::accounts
