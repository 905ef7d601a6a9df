/*
 * Reads an event's level list and titles, and a reloadable table of map spots, and answers
 * questions about them. Levels are parsed from the entry at each call, whereas spots come through
 * a table file object that can keep the last good reading. Single unreadable levels are skipped
 * with a warning, but a wrong overall shape throws.
 */
#include "rules/events/levels.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using core::Json;
using Spots = std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>>;

// Guards only `g_spots_path`, not the table built from that path.
std::mutex g_mu;
std::optional<fs::path> g_spots_path;

// design name: HURRICANE_SPOTS_PATH (no setting moves it; tests point it elsewhere).
fs::path spots_path() {
  std::lock_guard lock(g_mu);
  return g_spots_path ? *g_spots_path : data_dir::file("hurricane_spots.json");
}

std::int64_t required_int(const Json& v, const std::string& what) {
  const auto n = read_int(v);
  if (!n) throw TableError(what + " does not read as an integer: " + literal(v));
  return *n;
}

// The maps read before a fault stay; the failing member and the later ones are left out.
Spots parse_spots(std::string_view bytes) {
  Spots spots;
  try {
    const Json doc = core::parse_json(bytes);
    if (!doc.is_object()) throw TableError("the top level is not an object");
    for (const auto& [key, points] : doc.items()) {
      std::string digits;
      for (char c : key) {
        if (c >= '0' && c <= '9') digits += c;
      }
      // A key without digits or a value that is not a list is passed over quietly; only a bad
      // point or number counts as a fault.
      if (digits.empty() || !points.is_array()) continue;
      const std::int64_t map = required_int(Json(digits), "map " + key);
      std::vector<std::pair<std::int64_t, std::int64_t>> list;
      for (const Json& p : points) {
        if (!p.is_array() || p.size() != 2) throw TableError("map " + key + ": not a point: " + literal(p));
        list.emplace_back(required_int(p[0], "map " + key + ": x"), required_int(p[1], "map " + key + ": y"));
      }
      // Stored only once all its points have been read, so a faulty map never appears with part of
      // its spots. Two keys with the same number, such as "Map009" and "9", leave the later one's
      // list.
      spots[map] = std::move(list);
    }
  } catch (const std::exception& e) {
    // Carries the maps read so far along with the reason, so the table file receives both.
    throw table_file::Damaged<Spots>(e.what(), std::move(spots));
  }
  return spots;
}

// design name: _spots_cache
table_file::TableFile<Spots>& spots_table() {
  static table_file::TableFile<Spots> t(
      {.name = "hurricane_spots.json",
       .logger = LOGGER,
       .keep_last_good = true,
       .unreadable =
           [](const std::string& why, bool kept) {
             core::log::get(LOGGER)->error("hurricane_spots.json unreadable: {}{}", why,
                                           kept ? " (the spots read before stay in use)" : "");
           }},
      [] { return spots_path(); }, parse_spots);
  return t;
}

std::optional<Level> level_entry(const Json& e) {
  // Presence is tested first because member_int would answer an absent member with its fallback,
  // and the entry would pass as level 0 or map 0.
  if (!e.contains("n") || !e.contains("map")) return std::nullopt;
  Level l;
  const auto n = detail::member_int(e, "n", 0);
  const auto map = detail::member_int(e, "map", 0);
  const auto level = detail::member_int(e, "level", 1);
  const auto fight = detail::member_int(e, "fight", 0);
  const auto exp = detail::member_int(e, "exp", 0);
  if (!n || !map || !level || !fight || !exp) return std::nullopt;
  // Read after the check above because `exp` is its fallback: exp 500 without `pet_exp` gives 500
  // for both, while an explicit 0 stays 0.
  const auto pet = detail::member_int(e, "pet_exp", *exp);
  if (!pet) return std::nullopt;
  const Json& loot = core::member(e, "loot");
  // Unset or empty loot becomes an empty list; any other value that is not a list makes the whole
  // entry unreadable.
  if (core::truthy(loot) && !loot.is_array()) return std::nullopt;
  return Level{*n, *map, *level, *fight, *exp, *pet, core::truthy(loot) ? loot : Json::array()};
}

}  // namespace

std::vector<Level> levels(const Entry& spec) {
  std::vector<Level> out;
  const Json& listed = core::member(spec, "levels");
  if (!core::truthy(listed)) return out;
  if (!listed.is_array()) throw TableError(detail::where(spec) + ": levels is not a list");
  for (const Json& e : listed) {
    if (!e.is_object())
      throw TableError(detail::where(spec) + ": a level entry is not an object: " + literal(e));
    if (auto l = level_entry(e)) {
      out.push_back(std::move(*l));
    } else {
      detail::warn_unreadable(spec, "level", e);
    }
  }
  // Stability matters to level_of, which takes the first match: of two levels numbered 3, the one
  // earlier in the file wins.
  std::stable_sort(out.begin(), out.end(), [](const Level& a, const Level& b) { return a.n < b.n; });
  return out;
}

std::optional<Level> level_of(const Entry& spec, const Json& n) {
  for (Level& l : levels(spec)) {
    // `n` is read inside the loop, so a bad number goes unnoticed for an event without readable
    // levels.
    if (l.n == required_int(n, "level number")) return std::move(l);
  }
  return std::nullopt;
}

std::vector<std::pair<std::int64_t, std::int64_t>> hurricane_spots(const Json& map_no) {
  const auto spots = spots_table().get();
  // Returns before `map_no` is read, so a bad map number throws only when there are spots to
  // search.
  if (spots->empty()) return {};
  const auto it = spots->find(required_int(map_no, "map"));
  return it == spots->end() ? std::vector<std::pair<std::int64_t, std::int64_t>>{} : it->second;
}

std::int64_t hurricane_cleared(const Json& character) {
  const Json& v = core::member(character, "hurricane");
  if (!core::truthy(v)) return 0;
  return required_int(v, "hurricane");
}

bool hurricane_eligible(const Json& character, const Json& n) {
  // With 2 cleared, Hurricane 3 is open (2 >= 2) and 4 is not (2 >= 3). Cleared ones stay open,
  // and with none cleared only the first is.
  const std::int64_t asked = required_int(n, "hurricane number");
  // Held to a range where n - 1 cannot overflow.
  return hurricane_cleared(character) >= std::max<std::int64_t>(asked, INT64_MIN + 1) - 1;
}

std::int64_t title_for(const Entry& spec, const Json& n) {
  const Json& titles = core::member(spec, "titles");
  if (!core::truthy(titles)) return 0;
  if (!titles.is_object()) throw TableError(detail::where(spec) + ": titles is not an object");
  const auto number = read_int(n);
  if (!number) return 0;
  // The number is turned back into plain decimal for the lookup, so 5 finds the key "5" but not
  // "05".
  const Json& v = core::member(titles, std::to_string(*number));
  if (!core::truthy(v)) return 0;
  return read_int(v).value_or(0);
}

namespace testing {

// The path changes first, so the next read after the invalidation uses it. The inner block
// releases the mutex before the table is touched, since the table's path callback takes the same
// non-recursive mutex.
void set_spots_path(std::optional<fs::path> path) {
  {
    std::lock_guard lock(g_mu);
    g_spots_path = std::move(path);
  }
  spots_table().invalidate();
}

}  // namespace testing

}  // namespace ks2::rules::events
