/*
 * Combines a species' base figures with the lines a pet carries to give its combat numbers, its
 * resistances and the text rows that show them. The pet's lines are first merged into one list by
 * key; the swing figures and the resist map then each add that list to their own species block.
 * The page is built from both results, so what it shows follows the same sums and caps as a fight.
 * The one piece of shared state is the replaceable Defiler function, held behind a mutex.
 */
#include "rules/pets/fight.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/error.h"
#include "core/log.h"
#include "rules/stats/stats.h"

namespace ks2::rules::pets {

namespace {

std::mutex g_defiler_mu;
DefilerBonus g_defiler;

Lines defiler_bonus(const Json* pet) {
  DefilerBonus bonus_of;
  {
    // The function is copied under the lock and called after its release, so a slow one blocks
    // nobody and one that calls set_defiler_bonus does not deadlock.
    std::lock_guard lock(g_defiler_mu);
    bonus_of = g_defiler;
  }
  return bonus_of ? bonus_of(pet) : Lines{};
}

// A species entry's map under `key`: missing, null or empty reads as empty; anything
// else that is not a map is a data error.
const Json& block_of(const Json* spec, std::string_view key) {
  // Static because callers keep the returned reference; a local empty map would be gone by the
  // time they read it.
  static const Json EMPTY = Json::object();
  if (spec == nullptr || spec->is_null()) return EMPTY;
  const Json& block = core::member(*spec, key);
  if (!core::truthy(block)) return EMPTY;
  if (!block.is_object()) throw core::ValueError("the species' " + std::string(key) + " is not a map");
  return block;
}

// Throws on overflow instead of wrapping, so an absurd figure surfaces as a data error.
Int add(Int a, Int b) {
  Int out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw core::ValueError("a pet figure out of range");
  return out;
}

Int read(const Json& block, std::string_view key, Int missing = 0) {
  const Json& v = core::member(block, key);
  // `missing` stands in only for a null value; a species that states 0 keeps 0.
  return v.is_null() ? missing : int_of(v, key);
}

Int line(const Lines& lines, std::string_view key) {
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
  return it == lines.end() ? 0 : it->second;
}

// Adds `figure` under `key`, a new key at the end.
Int& slot(Lines& lines, std::string_view key) {
  // The reference returned holds only until the next new key, since emplace_back may move the
  // elements.
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
  if (it != lines.end()) return it->second;
  return lines.emplace_back(std::string(key), 0).second;
}

bool is_resist_key(std::string_view key) {
  // "pierce" is tested by name because RESIST_KEYS holds only the elements, death, drain and crit.
  return key == "pierce" ||
         std::find(petres::RESIST_KEYS.begin(), petres::RESIST_KEYS.end(), key) != petres::RESIST_KEYS.end();
}

std::string rate_and(Int rate, Int second) {
  return std::to_string(rate) + "% " + std::to_string(second);
}

}  // namespace

Int _cap(Int v) {
  return std::min(PET_FIGURE_CAP, v);
}

Lines _extras(const Json* pet) {
  Lines out;
  // The inner lookup may append the key and the outer one then finds it, so no reference goes
  // stale. A stone's hit 5 and a Defiler's hit 3 end as one entry of 8, in the stone's place.
  for (const auto& [key, figure] : petres::bonus_of(pet)) slot(out, key) = add(slot(out, key), figure);
  for (const auto& [key, figure] : defiler_bonus(pet)) slot(out, key) = add(slot(out, key), figure);
  return out;
}

FightFigures swing_figures(const Json* spec, const Json* pet) {
  const Json& c = block_of(spec, "combat");
  const Lines b = _extras(pet);
  const auto sum = [&](std::string_view species_key, std::string_view line_key) {
    return add(read(c, species_key), line(b, line_key));
  };
  FightFigures f;
  // Hit rate and dodge are left uncapped, unlike the rates below. The base hit rate is a fallback
  // for a species without its own, not an addition to it.
  f.hit_rate = add(read(c, "hit_rate", stats::BASE_HIT_RATE), line(b, "hit"));
  f.gear_dodge = sum("dodge_rate", "dodge");
  f.crit_rate = _cap(add(stats::CRIT_RATE, sum("critical_rate", "crit_rate")));
  f.crit_dmg = _cap(add(stats::CRIT_DAMAGE, sum("critical_damage", "crit_dmg")));
  // The cap comes after the sum: a species' 60 plus lines of 45 makes 105 and gives 90.
  f.berserk_rate = _cap(sum("berserk_rate", "berserk_rate"));
  f.berserk_dmg = _cap(sum("berserk_damage", "berserk_dmg"));
  f.combo_rate = _cap(sum("combo_rate", "combo_rate"));
  f.combo_count = stats::combo_count(sum("combo_hit", "combo_count"));
  f.counter_rate = _cap(sum("counter_rate", "counter_rate"));
  f.counter_dmg = _cap(sum("counter_damage", "counter_dmg"));
  f.pierce_rate = _cap(sum("pierce_rate", "pierce_rate"));
  f.pierce_dmg = _cap(sum("pierce_damage", "pierce_dmg"));
  f.reflect_physical = {_cap(sum("melee_reflect", "melee_reflect_rate")),
                        _cap(sum("melee_reflect_damage", "melee_reflect_dmg"))};
  f.reflect_magic = {_cap(sum("magic_reflect", "magic_reflect_rate")),
                     _cap(sum("magic_reflect_damage", "magic_reflect_dmg"))};
  return f;
}

Lines pet_resists(const Json* spec, const Json* pet) {
  const Json& species = block_of(spec, "resist");
  Lines out;
  for (const auto& [key, value] : species.items()) out.emplace_back(key, int_of(value, key));
  for (const auto& [key, figure] : _extras(pet)) {
    if (!is_resist_key(key)) continue;
    Int& v = slot(out, key);
    // Only keys the pet has a line for are held to the stat rules' range; a species value without
    // one meets just the cap below, so 95 becomes 90.
    v = std::clamp(add(v, figure), stats::RESIST_MIN, stats::RESIST_MAX);
  }
  for (auto& [key, v] : out) v = _cap(v);
  return out;
}

ResistancePage resistance_rows(const Json* spec, const Json* pet) {
  const Lines r = pet_resists(spec, pet);
  // Both calls gather the pet's lines themselves, so the Defiler function runs twice per page.
  const FightFigures f = swing_figures(spec, pet);
  const auto text = [](Int v) { return std::to_string(v); };
  ResistancePage page;
  page.combat = {
      {"Hit Rate", text(f.hit_rate) + "%"},
      {"Dodge", text(add(stats::BASE_DODGE, f.gear_dodge)) + "%"},
      {"Drain Resistance", text(line(r, "drain"))},
      {"Berserk Rate/Dmg", rate_and(f.berserk_rate, f.berserk_dmg)},
      {"Critical Rate/Dmg", rate_and(f.crit_rate, f.crit_dmg)},
      {"Crit Resist", text(line(r, "crit")) + "%"},
      {"Combo Rate/Count", rate_and(f.combo_rate, f.combo_count)},
      {"Counter Rate/Dmg", rate_and(f.counter_rate, f.counter_dmg)},
      {"Pierce Rate/Dmg", rate_and(f.pierce_rate, f.pierce_dmg)},
      {"Pierce Resist", text(line(r, "pierce"))},
      {"Magic Reflect", rate_and(f.reflect_magic.first, f.reflect_magic.second)},
      {"Melee Reflect", rate_and(f.reflect_physical.first, f.reflect_physical.second)},
      {"Death Resist", text(line(r, "death")) + "%"},
  };
  if (pet != nullptr && !pet->is_null()) {
    page.combat.push_back({"Crystals", text(static_cast<Int>(petres::stones_of(pet).size())) + "/" +
                                           text(petres::stone_cap(pet))});
  }
  // Labels and keys are paired by index, so the two arrays must keep the same order.
  for (std::size_t i = 0; i < stats::ELEMENTS.size(); ++i) {
    page.elements.push_back(
        {std::string(stats::ELEMENT_LABELS[i]) + " Resistance", text(line(r, stats::ELEMENTS[i]))});
  }
  return page;
}

std::optional<ResistancePage> shown_rows(const Json* spec, const Json* pet) {
  try {
    return resistance_rows(spec, pet);
  } catch (const std::exception& e) {
    core::log::get("ks2.pets")->error("the pet's resistance page cannot be built: {}", e.what());
    return std::nullopt;
  }
}

void set_defiler_bonus(DefilerBonus bonus_of) {
  std::lock_guard lock(g_defiler_mu);
  // A reader that has already copied the old function finishes with it; later readers get the new
  // one.
  g_defiler = std::move(bonus_of);
}

}  // namespace ks2::rules::pets
