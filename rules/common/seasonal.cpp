/*
 * Works out which seasons are on and packs the answer into one word of flag bits. On the
 * evaluating side the force setting, or else the server zone's date, passes through the window
 * test into the word and then its bytes; the receiving side turns the bytes back into a word and
 * tests single bits. The luck check and loot scaling read no window, so a caller has to test the
 * season itself. Nothing is cached between calls.
 */
#include "rules/common/seasonal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/common/table_value.h"

namespace ks2::rules::seasonal {

namespace {

const Season* find(std::string_view key) {
  for (const Season& s : SEASONS)
    if (s.key == key) return &s;
  return nullptr;
}

}  // namespace

bool is_winter_map(std::string_view stem) {
  for (const MapSize& m : WINTER_MAPS)
    if (m.stem == stem) return true;
  return false;
}

std::optional<std::set<std::string>> forced() {
  const char* v = std::getenv("KS2_SEASON_FORCE");
  const std::string text = core::text::strip(v ? v : "");
  if (text.empty()) return std::nullopt;
  std::set<std::string> out;
  // An engaged but empty set forces every season off, while nullopt leaves the dates to decide, so
  // callers must test the optional and not the set's size. A text of commas alone also ends up as
  // the empty set.
  if (core::text::lower(text) == "off") return out;
  for (const std::string& piece : core::text::split(text, ",")) {
    std::string name = core::text::strip(piece);
    if (!name.empty()) out.insert(std::move(name));  // names keep their letter case
  }
  return out;
}

bool in_window(std::string_view key, MonthDay date) {
  const Season* s = find(key);
  if (!s) return false;
  if (s->start <= s->end) return s->start <= date && date <= s->end;
  // The window wraps the new year, so one side is enough: for christmas (12/1 to 1/6), 12/25
  // passes the first test, 1/3 the second, and 1/7 neither.
  return date >= s->start || date <= s->end;
}

bool active(std::string_view key, std::optional<double> epoch) {
  if (const auto f = forced()) return f->contains(std::string(key));
  const servertime::Reading r = servertime::now(epoch);
  return in_window(key, {r.month, r.day});
}

std::uint32_t flags(std::optional<double> epoch) {
  // One reading of the clock and the setting for every season, so the word is consistent.
  const auto f = forced();
  const servertime::Reading r = servertime::now(epoch);
  std::uint32_t word = 0;
  for (const Season& s : SEASONS) {
    const bool is_on = f ? f->contains(std::string(s.key)) : in_window(s.key, {r.month, r.day});
    if (is_on) word |= s.flag;
  }
  return word;
}

core::Bytes body(std::optional<double> epoch) {
  core::ByteWriter w;
  w.u32(flags(epoch));
  return w.take();
}

std::uint32_t parse_body(core::ByteView raw) {
  if (raw.size() < 4) return 0;
  return core::load_u32(raw.data());
}

bool on(std::uint32_t flag_word, std::string_view key) {
  const Season* s = find(key);
  return s && (flag_word & s->flag) != 0;
}

bool lucky(const core::Json& character, std::optional<double> now) {
  const core::Json& until = core::member(character, "xmas_luck_until");
  const double at =
      now ? *now : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double limit = core::truthy(until) ? table_value::real(until, {.booleans = true}).value_or(0.0) : 0.0;
  return limit > at;
}

core::Json scale_loot(const core::Json& loot, double mult) {
  core::Json out = core::Json::array();
  if (!loot.is_array()) return out;
  for (const core::Json& roll : loot) {
    core::Json copy = roll;
    const core::Json& chance = core::member(roll, "chance");
    const double c = core::truthy(chance) ? table_value::real(chance, {.booleans = true}).value_or(0.0) : 0.0;
    // Capped because a chance is a probability: 0.6 x 2 gives 1.0, not 1.2. Entries that are not
    // objects are copied through unchanged.
    if (copy.is_object()) copy["chance"] = std::min(1.0, c * mult);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace ks2::rules::seasonal
