/*
 * Keeps one board per ISO week with the fastest Titan run and hands over the old best when the
 * week changes. titan_submit and titan_turn both compute the current week key and compare it with
 * the stored one inside a single store.edit. Whichever call first sees a different week empties
 * the board through turn and returns the previous best; later calls in that week find the new key
 * and return none, so a best is handed out once.
 */
#include "rules/guilds/titan.h"

#include <date/date.h>
#include <date/iso_week.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"

namespace ks2::rules::guilds {

namespace {

auto log() {
  return core::log::get("ks2.guilds");
}

// The whole text must be a number: from_chars stops at the first character it cannot use, so "1a"
// or " 1" leaves a remainder and is refused.
std::optional<int> number(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

bool has_week(const core::Json& board) {
  const auto it = board.find("week");
  return it != board.end() && !it->is_null();
}

// Returns a copy, which turn depends on because it overwrites the board right after.
std::optional<TitanBest> best_of(const core::Json& board) {
  const auto it = board.find("best");
  if (it == board.end() || it->is_null()) return std::nullopt;
  return *it;
}

double seconds_of(const core::Json& best) {
  const auto it = best.find("seconds");
  return it != best.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Empties the board for `week`; the settled best of the week it held, when it held one.
std::optional<TitanBest> turn(core::Json& board, const std::string& week) {
  // The best has to be taken before the board is replaced. A best on a board without a week is
  // dropped rather than settled.
  std::optional<TitanBest> settled = has_week(board) ? best_of(board) : std::nullopt;
  board = core::Json{{"week", week}};
  return settled;
}

}  // namespace

std::string iso_week_of(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return {};
  const auto y = number(std::string_view(day).substr(0, 4));
  const auto m = number(std::string_view(day).substr(5, 2));
  const auto d = number(std::string_view(day).substr(8, 2));
  if (!y || !m || !d) return {};
  const date::year_month_day ymd{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                                 date::day{static_cast<unsigned>(*d)}};
  // The digits may still name no real day, such as 2027-02-30.
  if (!ymd.ok()) return {};
  const iso_week::year_weeknum_weekday w{date::sys_days{ymd}};
  char out[16];
  // The year printed is the ISO year, which can differ from the one in the date. 2027-01-01 is a
  // Friday whose week has its Thursday in 2026, so it gives 2026-W53.
  std::snprintf(out, sizeof out, "%d-W%02u", static_cast<int>(w.year()), static_cast<unsigned>(w.weeknum()));
  return out;
}

std::string week_key(std::optional<double> now) {
  return iso_week_of(day_key(now));
}

// Rounding through decimal text works on the exact stored value, without the extra error of
// multiplying by ten first. 0.25 is exact and gives 0.2; 0.35 is stored slightly below itself and
// gives 0.3.
double round_tenth(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return std::strtod(text, nullptr);
}

namespace doc {
core::Json& titan_board(core::Json& d) {
  core::Json& b = d["titan"];
  if (!b.is_object()) b = core::Json::object();
  return b;
}
}  // namespace doc

core::Json titan_board(GuildStore& store) {
  return store.read([](const core::Json& d) {
    const auto it = d.find("titan");
    return it != d.end() && it->is_object() ? *it : core::Json::object();
  });
}

std::pair<bool, std::optional<TitanBest>> titan_submit(GuildStore& store, const Guild& guild, double seconds,
                                                       const core::Json& members, std::optional<double> now) {
  if (!std::isfinite(seconds) || seconds < 0) {
    log()->warn("guild {}: a Titan run of {} seconds is no time; it is not counted", guild.id, seconds);
    return {false, std::nullopt};
  }
  const std::string week = week_key(now);
  return store.edit([&](core::Json& d, bool& changed) -> std::pair<bool, std::optional<TitanBest>> {
    core::Json& board = doc::titan_board(d);
    std::optional<TitanBest> settled;
    // Any key other than the current one turns the board, an earlier or a later week alike, and so
    // does a week that is not text.
    if (!has_week(board) || !board["week"].is_string() || board["week"].get<std::string>() != week) {
      settled = turn(board, week);
      changed = true;
    }
    // An equal time does not replace the best, so the earlier run keeps its place. After a turn
    // the board holds no best, so the first run of a week always gets past this test.
    if (const auto best = best_of(board); best && seconds_of(*best) <= seconds) return {false, settled};
    core::Json rows = core::Json::array();
    // A members value that is not a list is stored as an empty list; the run still counts.
    if (members.is_array())
      for (const core::Json& row : members) rows.push_back(row);
    board["best"] = core::Json{{"seconds", round_tenth(seconds)},
                               {"guild", guild.id},
                               {"guild_name", guild.name},
                               {"members", rows}};
    changed = true;
    return {true, settled};
  });
}

std::optional<TitanBest> titan_turn(GuildStore& store, std::optional<double> now) {
  const std::string week = week_key(now);
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<TitanBest> {
    core::Json& board = doc::titan_board(d);
    // A board that was never started has no week to settle, so it only receives the current key.
    if (!has_week(board)) {
      board["week"] = week;
      changed = true;
      return std::nullopt;
    }
    if (board["week"].is_string() && board["week"].get<std::string>() == week) return std::nullopt;
    changed = true;
    // May hold no best even though the week turned, when nobody submitted a run; the board is
    // changed all the same.
    return turn(board, week);
  });
}

}  // namespace ks2::rules::guilds
