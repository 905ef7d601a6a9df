// The Guild War's week: which war week a moment belongs to, the key that names it, every
// moment of its schedule, whether registration is open, and the round and phase a moment
// falls in. The week runs from Friday 15:00 to the next Friday 15:00 on the server's wall
// clock (US Eastern, with daylight saving): registration to Saturday 17:00, two rounds on
// Saturday and two on Sunday at 18:00 and 21:00, each 15 minutes of preparation and 60 of
// battle.
//
// The war's present is the wall clock, unless KS2_GUILD_WAR_CLOCK names a file that holds
// the epoch to read instead (a harness moves the war on by rewriting it; read at every call).
#pragma once

#include <date/date.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"

namespace ks2::rules::guildwar {

// A moment of the schedule: days after the war Friday, and the wall-clock time.
struct At {
  int day;
  unsigned hour, minute;
};

inline constexpr unsigned FRIDAY = 4;  // Monday 0
inline constexpr At REG_OPEN{0, 15, 0};
inline constexpr At REG_CLOSE{1, 17, 0};
inline constexpr std::array<At, 4> ROUND_STARTS{At{1, 18, 0}, At{1, 21, 0}, At{2, 18, 0}, At{2, 21, 0}};
inline constexpr int PREP_MINUTES = 15;
inline constexpr int BATTLE_MINUTES = 60;
inline constexpr int ANNOUNCE_MINUTES = 60;

inline constexpr std::uint32_t PHASE_NONE = 0;
inline constexpr std::uint32_t PHASE_PREP = 1;
inline constexpr std::uint32_t PHASE_BATTLE = 2;

using Date = date::year_month_day;

struct RoundTimes {
  double start = 0, battle = 0, end = 0, announce = 0;
  friend bool operator==(const RoundTimes&, const RoundTimes&) = default;
};

struct Times {
  double reg_open = 0, reg_close = 0;
  std::array<RoundTimes, 4> rounds{};
  friend bool operator==(const Times&, const Times&) = default;
};

struct Phase {
  std::optional<int> round;  // 0 to 3, nothing outside every round
  std::uint32_t phase = PHASE_NONE;
  double left = 0.0;  // seconds until the phase ends
  friend bool operator==(const Phase&, const Phase&) = default;
};

// The war's present moment in epoch seconds: the clock file's number when
// KS2_GUILD_WAR_CLOCK names one (the last number read well when the file is missing or
// does not hold a finite number), else the wall clock.
double clock();
// Forgets the last number read from the clock file (tests).
KS2_TEST_SEAM void reset_clock();
// Parses a clock file's text: a finite decimal number, white space around it allowed.
std::optional<double> parse_clock_text(std::string_view text);

// The Friday of the war week that the moment (the war's present when nothing) falls in.
Date war_friday(std::optional<double> epoch = std::nullopt);
// That Friday as "2026-03-06".
std::string week_key(std::optional<double> epoch = std::nullopt);
// Every moment of the war week of that Friday.
Times times(Date friday);
// The same for a week key, as a test names a week; throws core::ValueError when it is not
// an ISO date.
KS2_TEST_SEAM Times times(std::string_view week_key);
// Parses a week key ("2026-03-06"); nothing when it is not an ISO calendar date.
KS2_TEST_SEAM std::optional<Date> parse_week_key(std::string_view key);
std::string format_date(Date d);

// Whether registration is open: from the Friday's 15:00 (inclusive) to Saturday 17:00.
bool registration_open(std::optional<double> epoch = std::nullopt);
// The round and phase of the moment with the seconds left in it.
Phase phase(std::optional<double> epoch = std::nullopt);

}  // namespace ks2::rules::guildwar
