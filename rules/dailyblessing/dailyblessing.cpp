#include "rules/dailyblessing/dailyblessing.h"

#include <date/date.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/common/servertime.h"
#include "rules/common/store.h"

namespace ks2::rules::dailyblessing {

namespace {

using core::Json;

// Every account's record must be an object: its day of the climb a whole number from 0 to
// DAYS, its keys and claim time whole numbers not below 0, its last day a text.
std::string check(const Json& doc) {
  for (const auto& [key, rec] : doc.items()) {
    if (!rec.is_object()) return "the record of " + key + " is not an object";
    for (const char* field : {"day", "keys", "at"}) {
      const Json& v = core::member(rec, field);
      if (v.is_null()) continue;
      const std::optional<std::int64_t> n = core::as_whole(v);
      if (!n) return "the " + std::string(field) + " of " + key + " is not a whole number";
      if (*n < 0) return "the " + std::string(field) + " of " + key + " is below 0";
      if (std::string_view(field) == "day" && *n > DAYS)
        return "the day of " + key + " is past the climb's " + std::to_string(DAYS);
    }
    if (const Json& last = core::member(rec, "last"); !last.is_null() && !last.is_string())
      return "the last day of " + key + " is not a text";
  }
  return {};
}

// The store: its document is the design's `_doc`, read and saved through `Store::read` and
// `edit`.
store::ModuleStore& module_store() {
  static store::ModuleStore s("KS2_DAILY_PATH", "daily_blessings.json",
                              [](const std::filesystem::path& path) {
                                return store::Options{
                                    .path = path,
                                    .logger = "ks2.dailyblessing",
                                    .check = check,
                                    .undo_failed = true,
                                    .dump = core::DumpOptions{.indent = 1, .ascii = true},
                                };
                              });
  return s;
}

store::Store& the_store() {
  return module_store().get();
}

double moment(std::optional<double> epoch) {
  if (epoch) return *epoch;
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t int_of(const Json& rec, std::string_view key) {
  const Json& v = core::member(rec, key);
  if (!core::truthy(v)) return 0;
  if (const auto n = core::as_whole(v)) return *n;
  if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
  return 0;
}

// The calendar date before "YYYY-MM-DD", written the same way.
std::string day_before(std::string_view key) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  if (key.size() != 10 || std::sscanf(std::string(key).c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    throw core::ValueError("a day key is not a year-month-day date: " + std::string(key));
  const date::year_month_day ymd{date::year{y}, date::month{m}, date::day{d}};
  if (!ymd.ok()) throw core::ValueError("a day key is not a year-month-day date: " + std::string(key));
  const date::year_month_day prev{date::sys_days{ymd} - date::days{1}};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(prev.year()),
                static_cast<unsigned>(prev.month()), static_cast<unsigned>(prev.day()));
  return out;
}

Json& entry_of(Json& doc, std::string_view identity_hex) {
  Json& rec = doc[std::string(identity_hex)];
  if (!rec.is_object()) rec = Json::object();
  return rec;
}

void note_in(Json& doc, std::string_view identity_hex, std::int64_t day, std::string_view day_key,
             double now) {
  Json& rec = entry_of(doc, identity_hex);
  rec["day"] = day;
  rec["last"] = std::string(day_key);
  rec["at"] = static_cast<std::int64_t>(std::trunc(now));
  if (day == DAYS) rec["keys"] = int_of(rec, "keys") + KEYS_A_CLIMB;
}

// A claim's change, saved at once. A save that fails forgets the change as well: the
// caller refuses the claim and hands nothing out, so the next attempt is judged on what the
// file holds, not on a claim nobody was paid for.
template <class Change>
void edit_or_forget(Change change) {
  try {
    the_store().edit_now([&](Json& doc, bool& changed) {
      change(doc);
      changed = true;
    });
  } catch (const core::IoError&) {
    the_store().discard();
    throw;
  }
}

}  // namespace

std::filesystem::path store_path() {
  return module_store().path();
}
void place_store(std::optional<std::filesystem::path> file) {
  module_store().place(std::move(file));
}
std::string store_fault() {
  return module_store().fault();
}

Json record(std::string_view identity_hex) {
  return the_store().read([&](const Json& doc) {
    const Json& rec = core::member(doc, identity_hex);
    return core::truthy(rec) ? rec : Json::object();
  });
}

std::string today(std::optional<double> epoch) {
  return servertime::day_key(moment(epoch), RESET_HOUR);
}

std::int64_t next_day(const Json& rec, std::string_view day_key, std::optional<double> epoch) {
  const Json& last_v = core::member(rec, "last");
  const std::string last = last_v.is_string() ? last_v.get<std::string>() : std::string();
  if (last == day_key) return 0;
  const std::int64_t day = int_of(rec, "day");
  if (last.empty() || day < 1 || day >= DAYS) return 1;
  if (last == day_before(day_key)) return day + 1;
  const Json& at_v = core::member(rec, "at");
  const double at = at_v.is_number() ? at_v.get<double>() : 0.0;
  const double since = moment(epoch) - at;
  if (at != 0.0 && since >= 0.0 && since <= static_cast<double>(GRACE_HOURS * 3600)) return day + 1;
  return 1;
}

void note_claim(std::string_view identity_hex, std::int64_t day, std::string_view day_key,
                std::optional<double> epoch) {
  const double now = moment(epoch);
  edit_or_forget([&](Json& doc) { note_in(doc, identity_hex, day, day_key, now); });
}

void take_keys(std::string_view identity_hex) {
  edit_or_forget([&](Json& doc) { entry_of(doc, identity_hex)["keys"] = 0; });
}

void put_back(std::string_view identity_hex, const Json& rec) {
  the_store().edit_now([&](Json& doc, bool& changed) {
    if (rec.is_object() && !rec.empty()) {
      entry_of(doc, identity_hex) = rec;
    } else if (doc.is_object()) {
      doc.erase(std::string(identity_hex));
    }
    changed = true;
  });
}

namespace testing {
// As a new process finds it: no store read and no place a server gave.
void reset() {
  module_store().place(std::nullopt);
  module_store().reset();
}
}  // namespace testing

}  // namespace ks2::rules::dailyblessing
