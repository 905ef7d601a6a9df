/*
 * Turns a moment into its place in the war's schedule. `war_friday` finds the Friday the moment
 * belongs to, `times` lays the fixed schedule out from that Friday, and `registration_open` and
 * `phase` compare the moment with the result. Those two read `clock` once at most and pass the
 * same number on, so the week and the comparison cannot disagree. The only state kept between
 * calls is the last good clock file reading, shared under `clock_mutex`.
 */
#include "rules/guildwar/calendar.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/servertime.h"

namespace ks2::rules::guildwar {

namespace {

std::mutex clock_mutex;
std::optional<double> last_clock;

double wall_clock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The epoch of a schedule moment of the week of `friday`, on the server's wall clock.
double at(Date friday, At spec) {
  // Adding days through `sys_days` carries over month and year ends: Friday 2026-07-31 with `day`
  // 2 gives 2026-08-02.
  const Date d{date::sys_days{friday} + date::days{spec.day}};
  return static_cast<double>(servertime::to_epoch(static_cast<int>(d.year()),
                                                  static_cast<unsigned>(d.month()),
                                                  static_cast<unsigned>(d.day()), spec.hour, spec.minute));
}

}  // namespace

std::optional<double> parse_clock_text(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // `from_chars` takes a leading minus but no plus, so a plus is dropped first.
  if (text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The `end` test refuses trailing text such as "12x"; `isfinite` is needed because `from_chars`
  // also reads "inf" and "nan".
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

double clock() {
  const char* path = std::getenv("KS2_GUILD_WAR_CLOCK");
  if (path == nullptr || *path == '\0') return wall_clock();
  std::optional<double> read;
  if (const auto text = core::try_read_file(path)) read = parse_clock_text(*text);
  std::scoped_lock lock(clock_mutex);
  // A failed read leaves the earlier number standing, so a file caught half-written does not throw
  // the war back to the wall clock.
  if (read) last_clock = read;
  return last_clock ? *last_clock : wall_clock();
}

void reset_clock() {
  std::scoped_lock lock(clock_mutex);
  last_clock.reset();
}

Date war_friday(std::optional<double> epoch) {
  const double now = epoch ? *epoch : clock();
  const servertime::Reading r = servertime::now(now);
  const Date d{date::year{r.year}, date::month{r.month}, date::day{r.day}};
  // Days since the last Friday, with Monday as 0: Sunday gives (6 + 7 - 4) % 7 = 2. Adding 7 first
  // keeps the unsigned subtraction from wrapping on Monday to Thursday.
  const unsigned back = (r.weekday + 7 - FRIDAY) % 7;
  Date friday{date::sys_days{d} - date::days{back}};
  // On a Friday before 15:00 `back` is 0 but that day's opening is still ahead, so the moment
  // belongs to the week before.
  if (now < at(friday, REG_OPEN)) friday = Date{date::sys_days{friday} - date::days{7}};
  return friday;
}

std::string format_date(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

std::string week_key(std::optional<double> epoch) {
  return format_date(war_friday(epoch));
}

std::optional<Date> parse_week_key(std::string_view key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  auto num = [&](std::size_t from, std::size_t len, auto& out) {
    // The digit check comes first because `from_chars` would accept a minus sign in the signed
    // year.
    for (std::size_t i = from; i < from + len; ++i)
      if (key[i] < '0' || key[i] > '9') return false;
    return std::from_chars(key.data() + from, key.data() + from + len, out).ec == std::errc{};
  };
  if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d)) return std::nullopt;
  const Date date{date::year{y}, date::month{m}, date::day{d}};
  // `ok` refuses days the calendar lacks, such as 2026-02-30; the weekday is not checked.
  if (!date.ok() || y < 1) return std::nullopt;
  return date;
}

Times times(Date friday) {
  Times t;
  t.reg_open = at(friday, REG_OPEN);
  t.reg_close = at(friday, REG_CLOSE);
  for (std::size_t i = 0; i < ROUND_STARTS.size(); ++i) {
    RoundTimes& r = t.rounds[i];
    r.start = at(friday, ROUND_STARTS[i]);
    // The offsets are seconds from the start: 18:00 gives battle at +900 (18:15), end at +4500
    // (19:15) and the announcement at -3600 (17:00).
    r.battle = r.start + PREP_MINUTES * 60;
    r.end = r.start + (PREP_MINUTES + BATTLE_MINUTES) * 60;
    r.announce = r.start - ANNOUNCE_MINUTES * 60;
  }
  return t;
}

Times times(std::string_view key) {
  const auto d = parse_week_key(key);
  if (!d) throw core::ValueError("not a week key: \"" + std::string(key) + "\"");
  return times(*d);
}

bool registration_open(std::optional<double> epoch) {
  const double now = epoch ? *epoch : clock();
  const Times t = times(war_friday(now));
  return t.reg_open <= now && now < t.reg_close;
}

Phase phase(std::optional<double> epoch) {
  const double now = epoch ? *epoch : clock();
  const Times t = times(war_friday(now));
  // Both ranges leave out their end, so the exact battle moment is already PHASE_BATTLE with 3600
  // seconds left; 600 seconds after the start is PHASE_PREP with 300 left.
  for (std::size_t i = 0; i < t.rounds.size(); ++i) {
    const RoundTimes& r = t.rounds[i];
    if (r.start <= now && now < r.battle) return {static_cast<int>(i), PHASE_PREP, r.battle - now};
    if (r.battle <= now && now < r.end) return {static_cast<int>(i), PHASE_BATTLE, r.end - now};
  }
  return {};
}

}  // namespace ks2::rules::guildwar
