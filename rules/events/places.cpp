/*
 * Reads the parts of an event entry that say where, how many and in what form its spawns appear,
 * and which rewards apply. Nothing is cached: each call parses the entry afresh and returns values
 * of its own. Faults are handled at two levels, as a structure of the wrong type throws TableError
 * while a town or form whose members do not read is logged and skipped. Counts go through
 * read_count, whose pairs may be in either order and negative, so its callers sort and clamp them
 * to suit.
 */
#include "rules/events/places.h"

#include <algorithm>

#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// Negative figures are let through within the bound; the callers raise them to 0 or 1 where that
// matters.
std::int64_t capped(std::int64_t n) {
  return std::clamp<std::int64_t>(n, -MAX_SPAWN_COUNT, MAX_SPAWN_COUNT);
}

// The event's spawn.count: absent 10; present as it is (null included).
Json event_count(const Entry& spec) {
  const Json& block = detail::spawn_block(spec);
  const auto it = block.find("count");
  return it == block.end() ? Json(10) : *it;
}

// An empty result has two meanings that only the flag separates: true with no region means none
// was asked for, false means one was written but cannot be read. Corners are not put in order, so
// a region with x0 above x1 holds no cell, and roll_spawns then warns and uses the whole map.
std::optional<Region> region_of(const Json& v, bool& readable) {
  readable = true;
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) {
    readable = false;
    return std::nullopt;
  }
  Region r;
  // Parallel to the names below; the two arrays have to keep the same order.
  std::int64_t* fields[] = {&r.x0, &r.y0, &r.x1, &r.y1};
  const char* names[] = {"x0", "y0", "x1", "y1"};
  for (int i = 0; i < 4; ++i) {
    if (!v.contains(names[i])) {
      readable = false;
      return std::nullopt;
    }
    const auto n = read_int(v[names[i]]);
    if (!n) {
      readable = false;
      return std::nullopt;
    }
    *fields[i] = *n;
  }
  return r;
}

std::string text_member(const Json& e, std::string_view key) {
  const Json& v = core::member(e, key);
  return core::truthy(v) ? text_of(v) : std::string();
}

// Gives nothing when a member does not read, which towns reports as a warning. An empty list as
// count is stricter, as read_count throws for it and the whole call fails.
std::optional<Town> town_entry(const Entry& spec, const Json& e) {
  const Json fallback = event_count(spec);
  // A town without its own count takes the event's. The contains test comes first because indexing
  // a const object by a missing key is undefined; the same goes for map below.
  const auto count = read_count(spec, e.contains("count") ? e["count"] : fallback);
  bool region_ok = true;
  const auto region = region_of(core::member(e, "region"), region_ok);
  if (!count || !region_ok || !e.contains("map")) return std::nullopt;
  Town t;
  const auto map = read_int(e["map"]);
  // A missing file or fight becomes 0, while one that is set but unreadable drops the town.
  const auto file =
      core::truthy(core::member(e, "file")) ? read_int(e["file"]) : std::optional<std::int64_t>(0);
  const auto fight =
      core::truthy(core::member(e, "fight")) ? read_int(e["fight"]) : std::optional<std::int64_t>(0);
  if (!map || !file || !fight) return std::nullopt;
  t.map = *map;
  t.file = *file;
  t.fight = *fight;
  // Sorted here so that users of a Town can rely on low before high: a count of [8, 3] is held as
  // 3 and 8.
  t.count = {std::min(count->first, count->second), std::max(count->first, count->second)};
  t.region = region;
  if (e.contains("fight_bg")) t.fight_bg = e["fight_bg"];
  // A null block is left unset, which lets rewards_for fall through to the event's own rewards.
  if (e.contains("rewards") && !e["rewards"].is_null()) t.rewards = e["rewards"];
  t.group = text_member(e, "group");
  t.hidden_during = text_member(e, "hidden_during");
  return t;
}

Json block_copy(const Entry& spec, const Json& block) {
  if (!core::truthy(block)) return Json::object();
  if (!block.is_object()) throw TableError(detail::where(spec) + ": a rewards block is not an object");
  return block;
}

}  // namespace

// Only the ends of a list count: [2, 5, 9] gives 2 and 9, and a plain 4 gives 4 and 4. The pair
// keeps the written order, so callers must not assume the first is the lower.
std::optional<CountPair> read_count(const Entry& spec, const Json& v) {
  if (v.is_array()) {
    // Has to precede front and back, which are undefined on an empty array.
    if (v.empty()) throw TableError(detail::where(spec) + ": a count is an empty list");
    const auto low = read_int(v.front());
    const auto high = read_int(v.back());
    if (!low || !high) return std::nullopt;
    return CountPair{capped(*low), capped(*high)};
  }
  const auto n = read_int(v);
  if (!n) return std::nullopt;
  return CountPair{capped(*n), capped(*n)};
}

std::vector<Town> towns(const Entry& spec) {
  std::vector<Town> out;
  const Json& listed = core::member(spec, "towns");
  if (!core::truthy(listed)) return out;
  if (!listed.is_array()) throw TableError(detail::where(spec) + ": towns is not a list");
  for (const Json& e : listed) {
    if (!e.is_object())
      throw TableError(detail::where(spec) + ": a town entry is not an object: " + literal(e));
    if (auto t = town_entry(spec, e)) {
      out.push_back(std::move(*t));
    } else {
      detail::warn_unreadable(spec, "town", e);
    }
  }
  return out;
}

