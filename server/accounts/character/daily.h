// What a stored character counts per day: each daily quest's completions, the seals of a
// seal quest (with the dragon-rock mark that raises the day's cap), the guild quests, the
// Deific rounds and the Survival Test starts; the one-time mark of a won round 10 of the
// Survival Test; and two writes onto an active quest entry (an errand's landed stones, a
// party member's copy of the Deific round).
//
// Day keys come from the server clock (US Eastern wall time, rules/common/servertime.h):
// the server reset day turns at 05:00, a quest's day at its own reset hour (else 05:00),
// the survival day at midnight. Keys are only compared for equality: a record of another
// day reads 0 and the first note of a new day replaces it. A `day` argument given as
// non-empty text stands in for the current day.
//
// Readers take the record and the current moment (epoch seconds) and change nothing.
// Writers find the record, change it in place and save; a writer that finds no character
// writes nothing. None of them applies a cap: callers compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/accounts/bag/consume_seam.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The three day keys at a moment.
std::string server_day(double now);
std::string quest_day(std::int64_t quest_id, double now);
std::string survival_day(double now);

std::int64_t daily_done(const Json& character, std::int64_t quest_id, double now, std::string_view day = {});
std::int64_t note_daily(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, std::string_view day = {});

std::int64_t seals_today(const Json& character, double now, std::string_view day = {});
// The day's seal cap: the quest's seal block's `rock_daily` (20) on a day the dragon rock
// was used, else its `daily` (5). `quest` null reads as no block.
std::int64_t seal_cap(const Json& character, const Json& quest, double now, std::string_view day = {});
std::int64_t note_seal(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view day = {});

enum class SealRock { ok, already, gone };
std::string_view seal_rock_word(SealRock r);  // "ok", "already", "gone"
// Uses the dragon rock in `slot`: one is taken through `bag`, which refuses a slot that
// holds no dragon rock (gone), and the day's seal cap rises. A second rock the same day is not taken.
SealRock use_seal_rock(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                       std::int64_t char_id, std::int64_t slot);

std::int64_t guild_daily_count(const Json& character, double now, std::string_view day = {});
std::int64_t note_guild_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::string_view day = {});
std::int64_t deific_rounds_today(const Json& character, double now, std::string_view day = {});
std::int64_t note_deific_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::string_view day = {});

std::int64_t survival_runs_today(const Json& character, std::string_view kind, double now,
                                 std::string_view day = {});
std::int64_t note_survival_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::string_view kind);
void note_survival_pc_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          std::string_view run_id, std::string_view pc);
// True when the mark was new.
bool note_survival_junior(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

// On an active quest entry only.
void note_errand_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t quest_id, std::int64_t qty);
// Stores the member's own copy of the mover's Deific round (its own next fragment and pet
// floor); true when the entry's round was replaced. A null or empty round is refused.
bool set_deific_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t quest_id, const Json& rnd);

}  // namespace ks2::server::accounts
