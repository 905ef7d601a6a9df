// A player kill on the record's side: the loser's toll, the killer's count, and the prison
// sentence (set, served by online time, ended outside the cell). The handlers decide who
// loses, who is sent down for how long and in which cell; these move the fields and save.
//
// "jail" is {"left": seconds still to serve, "cell", "by", "at"}; a record is in prison
// exactly when it holds that map.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The toll of a level whose bar to the next level is `bar`: bar x 0.01, cut toward zero.
std::int64_t pk_toll_of(std::int64_t bar);
// The sentence the record serves, or null.
const Json* jail_of(const Json* character);
// The cells that prisoners other than `char_id` hold now.
std::set<std::int64_t> held_cells(CharacterStore& store, std::int64_t char_id);
// Strikes the loser's toll (never more than the exp it holds into its level), sets "hp" to 1,
// saves; (record, exp struck), (nothing, 0) for a missing character.
std::pair<std::optional<Json>, std::int64_t> pk_toll(CharacterStore& store, std::string_view identity_hex,
                                                     std::int64_t char_id);
// The new kill count; 0 for a missing character.
std::int64_t note_pk_kill(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// Sets a sentence of at least 1 second (replacing one running) and moves the saved spot into
// the cell when the prison has one.
std::optional<Json> jail_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t seconds, std::int64_t cell, std::string_view by);
// Counts served seconds; the seconds left, or nothing when free or missing. Saves every call.
std::optional<std::int64_t> serve_jail(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t seconds);
// Ends the sentence; a prisoner saved on the prison map stands outside its cell.
std::optional<Json> release_character(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id);

}  // namespace ks2::server::accounts
