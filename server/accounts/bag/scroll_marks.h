// Teleport scroll marks: a winged scroll (a teleport scroll of kind "mark") records a place
// {"map", "x", "y"} on its own bag entry at its first use, split off its stack first, so
// the mark travels with that one scroll and the rest of the stack stays blank. A marked
// entry carries state, so the bag never stacks onto it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The mark, x and y held within 0..MAX_COORD; the map as given.
Json _clamped_mark(std::int64_t map_no, std::int64_t x, std::int64_t y);
// A copy of the entry's mark, or nothing for a blank entry (no mark, or a map of 0 or less).
std::optional<Json> scroll_mark(const Json* entry);
// Slot -> a copy of its mark, for every marked entry of the bag.
std::map<std::int64_t, Json> scroll_marks(const Json* character);
// One item of the stack in `slot` alone in a slot of its own (the stack's own slot when it
// holds one; else the lowest free open slot, given a plain {"type", "qty": 1}); nothing
// when the slot is empty or no open slot is free. Changes the record in hand.
std::optional<std::int64_t> _split_one(const CharacterStore& store, Json& character, std::int64_t slot);
// Marks one winged scroll of the stack in `slot`: the slot it now stands in and a copy of
// the mark. Refused (nothing changes, nothing saved) for a missing character, a map of 0
// or less, a slot that holds no winged scroll, a scroll already marked, or no free slot for
// the split. Saves on success.
std::optional<std::pair<std::int64_t, Json>> mark_scroll(CharacterStore& store, std::string_view identity_hex,
                                                         std::int64_t char_id, std::int64_t slot,
                                                         std::int64_t map_no, std::int64_t x, std::int64_t y);
// Moves a record's old character-level "scroll_mark" onto its first blank winged scroll
// (dropping it when none can take it); true when the field was there. Saves nothing.
bool adopt_scroll_mark(const CharacterStore& store, Json* character);

}  // namespace ks2::server::accounts
