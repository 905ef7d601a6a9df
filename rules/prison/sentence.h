// Player kill and prison: what a kill costs, the sentence a kill count earns, the prison
// dice, a Game Master's sentence in seconds, the words for a length of prison time and the
// notices. Pure rules over numbers and texts; the game server keeps the kill counts and the
// prisoners, from its own fight records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/common/rng.h"

namespace ks2::rules::prison {

// The share of its level's experience bar a player kill's loser loses.
inline constexpr double EXP_SHARE = 0.01;
// The Assassin title, given with a character's second kill.
inline constexpr std::int64_t ASSASSIN_TITLE = 90;

// A chance of prison and its length in seconds.
struct Sentence {
  double chance = 0.0;
  std::int64_t seconds = 0;
  friend bool operator==(const Sentence&, const Sentence&) = default;
};
inline constexpr double FIRST_CHANCE = 0.1;
inline constexpr std::int64_t FIRST_HOURS = 1;
inline constexpr double SECOND_CHANCE = 0.5;
inline constexpr std::int64_t SECOND_HOURS = 2;
// The third kill's hours; each later kill doubles the one before.
inline constexpr std::int64_t THIRD_HOURS = 4;

inline constexpr std::string_view HOUR_ENV = "KS2_PRISON_HOUR";
inline constexpr std::string_view SWITCH_ENV = "KS2_PK_PRISON";
inline constexpr std::int64_t DEFAULT_HOUR = 3600;

// Seconds of one game hour of prison: KS2_PRISON_HOUR, read on the first call. Unset or
// empty gives 3600; a value that is not a positive whole number gives 3600 and a warning.
std::int64_t HOUR();
// The same reading of `text` (nothing: unset), logging its warning.
std::int64_t hour_from(std::optional<std::string_view> text);
// The line that refuses a KS2_PRISON_HOUR text (nothing: unset) that is set and not a
// positive whole number, which the server's start refuses; nothing when it is usable.
std::optional<std::string> hour_problem(std::optional<std::string_view> text);
std::optional<std::string> hour_problem();

// The sentence of a kill count (the new kill counted; a real count is cut toward zero). From
// the third kill on the length doubles, held at the largest 64-bit count of seconds.
Sentence sentence(double kills, std::int64_t hour = HOUR());
// The prison dice: KS2_PK_PRISON (read at every call, blanks and case ignored) "always" or
// "never" decides; otherwise one draw from `rng`, yes when below `chance`.
bool roll(double chance, rng::Source* rng = nullptr);
// A Game Master's game minutes in seconds: minutes x hour / 60, half to even, at least 1.
std::int64_t gm_seconds(double minutes, std::int64_t hour = HOUR());
// "2 hours 30 minutes", "1 hour", "45 minutes", "0 minutes": whole game minutes, any part
// of one counting whole.
std::string duration_label(double seconds, std::int64_t hour = HOUR());

// The notices; {time} comes from duration_label, {name} is a character's name, {exp} the
// experience lost.
inline constexpr std::string_view JAILED =
    "You have been sent to prison for {time}. Only time spent in the game counts.";
inline constexpr std::string_view JAILED_BY_GM = "A Game Master has sent you to prison for {time}.";
inline constexpr std::string_view TIME_LEFT = "You are in prison: {time} left to serve.";
inline constexpr std::string_view RELEASED = "You have served your time. You are free to leave the prison.";
inline constexpr std::string_view RELEASED_BY_GM = "A Game Master has released you from prison.";
// The loser's and the fled fighter's notices: these fixed pieces with the home town's name
// (map 3, as the zone registry labels it) between them.
inline constexpr std::string_view SLAIN_HEAD = "You were slain by {name} and wake in ";
inline constexpr std::string_view FLED_HEAD = "You fled from {name} and wake in ";
inline constexpr std::string_view LOST_TAIL = ", {exp} exp lost.";
inline constexpr std::int64_t HOME_MAP = 3;
std::string SLAIN();
std::string FLED();
inline constexpr std::string_view KILL = "You have slain {name}.";
inline constexpr std::string_view ASSASSIN = "You are now known as an Assassin.";
inline constexpr std::string_view NO_TELEPORT = "You cannot leave the prison.";
inline constexpr std::string_view NO_TELEPORT_TO = "That player is somewhere you cannot follow.";
inline constexpr std::string_view GM_JAILED = "{name} is in prison for {time}.";
inline constexpr std::string_view GM_RELEASED = "{name} is released.";
inline constexpr std::string_view GM_NOT_JAILED = "{name} is not in prison.";
inline constexpr std::string_view GM_USAGE = "Usage: /prison Name minutes";

}  // namespace ks2::rules::prison
