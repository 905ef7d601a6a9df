/*
 * Turns the spawn block of a prize event into dressed spawn records. The pool of maps and the
 * readable kinds are collected first; then one generator samples maps without repeats, roll_spawns
 * places on each, and a weighted draw per placed spawn overwrites its kind, name and file. Bad
 * elements are treated in two ways: an unreadable kind is skipped with a warning, while an
 * unreadable map number ends the whole roll with TableError.
 */
#include "rules/events/prizes.h"

#include <algorithm>
#include <cstdlib>

#include "rules/events/detail.h"
#include "rules/events/placement.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// Nothing means the caller warns and skips the element. A missing kind, or a file or weight that
// is set but does not read, drops the whole element.
std::optional<PrizeKind> kind_entry(const Json& e, const Json& block) {
  if (!e.is_object() || !e.contains("kind")) return std::nullopt;
  PrizeKind k;
  k.kind = text_of(e["kind"]);
  k.name = e.contains("name") ? text_of(e["name"]) : k.kind;
  const Json& file = e.contains("file") ? e["file"] : core::member(block, "file");
  const auto f = core::truthy(file) ? read_int(file) : std::optional<std::int64_t>(0);
  // An absent weight counts as 1, but one written as null, 0 or "" counts as 0, so that kind stays
  // listed without being drawn while others have weight.
  const Json& weight = e.contains("weight") ? e["weight"] : Json(1.0);
  const auto w = core::truthy(weight) ? read_real(weight) : std::optional<double>(0.0);
  if (!f || !w) return std::nullopt;
  k.file = *f;
  k.weight = std::max(0.0, *w);
  return k;
}

}  // namespace

std::vector<PrizeKind> prize_kinds(const Entry& spec) {
  const Json& block = detail::spawn_block(spec);
  std::vector<PrizeKind> out;
  const Json& listed = core::member(block, "kinds");
  if (!core::truthy(listed)) return out;
  if (!listed.is_array()) throw TableError(detail::where(spec) + ": spawn.kinds is not a list");
  for (const Json& e : listed) {
    if (auto k = kind_entry(e, block)) {
      out.push_back(std::move(*k));
    } else {
      detail::warn_unreadable(spec, "kind", e);
    }
  }
  return out;
}

Json roll_prize_spawns(const Entry& spec, std::int64_t first_id, rng::Source* rng) {
  const Json& block = detail::spawn_block(spec);
  std::vector<std::int64_t> pool;
  const Json& maps = core::member(block, "maps");
  if (core::truthy(maps)) {
    if (!maps.is_array()) throw TableError(detail::where(spec) + ": spawn.maps is not a list");
    for (const Json& m : maps) {
      const auto n = read_int(m);
      if (!n)
        throw TableError(detail::where(spec) + ": a map of spawn.maps is not a whole number: " + literal(m));
      pool.push_back(*n);
    }
  }
  // Applied after the table's own maps are read, so an unreadable map there still throws with the
  // switch set; a value with no usable number leaves the pool as it was.
  if (const char* v = std::getenv("KS2_PRIZE_MAPS")) {
    const std::vector<std::int64_t> forced = detail::digit_list(v);
    if (!forced.empty()) pool = forced;
  }
  const std::vector<PrizeKind> kinds = prize_kinds(spec);
  Json out = Json::array();
  if (pool.empty() || kinds.empty()) return out;

  const Json& per_v = core::member(block, "maps_per_roll");
  std::int64_t per = 10;
  // A figure of 0 is unset here and gives 10, not an empty roll.
  if (core::truthy(per_v)) {
    const auto n = read_int(per_v);
    if (!n)
      throw TableError(detail::where(spec) +
                       ": spawn.maps_per_roll is not a whole number: " + literal(per_v));
    if (*n < 0) throw TableError(detail::where(spec) + ": spawn.maps_per_roll is negative");
    per = *n;
  }
  // The sample cannot be larger than the pool: 3 maps with 10 per roll give 3.
  const std::size_t k =
      static_cast<std::size_t>(std::min<std::int64_t>(per, static_cast<std::int64_t>(pool.size())));
  rng::Source& source = rng::or_default(rng);
  std::vector<double> weights;
  for (const PrizeKind& kind : kinds) weights.push_back(kind.weight);
  // Ids follow the spawns already in `out`, not the maps tried: from 500, a map that places
  // nothing uses no id and the next spawn still gets 501.
  for (std::size_t i : source.sample_indexes(pool.size(), k)) {
    // The cell comes from the thread's generator, so `rng` answers only the sample and the kinds.
    const Json placed = roll_spawns(spec, first_id + static_cast<std::int64_t>(out.size()), pool[i], 1);
    for (Json spawn : placed) {
      std::size_t pick = 0;
      try {
        pick = source.weighted_index(weights);
      } catch (const core::ValueError& e) {
        throw TableError(detail::where(spec) + ": no kind can be drawn: " + e.what());
      }
      spawn["kind"] = kinds[pick].kind;
      spawn["name"] = kinds[pick].name;
      spawn["file"] = kinds[pick].file;
      out.push_back(std::move(spawn));
    }
  }
  return out;
}

}  // namespace ks2::rules::events
