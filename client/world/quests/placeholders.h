// The text placeholders of dialogue pages and stage objectives, filled from the quest log
// or from the session's pushed records. Each expansion is a plain function: it first makes
// a cheap substring test and returns the text unchanged when that fails; otherwise every
// match is replaced on its own by the value found or by a fixed plain fallback. A brace
// text that does not match a pattern exactly stays as typed.
//
// A numbered placeholder is "{", its name, ":", one or more ASCII digits (the quest id)
// and "}". A digit run too long for a quest id (more than a u32 holds) names no quest:
// the placeholder shows its fallback. One scanner serves every pattern.
//
// By source: scan.cpp (the scanner and the helpers the expansions share), pick_text.cpp
// (the log's picks: suspects, hunt, fetch, treasure), errand_text.cpp (errands, quizzes,
// where an NPC stands), board_text.cpp (forging, the battle pet, the mute, the Deific
// round, the weekly boards), session_text.cpp (timed events, Master and Disciple, the
// last redeem prize).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/world/npc.h"
#include "client/world/quests/log.h"

namespace ks2::client::net::session {
class Session;
struct Prize;
}  // namespace ks2::client::net::session

namespace ks2::client::world::quests {

// ---- The scanner
// Given the text after an opening, the length of the match that follows it (the closing
// "}" included) and its replacement; nothing when the text does not match there.
using Matcher = std::function<std::optional<std::pair<std::size_t, std::string>>(std::string_view rest)>;
// Every match of `opening` followed by what `match` takes, replaced left to right.
std::string replace_each(std::string_view text, std::string_view opening, const Matcher& match);
// "{" name ":" digits "}" replaced by fill(the quest id; nothing for a run too long).
std::string replace_numbered(std::string_view text, std::string_view name,
                             const std::function<std::string(std::optional<std::int64_t>)>& fill);
// Every occurrence of `key` replaced (the text unchanged when there is none).
std::string replace_key(std::string text, std::string_view key, std::string_view value);
// `n` with a comma between each group of three digits.
std::string grouped(std::int64_t n);
// "Map" and the number zero-padded to three digits.
std::string map_stem(std::int64_t number);

// ---- Events, mentor and prize
inline constexpr std::array<std::string_view, 5> MENTOR_KEYS{"{disciples}", "{master}", "{redeem}",
                                                             "{enlisted}", "{prize}"};
// Seconds as a short clock: "2 days", "47:59 hours", "59:59"; 0:00 for none or negative.
std::string _clock(double seconds);
// The event placeholders {event_next:KEY} (the event's next opening) and {event_left:KEY}
// (the time left while it is open); `now` the session's monotonic clock (nothing: the
// session's own).
std::string expand_events(std::string text, const net::Session* session,
                          std::optional<double> now = std::nullopt);
std::string expand_mentor(std::string text, const net::Session* session);
std::string prize_name(const net::session::Prize* prize);

// ---- Suspects, hunt, fetch and treasure
std::string expand_suspects(std::string text, const QuestLog& log);
std::string expand_hunt(std::string text, const QuestLog& log);
std::string expand_fetch(std::string text, const QuestLog& log);
std::string expand_treasure(std::string text, const QuestLog& log);
// "<zone> (<col>,<row>)"; "the spot on your map" for no spot.
std::string treasure_label(const std::optional<Spot>& spot);

// ---- Errands and quiz
inline constexpr std::int64_t HUD_CELL_W = 16;
inline constexpr std::int64_t HUD_CELL_H = 8;
inline constexpr std::string_view ERRAND_NO_ROUTE = "one moment...";
inline constexpr std::string_view ERRAND_DONE = "";
// One yellow run: place, the cell numbers, the tail.
std::string npc_place(const npc::NPCDef& npc, std::string_view tail = "");
// The current stop as one phrase; nothing while the quest is not active or no stop is known.
std::optional<std::string> errand_stop_label(const QuestLog& log, std::int64_t qid,
                                             std::string_view tail = "");
std::string expand_errand(std::string text, const QuestLog& log);
// Each `quiz` choice becomes one choice per answer of its quest's question; a quiz value
// that is no quest id drops the choice (logged once).
std::vector<Json> expand_quiz(const std::vector<Json>& choices, const QuestLog& log);
std::string _item_name(std::optional<std::int64_t> item_type);

// ---- Forging and the battle pet
inline constexpr std::array<std::string_view, 5> FORGING_KEYS{
    "{forging}", "{forging_rank}", "{forging_level}", "{forging_ore}", "{forging_next}"};
inline constexpr std::string_view PET_BOND_KEY = "{pet_bond}";
inline constexpr std::string_view PET_DEFILE_KEY = "{pet_defile}";
std::string expand_forging(std::string text, const net::Session* session);
std::string expand_pet_bond(std::string text, const net::Session* session);
std::string expand_pet_defile(std::string text, const net::Session* session);

// ---- Mute, deific round and the weekly boards
inline constexpr std::array<std::string_view, 3> MUTE_KEYS{"{mute_offense}", "{mute_wait}", "{mute_fee}"};
inline constexpr std::array<std::string_view, 4> DEIFIC_KEYS{"{deific_board}", "{deific_mine}",
                                                             "{deific_last}", "{deific_left}"};
inline constexpr std::array<std::string_view, 4> PVP_KEYS{"{pvp_board}", "{pvp_mine}", "{pvp_last}",
                                                          "{pvp_left}"};
// The Deific round kinds' target codes in the picks push, and the week's titles by tier.
inline constexpr std::int64_t DEIFIC_FRAGMENT = 1, DEIFIC_PET = 2;
inline constexpr std::array<std::string_view, 3> DEIFIC_TIER_NAMES{"Prayed Commander", "Blessed Berserker",
                                                                   "Humble Fighter"};
// n with its ordinal suffix: 1st, 2nd, 3rd, 4th, 11th, 21st ...
std::string ordinal(std::int64_t n);
std::string expand_mute(std::string text, const net::Session* session);
std::string expand_deific(std::string text, const QuestLog& log);
std::string expand_deific_board(std::string text, const net::Session* session);
std::string expand_pvp(std::string text, const net::Session* session);

}  // namespace ks2::client::world::quests