// The first town with the map wins if several share it. The map number is read inside the loop, so
// an unreadable one throws only when the event has at least one readable town.
std::optional<Town> town_of(const Entry& spec, const Json& map_no) {
  for (Town& t : towns(spec)) {
    const auto asked = read_int(map_no);
    if (!asked) throw TableError("map " + literal(map_no) + " does not read as an integer");
    // Moving out is fine because the list is a temporary built for this call.
    if (t.map == *asked) return std::move(t);
  }
  return std::nullopt;
}

bool town_refill(const Entry& spec) {
  return is_set(spec, "town_refill");
}

// Nothing when spreading is off, otherwise the event's count as a sorted range with negatives
// raised to 0: both [-3, 5] and [5, -3] give 0 and 5.
std::optional<CountPair> spread(const Entry& spec) {
  if (!core::truthy(core::member(detail::spawn_block(spec), "spread"))) return std::nullopt;
  const Json count = event_count(spec);
  const auto pair = read_count(spec, count);
  if (!pair) throw TableError(detail::where(spec) + ": spawn.count does not read: " + literal(count));
  const auto [low, high] = *pair;
  return CountPair{std::max<std::int64_t>(0, std::min(low, high)), std::max({std::int64_t{0}, low, high})};
}

// names and groups grow in step, so a position found in one indexes the other. Towns of groups a,
// b, a on maps 1, 2, 3 give {1, 3} and {2}. Towns without a group end up together in one.
std::vector<std::vector<std::int64_t>> spread_groups(const Entry& spec) {
  std::vector<std::string> names;
  std::vector<std::vector<std::int64_t>> groups;
  for (const Town& t : towns(spec)) {
    const auto it = std::find(names.begin(), names.end(), t.group);
    if (it == names.end()) {
      names.push_back(t.group);
      groups.push_back({t.map});
    } else {
      groups[static_cast<std::size_t>(it - names.begin())].push_back(t.map);
    }
  }
  return groups;
}

// A town's block replaces the event's as a whole; the two are never merged. An empty object set on
// the town therefore means no rewards there, not the event's.
Json rewards_for(const Entry& spec, const std::optional<Json>& map_no) {
  if (map_no) {
    if (const auto t = town_of(spec, *map_no); t && t->rewards) return block_copy(spec, *t->rewards);
  }
  return block_copy(spec, core::member(spec, "rewards"));
}

// A list is rolled between its ends and may come to 0, while a single figure gives at least 1. So
// [0, 3] can yield no spawns, but -4 yields one.
std::int64_t roll_count(const Entry& spec, rng::Source* rng) {
  const Json count = event_count(spec);
  if (count.is_array()) {
    const auto pair = read_count(spec, count);
    if (!pair) throw TableError(detail::where(spec) + ": spawn.count does not read: " + literal(count));
    return std::max<std::int64_t>(0, rng::or_default(rng).randint(std::min(pair->first, pair->second),
                                                                  std::max(pair->first, pair->second)));
  }
  // Comes after the list branch, so an empty list reaches read_count and throws instead of
  // counting as unset.
  if (!core::truthy(count)) return 10;
  const auto n = read_count(spec, count);
  if (!n) throw TableError(detail::where(spec) + ": spawn.count does not read: " + literal(count));
  return std::max<std::int64_t>(1, n->first);
}

// An entry that is not an object is only warned about and skipped, where towns would throw. Both
// file and fight must be present and readable, since neither has a default here.
std::vector<Form> forms(const Entry& spec) {
  std::vector<Form> out;
  const Json& listed = core::member(detail::spawn_block(spec), "forms");
  if (!core::truthy(listed)) return out;
  if (!listed.is_array()) throw TableError(detail::where(spec) + ": spawn.forms is not a list");
  for (const Json& e : listed) {
    std::optional<std::int64_t> file, fight;
    if (e.is_object() && e.contains("file") && e.contains("fight")) {
      file = read_int(e["file"]);
      fight = read_int(e["fight"]);
    }
    if (file && fight) {
      out.push_back({*file, *fight});
    } else {
      detail::warn_unreadable(spec, "form", e);
    }
  }
  return out;
}

// An unreadable or negative figure becomes 0 without a warning.
double refill_seconds(const Entry& spec) {
  const Json& v = core::member(detail::spawn_block(spec), "refill_seconds");
  if (!core::truthy(v)) return 0.0;
  return std::max(0.0, read_real(v).value_or(0.0));
}

// Takes a rewards block, such as rewards_for returns, not the whole entry. A figure that is
// unreadable or below 0 counts as 0, but a block of the wrong type throws.
std::int64_t contribution_wins(const Json& block) {
  if (!core::truthy(block)) return 0;
  if (!block.is_object()) throw TableError("a rewards block is not an object");
  const Json& v = core::member(block, "contribution_wins");
  if (!core::truthy(v)) return 0;
  return std::max<std::int64_t>(0, read_int(v).value_or(0));
}

bool spawn_replace(const Entry& spec) {
  return core::truthy(core::member(detail::spawn_block(spec), "replace"));
}

}  // namespace ks2::rules::events
