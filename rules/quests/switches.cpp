/*
 * Reads forced quest rolls from environment variables and turns each into numbers or into nothing.
 * Each reader takes the raw text, parses it and sends malformed input to one shared warning
 * routine. The only state is the set of values already warned about, guarded by a mutex; the
 * switch values themselves are not cached here.
 */
#include "rules/quests/switches.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"

namespace ks2::rules::quest_switches {

namespace {

std::mutex g_mutex;
// Guarded by g_mutex; holds name and raw value pairs, so a changed bad value is warned about
// again.
std::set<std::pair<std::string, std::string>> g_warned;

std::string value_of(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy. An
  // unset variable reads as empty text.
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

// One warning per switch and distinct value.
void ignore(std::string_view name, const std::string& value, std::string_view why) {
  {
    // The lock covers just the set and is released before the log call, so logging does not hold
    // up other threads.
    std::lock_guard lock(g_mutex);
    if (!g_warned.emplace(std::string(name), value).second) return;
  }
  core::log::get("ks2.quests")->warn("{}={:?} is ignored: {}", name, value, why);
}

std::optional<std::int64_t> whole_text(std::string_view s) {
  return table_value::integer_text(s);
}

}  // namespace

std::optional<std::int64_t> seal_fight() {
  const std::string raw = value_of(SEAL_FIGHT);
  const std::string v = core::text::strip(raw);
  if (v.empty()) return std::nullopt;
  // Eighteen digits always fit in 64 bits, so the stoll below cannot go out of range. The digit
  // test also turns away signs.
  if (!std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) || v.size() > 18) {
    ignore(SEAL_FIGHT, raw, "not a fight id (a run of digits)");
    return std::nullopt;
  }
  return std::stoll(v);
}

std::optional<std::int64_t> fetch_job(std::int64_t quest_id, std::int64_t jobs) {
  const std::string raw = value_of(FETCH_JOB);
  // With no jobs there is no index to clamp to, and clamp would get a high bound below its low
  // one.
  if (core::text::strip(raw).empty() || jobs < 1) return std::nullopt;
  std::optional<std::int64_t> out;
  for (const std::string& part : core::text::split(raw, ",")) {
    if (part.find(':') == std::string::npos) continue;
    const std::vector<std::string> fields = core::text::split(part, ":");
    const std::optional<std::int64_t> quest = whole_text(fields[0]);
    if (!quest) {
      ignore(FETCH_JOB, raw, "a part's quest id is not a whole number");
      continue;
    }
    // The quest is matched before the index is read, so a bad index in another quest's part gives
    // no warning.
    if (*quest != quest_id) continue;
    const std::optional<std::int64_t> index = whole_text(fields[1]);
    if (!index) {
      ignore(FETCH_JOB, raw, "a part's job index is not a whole number");
      continue;
    }
    // Overwrites any earlier match: with 3 jobs, "7:5,7:1" first gives quest 7 index 2, then 1.
    out = std::clamp<std::int64_t>(*index, 0, jobs - 1);
  }
  return out;
}

std::optional<std::int64_t> errand_stone_round() {
  const std::string raw = value_of(ERRAND_STONE_ROUND);
  if (core::text::strip(raw).empty()) return std::nullopt;
  const std::optional<std::int64_t> n = whole_text(raw);
  if (!n) ignore(ERRAND_STONE_ROUND, raw, "not a whole number");
  return n;
}

std::vector<std::int64_t> guild_quest_order() {
  const std::string raw = value_of(GUILD_QUEST_ORDER);
  std::vector<std::int64_t> out;
  for (const std::string& part : core::text::split(raw, ",")) {
    if (core::text::strip(part).empty()) continue;
    if (const auto id = whole_text(part)) {
      out.push_back(*id);
    } else {
      // Drops this entry alone; the ids around it keep their order.
      ignore(GUILD_QUEST_ORDER, raw, "an entry is not a quest id");
    }
  }
  return out;
}

namespace testing {
void reset() {
  std::lock_guard lock(g_mutex);
  g_warned.clear();
}
}  // namespace testing

}  // namespace ks2::rules::quest_switches
