/*
 * Sets, rolls and extends a pet's life span, and assembles a new pet's stored record from its
 * species entry. new_pet passes one random source to its rolls, then feeds the points and growth
 * to compute_stats, whose maxima fill hp and mp. lifespan_range gives the bounds of the life-span
 * roll, falling back from the species' own range to its tier's and then to the default.
 * phoenix_span works on a bare number, so storing its result is left to the caller.
 */
#include "rules/pets/life.h"

#include <algorithm>

#include "core/arith.h"
#include "core/error.h"
#include "rules/items/restore.h"
#include "rules/pets/names.h"
#include "rules/pets/stats.h"

namespace ks2::rules::pets {

namespace {

// A key that is present but null still gives a pointer, so callers that need a value test is_null
// as well. The pointer looks into `spec` and must not outlive it.
const Json* member_of(const Json& spec, const char* key) {
  if (!spec.is_object()) return nullptr;
  auto it = spec.find(key);
  return it == spec.end() ? nullptr : &*it;
}

Span tier_range(const Json& spec) {
  const Json* tier = member_of(spec, "tier");
  const std::string name = tier && tier->is_string() ? tier->get<std::string>() : std::string();
  for (const auto& [t, span] : LIFESPAN_BY_TIER) {
    if (t == name) return span;
  }
  return DEFAULT_LIFESPAN;
}

}  // namespace

Span lifespan_range(const Json& spec) {
  const Span fallback = tier_range(spec);
  const Json* span = member_of(spec, "lifespan");
  if (!span) return fallback;
  if (span->is_array()) {
    if (span->empty()) return fallback;
    // The ends may come in either order and values between them are ignored: [12000, 9000] gives
    // 9000 to 12000, and a list of one gives a fixed span.
    const Int a = int_of(span->front(), "lifespan");
    const Int b = int_of(span->back(), "lifespan");
    return {std::min(a, b), std::max(a, b)};
  }
  const Int n = int_of(*span, "lifespan");
  return {n, n};
}

Int roll_lifespan(const Json& spec, rng::Source* rng) {
  const auto [low, high] = lifespan_range(spec);
  return rng::or_default(rng).randint(low, high);
}

std::pair<std::optional<std::string>, Int> phoenix_span(Int have, std::string_view name, rng::Source* rng) {
  const Int now = std::max<Int>(0, have);
  if (now >= PHOENIX_STONE_FLOOR) {
    std::string line(REFUSE_PHOENIX);
    line.replace(line.find("{name}"), 6, name);
    line.replace(line.find("{have}"), 6, items::grouped(now));
    return {line, now};
  }
  // Reached only below the floor, so a refusal uses up no draw. From 9000, a draw of 3500 gives
  // 12500, while 4800 would reach 13800 and stops at 13000.
  const Int add = rng::or_default(rng).randint(PHOENIX_STONE_SPAN.first, PHOENIX_STONE_SPAN.second);
  return {std::nullopt, std::min(LIFESPAN_CAP, now + add)};
}

Json new_pet(Int uid, const Json& spec, Int level, bool roll, bool max_growth, rng::Source* rng) {
  const Json* id = member_of(spec, "id");
  const Json* name = member_of(spec, "name");
  if (!id || id->is_null()) throw core::ValueError("the species entry has no id");
  if (!name || name->is_null()) throw core::ValueError("the species entry has no name");
  const Int species_id = int_of(*id, "species id");
  const Int lvl = std::max<Int>(1, level);
  Json allocated = Json::object();
  if (roll) {
    const stats::Attributes points = roll_points(lvl, rng);
    for (std::size_t i = 0; i < stats::ATTRS.size(); ++i)
      allocated[std::string(stats::ATTRS[i])] = points.values[i];
  } else {
    for (std::string_view k : stats::ATTRS) allocated[std::string(k)] = 0;
  }
  const double growth =
      max_growth ? core::round_half_even(growth_range(spec).second, 3) : roll_growth(spec, rng);
  // Must run before `allocated` is moved into the record below.
  const PetStats full = compute_stats(spec, lvl, allocated, growth);
  const Int lifespan = roll_lifespan(spec, rng);
  const Json* intimacy = member_of(spec, "intimacy");
  if (!intimacy || intimacy->is_null()) intimacy = member_of(spec, "loyalty");
  const std::string full_name =
      name->is_string() ? name->get<std::string>() : core::dump_json(*name, {.indent = -1, .ascii = false});
  Json pet = Json::object();
  pet["uid"] = uid;
  pet["species"] = species_id;
  pet["name"] = first_chars(full_name, NAME_LIMIT);
  pet["level"] = lvl;
  pet["exp"] = 0;
  pet["allocated"] = std::move(allocated);
  pet["unspent_points"] = roll ? 0 : stats::FREE_POINTS_PER_LEVEL;
  pet["hp"] = full.max_hp;
  pet["mp"] = full.max_mp;
  pet["lifespan"] = lifespan;
  pet["loyalty"] = LOYALTY_AT_HATCH;
  pet["intimacy"] = intimacy && !intimacy->is_null() ? int_of(*intimacy, "intimacy") : INTIMACY_AT_HATCH;
  pet["growth"] = growth;
  // The growth was taken from the range in force now, so the newest tag makes remap_growth pass
  // over this pet.
  pet["growth_remap"] = std::string(GROWTH_REMAP_TAG);
  pet["reborn"] = 0;
  return pet;
}

}  // namespace ks2::rules::pets
