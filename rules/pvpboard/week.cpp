/*
 * Turns a moment into the board's server-time day and week: its date, the Sunday midnight that
 * starts its week, and the seconds until the next one. Weeks are stepped in calendar days and only
 * then converted to epoch seconds by midnight, so a clock change inside the week is counted.
 */
#include "rules/pvpboard/week.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "rules/common/servertime.h"

namespace ks2::rules::pvpboard {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day date_of(const servertime::Reading& r) {
  return year_month_day{std::chrono::year{r.year}, std::chrono::month{r.month}, std::chrono::day{r.day}};
}

std::string iso(const year_month_day& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

std::int64_t midnight(const year_month_day& d) {
  return servertime::to_epoch(static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                              static_cast<unsigned>(d.day()));
}

}  // namespace

std::int64_t week_start(std::optional<double> epoch) {
  const servertime::Reading r = servertime::now(epoch);
  // The weekday counts from Monday as 0, so this is the number of days back to Sunday: Sunday 6
  // gives 0, Monday 0 gives 1, Saturday 5 gives 6.
  return midnight(year_month_day{sys_days(date_of(r)) - days((r.weekday + 1) % 7)});
}

std::string day_key(std::optional<double> epoch) {
  return iso(date_of(servertime::now(epoch)));
}

std::string week_key(std::optional<double> epoch) {
  return day_key(static_cast<double>(week_start(epoch)));
}

std::int64_t seconds_left(std::optional<double> epoch) {
  // The present is read once, so the week's start and the subtraction below use the same moment.
  const double now = epoch ? *epoch : servertime::now().epoch();
  const servertime::Reading start = servertime::now(static_cast<double>(week_start(now)));
  const year_month_day next{sys_days(date_of(start)) + days(7)};
  const double left = std::floor(static_cast<double>(midnight(next)) - now);
  return left > 0.0 ? static_cast<std::int64_t>(left) : 0;
}

}  // namespace ks2::rules::pvpboard
