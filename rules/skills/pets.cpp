// A pet's skills: one shared skill level that follows the pet's level and rebirth count,
// and the species' skills opening one by one as the pet levels.
#include <algorithm>
#include <optional>

#include "core/error.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"

namespace ks2::rules::skills {

using detail::member;
using detail::member_int;
using detail::member_int_set;

namespace {

// The species' skill ids that read as whole numbers, in the list's order.
std::vector<Int> species_ids(const core::Json& species) {
  std::vector<Int> out;
  const core::Json* list = member(species, "skills");
  if (!list || !list->is_array()) return out;
  for (const core::Json& v : *list) {
    try {
      out.push_back(detail::int_of(v, "species skill id"));
    } catch (const core::ValueError&) {
      // not an id the catalog could hold: skipped like one it lacks
    }
  }
  return out;
}

bool holds(const Levels& levels, Int id) {
  return std::any_of(levels.begin(), levels.end(), [id](const auto& e) { return e.first == id; });
}

}  // namespace

Int pet_skill_level(const core::Json& pet) {
  const Int level = member_int(pet, "level", 1);
  Int reached = 1;
  for (std::size_t i = 0; i < PET_SKILL_LEVELS.size(); ++i) {
    if (level >= PET_SKILL_LEVELS[i]) reached = static_cast<Int>(i) + 1;
  }
  return std::min(reached, skill_level_cap(member_int(pet, "reborn", 0)));
}

Int pet_skill_slots(const core::Json& pet) {
  if (member_int_set(pet, "reborn", 0) > 0) return static_cast<Int>(PET_SKILL_UNLOCKS.size());
  const Int level = member_int_set(pet, "level", 1);
  return static_cast<Int>(std::count_if(PET_SKILL_UNLOCKS.begin(), PET_SKILL_UNLOCKS.end(),
                                        [level](Int from) { return level >= from; }));
}

Levels pet_loadout(const core::Json& pet, const core::Json& species) {
  const Int level = pet_skill_level(pet);
  const auto table = _load();
  std::vector<Int> candidates = species_ids(species);
  if (candidates.empty()) {
    for (const auto& [id, entry] : table->entries()) {
      if (detail::member_true(*entry, "pet_default")) candidates.push_back(id);
    }
  }
  const auto slots = static_cast<std::size_t>(std::max<Int>(0, pet_skill_slots(pet)));
  Levels out;
  std::size_t taken = 0;
  for (Int id : candidates) {
    if (taken == slots) break;
    if (!table->find(id)) continue;  // an id the catalog lacks never takes a slot
    ++taken;
    if (!holds(out, id)) out.emplace_back(id, level);
  }
  return out;
}

std::vector<Int> pet_rows(const core::Json& pet, const core::Json& species) {
  const Levels loadout = pet_loadout(pet, species);
  const std::vector<Int> listed = species_ids(species);
  std::vector<Int> out;
  for (Int id : listed) {
    if (holds(loadout, id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  std::vector<Int> rest;
  for (const auto& [id, level] : loadout) {
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) rest.push_back(id);
  }
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace ks2::rules::skills
