// The Deific quest's items and the timed guild runs: the honor combine (four fragments into
// one flag) and its offering on the week's Deific board, the carnelian combine, the week's
// Deific title family, and the guild run's summed fight time, lowest opponent level and
// personal best times.
//
// The offering changes two stores: the flag leaves the character store, which is written
// first, and only then do the points reach the board (written whole at once), so a crash
// between them can cost the flag but never pays the points twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/deific/board.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// "ok", "missing" or "full".
std::string_view combine_honor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The character's Deific points this week after the offering; nothing without a flag in the
// bag, or when the character store could not write the flag's leaving (the flag is kept).
std::optional<std::int64_t> offer_honor_flag(CharacterStore& store, rules::deific::Board& board,
                                             std::string_view identity_hex, std::int64_t char_id);
// ("ok", the type made), ("missing", 0), ("gold", 0) or ("full", 0).
std::pair<std::string_view, std::int64_t> combine_carnelians(CharacterStore& store,
                                                             std::string_view identity_hex,
                                                             std::int64_t char_id, std::string_view grade);
// One title of the Deific family held (0: none), worn when a family title or nothing was.
bool set_deific_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t title_id);

// {"seconds": the run's summed seconds to one decimal, "level": its lowest opponent level}
// on an active entry; nothing otherwise.
std::optional<Json> note_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t quest_id, double seconds, std::int64_t level);
// A won fight of a timed guild run: its seconds and its lowest opponent level (a monster
// without one counts 1) noted on the character's active guild quest by note_run; nothing
// when it runs none.
std::optional<Json> note_guild_fight(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, double seconds, const std::vector<Json>& monsters);
// The first active guild quest of the log, or nothing.
std::optional<std::int64_t> active_guild_quest(const Json& character);
// True when `seconds` (kept to two decimals) beats the personal best for the quest.
bool record_time(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t quest_id, double seconds);

}  // namespace ks2::server::accounts
