// Giving a quest up, carrying a party member along, the event openings a quest was taken
// in, and the take-back of what a quest handed over for its own use.
//
// The take-back takes every unit the bag holds only of the quest's own items (those no
// other quest names and no shop sells: the quest rules' quest-only items); of any other
// type it takes at most what the quest itself handed over (the entry's "handed" counts),
// so a tool or parcel type the player also bought or found keeps the player's own.
// Worn pieces are never taken.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The lent tool and the errand's parcel types, and with `done` the quest's take_on_done
// items, out of the bag as above; `handed` is the entry's "handed" record (null: nothing
// handed). Changes the record in hand, saves nothing, logs nothing; how many were taken.
std::int64_t _take_lent(Json& character, std::int64_t quest_id, bool done, const Json& handed);

// Stands an active member on the quest's last stage, accepting it first when the member
// has no entry; true when it now stands there.
bool carry_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t quest_id);
// Deletes an active entry and takes back what it lent; true when it went.
bool drop_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t quest_id);
// One of the quest rules' quit codes (never QUIT_IN_BATTLE: the caller knows the fight).
std::uint32_t quit_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t quest_id);
// Stamps an entry with the event opening (and the PC) it was accepted in.
void mark_quest_opening(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, double opening, std::string_view pc = {});
// Deletes a done entry finished in another opening than the live one; true when it went.
bool clear_past_opening(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, double opening);
// The character select's back-fill: the take_on_done items of every done quest that are
// the quest's own items leave the bag; how many were taken.
std::int64_t clear_spent_items(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
