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

// The Sunday that starts the week of a server-time reading.
year_month_day sunday_of(const servertime::Reading& r) {
  const year_month_day date{std::chrono::year{r.year}, std::chrono::month{r.month}, std::chrono::day{r.day}};
  return year_month_day{sys_days(date) - days((r.weekday + 1) % 7)};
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
  return midnight(sunday_of(servertime::now(epoch)));
}

std::string day_key(std::optional<double> epoch) {
  const servertime::Reading r = servertime::now(epoch);
  return iso(year_month_day{std::chrono::year{r.year}, std::chrono::month{r.month}, std::chrono::day{r.day}});
}

std::string week_key(std::optional<double> epoch) {
  return iso(sunday_of(servertime::now(epoch)));
}

std::int64_t seconds_left(std::optional<double> epoch) {
  const double now = epoch ? *epoch : servertime::now().epoch();
  const year_month_day next{sys_days(sunday_of(servertime::now(now))) + days(7)};
  const double left = std::floor(static_cast<double>(midnight(next)) - now);
  return left > 0.0 ? static_cast<std::int64_t>(left) : 0;
}

}  // namespace ks2::rules::pvpboard
