/*
 * Works out when an event is open from its authored schedule, on the server's wall clock. Weekly
 * rows and anchored cycles are each expanded into the start times around a moment, then merged
 * into one ascending list without repeats. window and next_start scan that list, and end_of gives
 * a start its closing time from the row's or the event's minutes. Respawn periods are separate:
 * plain equal slices of epoch time that use no calendar. Nothing is cached here, so each question
 * reads the entry again.
 */
#include "rules/events/calendar.h"

#include <date/date.h>

#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/common/table_value.h"
#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using core::Json;
constexpr std::int64_t DAY = 86400;

using detail::where;

// Blanks around removed, ASCII lower case, first three characters: "Sat" and " SATURDAY ".
std::string day_text(const Json& v) {
  std::string s = v.is_null() ? std::string() : text_of(v);
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s.substr(0, 3);
}

// The index found is also the number of days after Monday, which is how _weekly_starts uses it.
// Text shorter than three letters matches no day.
std::optional<int> weekday_of(const std::string& three) {
  for (std::size_t i = 0; i < WEEKDAYS.size(); ++i) {
    if (three.size() == 3 && WEEKDAYS[i].substr(0, 3) == three) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Gives a reference into `spec`, which must outlive it. An unset value comes back as it is, so
// callers test it with truthy before walking it. A row that is not an object throws here, while a
// row with an unreadable day or time is only skipped later, in _weekly_rows.
const Json& rows_of(const Entry& spec) {
  const Json& rows = core::member(spec, "weekly");
  if (!core::truthy(rows)) return rows;
  if (!rows.is_array()) throw TableError(where(spec) + ": weekly is not a list");
  for (const Json& row : rows) {
    if (!row.is_object())
      throw TableError(where(spec) + ": a weekly entry is not an object: " + literal(row));
  }
  return rows;
}

// The calendar date is the server's, so "today" turns over at the server's midnight.
date::sys_days date_of(double epoch) {
  const servertime::Reading r = servertime::now(epoch);
  return date::sys_days{date::year{r.year} / date::month{r.month} / date::day{r.day}};
}

// A date and a clock of the server's wall clock as epoch seconds.
double form(const Entry& spec, date::sys_days day, std::int64_t hour, std::int64_t minute) {
  // _clock accepts whatever integers it reads, so this is where a time such as "25:00" is refused,
  // when a start is built from it.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw TableError(where(spec) + ": no such clock: " + std::to_string(hour) + ":" + std::to_string(minute));
  }
  const date::year_month_day ymd{day};
  try {
    return static_cast<double>(servertime::to_epoch(
        static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
        static_cast<unsigned>(hour), static_cast<unsigned>(minute)));
  } catch (const core::ValueError& e) {
    throw TableError(where(spec) + ": " + e.what());
  }
}

// A count of days from the table, within MAX_DAYS either way.
std::int64_t days(const Entry& spec, const Json& v, std::string_view what) {
  const auto n = read_int(v);
  if (!n) throw TableError(where(spec) + ": " + std::string(what) + " is not a whole number: " + literal(v));
  if (*n > MAX_DAYS || *n < -MAX_DAYS) {
    throw TableError(where(spec) + ": " + std::string(what) + " is beyond " + std::to_string(MAX_DAYS) +
                     " days");
  }
  return *n;
}

// "2026-03-08" and nothing else.
std::optional<date::sys_days> iso_date(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // With all eight positions known to be digits, the std::stoi calls below cannot throw. Days that
  // do not exist, such as 2026-02-30, pass this check and are refused by ok().
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  const date::year_month_day ymd{date::year{std::stoi(s.substr(0, 4))},
                                 date::month{static_cast<unsigned>(std::stoi(s.substr(5, 2)))},
                                 date::day{static_cast<unsigned>(std::stoi(s.substr(8, 2)))}};
  if (!ymd.ok() || static_cast<int>(ymd.year()) < 1) return std::nullopt;
  return date::sys_days{ymd};
}

// A length in minutes from the table: `fallback` when unset; throws when set but no number.
double minutes_of(const Entry& spec, std::string_view key, double fallback) {
  const Json& v = core::member(spec, key);
  if (!core::truthy(v)) return fallback;
  const auto m = read_real(v);
  if (!m) throw TableError(where(spec) + ": " + std::string(key) + " is not a number: " + literal(v));
  return *m;
}

// std::unique drops only neighbours, so the sort must come first. It removes the double start when
// a weekly row and an anchored cycle fall on the same moment.
void ascending_unique(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// Splits at the first colon and ends the minutes at a second one, so "20:30:15" gives 20 and 30.
// The range of the numbers is not checked here.
std::optional<Clock> _clock(const Json& text) {
  const std::string s = text.is_null() ? std::string() : text_of(text);
  const auto colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto next = s.find(':', colon + 1);
  const std::string_view sv(s);
  const auto hour = table_value::integer_text(sv.substr(0, colon));
  const auto minute = table_value::integer_text(
      sv.substr(colon + 1, next == std::string::npos ? std::string_view::npos : next - colon - 1));
  if (!hour || !minute) return std::nullopt;
  return Clock{*hour, *minute};
}

std::vector<WeeklyRow> _weekly_rows(const Entry& spec) {
  std::vector<WeeklyRow> out;
  const Json& rows = rows_of(spec);
  if (!core::truthy(rows)) return out;
  for (const Json& row : rows) {
    const auto weekday = weekday_of(day_text(core::member(row, "day")));
    const auto clock = _clock(core::member(row, "time"));
    // Three states: a filled set limits the row to those weeks of the month, an empty set means
    // every week, and no set at all marks the list as unreadable.
    std::optional<std::set<std::int64_t>> weeks = std::set<std::int64_t>{};
    const Json& listed = core::member(row, "weeks");
    if (core::truthy(listed)) {
      if (!listed.is_array()) {
        weeks.reset();
      } else {
        for (const Json& w : listed) {
          const auto n = read_int(w);
          if (!n) {
            // One bad number rejects the whole row. Merely dropping it could leave the set empty,
            // and the row would then open every week.
            weeks.reset();
            break;
          }
          weeks->insert(*n);
        }
      }
    }
    if (weekday && clock && weeks) {
      out.push_back({*weekday, clock->hour, clock->minute, std::move(*weeks)});
      continue;
    }
    // Skipped, and said once per change of the file rather than at each question, which
    // would repeat the line at every window check (detail::warn_unreadable).
    detail::warn_unreadable(spec, "weekly", row);
  }
  return out;
}

// The weeks are left out, so a row limited to some weeks of the month looks like any other in this
// list.
std::vector<std::array<std::int64_t, 3>> weekly(const Entry& spec) {
  std::vector<std::array<std::int64_t, 3>> out;
  for (const WeeklyRow& r : _weekly_rows(spec)) out.push_back({r.weekday, r.hour, r.minute});
  return out;
}

// Counts blocks of seven days from the 1st, not calendar weeks: days 1 to 7 give 1, 8 to 14 give
// 2, and 29 to 31 give 5.
int week_of_month(const Date& day) {
  return static_cast<int>((day.day - 1) / 7) + 1;
}

std::vector<double> _weekly_starts(const Entry& spec, double epoch) {
  std::vector<double> out;
  const date::sys_days today = date_of(epoch);
  // ISO numbers run from Monday 1 to Sunday 7, so a Wednesday goes back two days and a Monday
  // none.
  const date::sys_days monday = today - date::days{date::weekday{today}.iso_encoding() - 1};
  const std::vector<WeeklyRow> rows = _weekly_rows(spec);
  const bool monthly =
      std::any_of(rows.begin(), rows.end(), [](const WeeklyRow& r) { return !r.weeks.empty(); });
  // Rows tied to weeks of the month can pass over several weeks, so a single such row makes the
  // walk run five weeks ahead instead of one.
  const int ahead = monthly ? 5 : 1;
  // Week -1 is included so that an opening begun before this Monday, say late on Sunday, is still
  // found while it runs.
  for (int w = -1; w <= ahead; ++w) {
    for (const WeeklyRow& r : rows) {
      const date::sys_days day = monday + date::days{7 * w + r.weekday};
      if (!r.weeks.empty()) {
        const date::year_month_day ymd{day};
        // week_of_month looks only at the day, so the year and month are passed as 0.
        if (!r.weeks.contains(week_of_month({0, 0, static_cast<unsigned>(ymd.day())}))) continue;
      }
      out.push_back(form(spec, day, r.hour, r.minute));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lays out the cycles around `epoch`: each begins `every_days` after the last, counted from the
// anchor date, and has a start at every clock on every day offset. An anchor that is not a plain
// date gives no starts rather than an error.
std::vector<double> _anchored_starts(const Entry& spec, double epoch) {
  std::vector<double> out;
  const Json& anchor_v = core::member(spec, "anchor");
  const auto anchor = iso_date(anchor_v.is_null() ? Json("") : Json(text_of(anchor_v)));
  if (!anchor) return out;
  const Json& every_v = core::member(spec, "every_days");
  // A cycle is at least one day, which keeps the division below away from zero; an authored
  // negative length also becomes 1.
  const std::int64_t cycle =
      std::max<std::int64_t>(1, core::truthy(every_v) ? days(spec, every_v, "every_days") : 14);
  std::vector<std::int64_t> offsets{0};
  const Json& offsets_v = core::member(spec, "day_offsets");
  if (core::truthy(offsets_v)) {
    if (!offsets_v.is_array()) throw TableError(where(spec) + ": day_offsets is not a list");
    offsets.clear();
    for (const Json& o : offsets_v) offsets.push_back(days(spec, o, "a day offset"));
  }
  std::vector<Clock> clocks;
  const Json& times = core::member(spec, "times");
  if (times.is_array()) {
    for (const Json& t : times) {
      if (auto c = _clock(t)) clocks.push_back(*c);
    }
  } else if (core::truthy(times) && !times.is_string()) {
    throw TableError(where(spec) + ": times is not a list");
  }
  const std::int64_t since = (date_of(epoch) - *anchor).count();
  // Rounding down keeps dates before the anchor in the right cycle: one day before it gives -1,
  // not 0. With a 14-day cycle and an anchor of 2026-03-08, 2026-03-30 is 22 days on, so k is 1
  // and the loop covers cycles beginning 8 March, 22 March, 5 April and 19 April. The cycle before
  // catches openings still running, and the later ones supply the next start.
  const std::int64_t k = core::floor_div(since, cycle);
  for (std::int64_t c = k - 1; c <= k + 2; ++c) {
    for (std::int64_t offset : offsets) {
      const date::sys_days day = *anchor + date::days{c * cycle + offset};
      for (const Clock& clock : clocks) out.push_back(form(spec, day, clock.hour, clock.minute));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The result must be ascending, because window stops at the first start past the moment and
// next_start returns the first one it meets.
std::vector<double> _starts_near(const Entry& spec, double epoch) {
  std::vector<double> out;
  if (is_set(spec, "weekly")) out = _weekly_starts(spec, epoch);
  if (is_set(spec, "anchor")) {
    const std::vector<double> anchored = _anchored_starts(spec, epoch);
    out.insert(out.end(), anchored.begin(), anchored.end());
  }
  ascending_unique(out);
  return out;
}

// A start does not carry its row, so the row is found again by comparing weekday, hour and minute
// on the server's clock. Only rows with their own `minutes` are considered, and the first match
// decides.
std::optional<double> _row_minutes(const Entry& spec, double start) {
  const Json& rows = rows_of(spec);
  if (!core::truthy(rows)) return std::nullopt;
  std::optional<servertime::Reading> at;
  for (const Json& row : rows) {
    const Json& own = core::member(row, "minutes");
    if (!core::truthy(own)) continue;
    if (!at) at = servertime::now(start);
    if (day_text(core::member(row, "day")) != WEEKDAYS[at->weekday].substr(0, 3)) continue;
    const auto clock = _clock(core::member(row, "time"));
    if (!clock || clock->hour != at->hour || clock->minute != at->minute) continue;
    // Minutes that do not read as a number give nothing here, so duration falls back to the
    // event's own length.
    return read_real(own);
  }
  return std::nullopt;
}

// Without a start, row lengths cannot be considered and the event's minutes alone count. The
// result is in seconds and never under 60, so half a minute becomes a full one.
double duration(const Entry& spec, std::optional<double> start) {
  double minutes = minutes_of(spec, "minutes", 30.0);
  if (start) {
    if (const auto own = _row_minutes(spec, *start)) minutes = *own;
  }
  return std::max(60.0, minutes * 60.0);
}

// By default the length is elapsed time. With `wall_clock` set it is counted on the clock face, so
// an opening from 22:00 lasting 240 minutes closes when the clock reads 02:00, even if the offset
// changes in between.
double end_of(const Entry& spec, double start) {
  const double length = duration(spec, start);
  if (!is_set(spec, "wall_clock")) return start + length;
  // Count the length on the wall clock: the reading of the start, plus the length, read
  // back as a wall-clock time.
  const servertime::Reading r = servertime::now(start);
  const double local = static_cast<double>(r.utc_seconds + r.offset.seconds) + r.microsecond / 1e6 + length;
  const double whole = std::floor(local);
  // Written as a negated range so that NaN is refused too; converting such a value to an integer
  // would be undefined.
  if (!(whole > -9.2e18 && whole < 9.2e18))
    throw TableError(where(spec) + ": the opening ends beyond the calendar");
  const auto local_seconds = static_cast<std::int64_t>(whole);
  const date::sys_days day{date::days{core::floor_div(local_seconds, DAY)}};
  const std::int64_t in_day = core::floor_mod(local_seconds, DAY);
  // form takes only hours and minutes, so the seconds and the fraction are added back afterwards.
  return form(spec, day, in_day / 3600, (in_day / 60) % 60) + static_cast<double>(in_day % 60) +
         (local - whole);
}

// The end is exclusive. When openings overlap, the earliest one still running is given: with
// starts at 18:00 and 19:00 lasting 120 minutes each, 19:30 answers with the one from 18:00.
std::optional<Opening> window(const Entry& spec, double epoch) {
  for (double start : _starts_near(spec, epoch)) {
    if (start > epoch) break;
    const double end = end_of(spec, start);
    if (start <= epoch && epoch < end) return Opening{start, end};
  }
  return std::nullopt;
}

// Strictly later: asked at the very moment of a start, it gives the following one. It sees no
// further than the weeks or cycles that _starts_near lays out.
std::optional<double> next_start(const Entry& spec, double epoch) {
  for (double start : _starts_near(spec, epoch)) {
    if (start > epoch) return start;
  }
  return std::nullopt;
}

std::string when_label(double epoch, std::optional<double> now) {
  const servertime::Reading at = servertime::now(epoch);
  const servertime::Reading today = servertime::now(now);
  std::string word;
  if (at.year == today.year && at.month == today.month && at.day == today.day) {
    word = "today";
  } else {
    word = std::string(WEEKDAYS[at.weekday]);
    // Plain ASCII arithmetic, which relies on the names in WEEKDAYS being lower case.
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  }
  return word + " " + servertime::label(epoch);
}

// The floor of one minute also keeps the divisor in period above zero.
double respawn_seconds(const Entry& spec) {
  return std::max(60.0, minutes_of(spec, "respawn_minutes", 60.0) * 60.0);
}

// Numbers the slices from the epoch itself, not from any opening. With the default 60 minutes,
// epoch 7300 is in period 2, and period_window gives 7200 to 10800 for it.
std::int64_t period(const Entry& spec, double epoch) {
  const double p = std::floor(epoch / respawn_seconds(spec));
  if (!(p >= -9.2e18 && p <= 9.2e18)) throw TableError(where(spec) + ": no respawn period for that moment");
  return static_cast<std::int64_t>(p);
}

std::pair<double, double> period_window(const Entry& spec, double epoch) {
  const double length = respawn_seconds(spec);
  const double start = static_cast<double>(period(spec, epoch)) * length;
  return {start, start + length};
}

}  // namespace ks2::rules::events
