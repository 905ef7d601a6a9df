/*
 * Fills the empty callbacks of a `Services` value with answers computed by the rules library and
 * the store's derived stats. `CharacterStore` passes its services through `with_defaults` once, in
 * its constructor, so a later call such as `services_.tripod_charges()` finds a target.
 * `guild_blessing` and `rng` stay as the caller gave them, even when empty.
 */
#include "server/accounts/store/services.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/gm.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/shapeshift/table.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

Maxima default_char_stats(const Json& character,
                          const std::function<rules::stats::BonusMap(const Json&)>& blessing) {
  const rules::stats::Stats s = derived_stats(character, blessing);
  return {s.max_hp, s.max_mp};
}

Maxima default_pet_stats(const Json& pet) {
  const rules::pets::PetStats s = rules::pets::stats_for(pet);
  return {s.max_hp, s.max_mp};
}

std::int64_t default_pet_level_ceiling(const Json&, const Json& pet) {
  return rules::stats::level_cap(rules::pets::reborn_of(pet));
}

bool default_is_gm_identity(std::string_view identity_hex) {
  return rules::gm::is_gm_identity(identity_hex);
}

std::int64_t default_tripod_charges() {
  // Ten is given twice: to the knob lookup, and again for a value `integer_of` cannot read as an
  // integer.
  const Json v = rules::shapeshift::knob("tripod_charges", 10);
  return integer_of(v).value_or(10);
}

std::optional<rules::prison::Cell> default_prison_cell(std::int64_t index) {
  try {
    return rules::prison::cell(index);
  } catch (const std::exception& e) {
    core::log::get("ks2.accounts")->warn("the prison map does not read ({}): no cell", e.what());
    return std::nullopt;
  }
}

Services with_defaults(Services s) {
  if (!s.prison_cell) s.prison_cell = default_prison_cell;
  if (!s.char_stats) {
    // The closure holds its own copy of the blessing: replacing `guild_blessing` afterwards does
    // not change these maxima.
    s.char_stats = [blessing = s.guild_blessing](const Json& character) {
      return default_char_stats(character, blessing);
    };
    // Set in this branch alone, since a caller's own `char_stats` may differ from the derived
    // stats.
    s.derived_maxima = true;
  }
  if (!s.pet_stats) s.pet_stats = default_pet_stats;
  if (!s.pet_level_ceiling) s.pet_level_ceiling = default_pet_level_ceiling;
  if (!s.is_gm_identity) s.is_gm_identity = default_is_gm_identity;
  if (!s.tripod_charges) s.tripod_charges = default_tripod_charges;
  return s;
}

Json* find_pet(Json& character, std::int64_t uid) {
  return pet_by_uid(character, uid);
}

}  // namespace ks2::server::accounts
