// The event calendar: for one event entry and one moment (epoch seconds, UTC), the openings
// near the moment, the opening it falls in, the next opening, an opening's length and end,
// a moment as a person reads it, and a standing event's respawn periods. Schedule dates and
// clocks are the server's wall clock (servertime); a clock skipped when the clocks spring
// forward takes the offset in force before (02:30 becomes 03:30 daylight time), one shown
// twice is its first, daylight-time occurrence.
//
// Two forms, combined when both are set: the anchored form (`anchor`, `every_days`,
// `day_offsets`, `times`) and the weekly rows (`weekly`: `day`, `time`, `weeks`, `minutes`).
// Nothing is cached: each call reads the entry as it stands.
//
// An unreadable weekly row is skipped with a warning, once per change of the event file.
// An entry the calendar cannot work with (a `weekly` that is not a list of objects, a
// number where a list belongs, an `every_days` or offset that is no whole number or lies
// beyond MAX_DAYS, a `minutes` that is no number, a clock outside 0-23:0-59) throws
// TableError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

inline constexpr std::array<std::string_view, 7> WEEKDAYS{"monday", "tuesday",  "wednesday", "thursday",
                                                          "friday", "saturday", "sunday"};
// The largest `every_days` or day offset (in days, either sign) the calendar works with.
inline constexpr std::int64_t MAX_DAYS = 1'000'000;

struct Clock {
  std::int64_t hour = 0, minute = 0;
  friend bool operator==(const Clock&, const Clock&) = default;
};
struct WeeklyRow {
  int weekday = 0;  // Monday 0 ... Sunday 6
  std::int64_t hour = 0, minute = 0;
  std::set<std::int64_t> weeks;  // empty: every week
  friend bool operator==(const WeeklyRow&, const WeeklyRow&) = default;
};
struct Date {
  int year = 1970;
  unsigned month = 1, day = 1;
  friend bool operator==(const Date&, const Date&) = default;
};
// [start, end): the start belongs to the opening, the end does not.
using Opening = std::pair<double, double>;

// "8:00" -> (8, 0); "8:00:30" -> (8, 0); "25:99" -> (25, 99); nothing for "8", "8.00",
// "8:00 AM" and "". Any value is read in its text form.
std::optional<Clock> _clock(const core::Json& text);
// The readable weekly rows in row order (logging the others).
std::vector<WeeklyRow> _weekly_rows(const Entry& spec);
// (weekday, hour, minute) per readable row.
KS2_BY_DESIGN std::vector<std::array<std::int64_t, 3>> weekly(const Entry& spec);
// 1 for the 1st to the 7th ... 5 for the 29th to the 31st.
int week_of_month(const Date& day);

// The starts of each form around the moment, ascending (repeats possible).
std::vector<double> _weekly_starts(const Entry& spec, double epoch);
std::vector<double> _anchored_starts(const Entry& spec, double epoch);
// Both forms, ascending, each instant once.
std::vector<double> _starts_near(const Entry& spec, double epoch);

// The own `minutes` of the weekly row an opening at `start` came from (by weekday and clock).
std::optional<double> _row_minutes(const Entry& spec, double start);
// An opening's length in seconds, at least 60.
double duration(const Entry& spec, std::optional<double> start = std::nullopt);
// When the opening begun at `start` ends (on the wall clock with `wall_clock` set).
double end_of(const Entry& spec, double start);
// The opening the moment falls in, or nothing.
std::optional<Opening> window(const Entry& spec, double epoch);
// The first start strictly after the moment, or nothing.
std::optional<double> next_start(const Entry& spec, double epoch);
// "Saturday 8:00 AM EDT", or "today 8:00 PM EDT" when the moment lies on the server date of
// `now` (the running clock when nothing).
std::string when_label(double epoch, std::optional<double> now = std::nullopt);

// A standing event's respawn period in seconds, at least 60 (`respawn_minutes`, 60 unset).
double respawn_seconds(const Entry& spec);
// The index of the period the moment falls in; throws TableError for a moment so far off
// that the index leaves the 64-bit range.
std::int64_t period(const Entry& spec, double epoch);
std::pair<double, double> period_window(const Entry& spec, double epoch);

}  // namespace ks2::rules::events
