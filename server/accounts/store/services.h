// What the character store takes from rules that live elsewhere, behind one small seam:
// a character's full bars (which count the worn set), the developer identities, a pet's
// figures and level ceiling, and the tripod's charges. Every member left empty answers
// from the rules library; tests put their own in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/prison/cells.h"
#include "rules/stats/stats.h"

namespace ks2::server::accounts {

using core::Json;

// A full health and mana bar.
struct Maxima {
  std::int64_t max_hp = 0;
  std::int64_t max_mp = 0;
};

struct Services {
  // The maxima of a stored character (class, level, rebirth, allocation, worn set, rebirth
  // path, guild blessing, shape); empty: the store's derived stats (server/accounts/bag/gear.h).
  std::function<Maxima(const Json& character)> char_stats;
  // The maxima of a stored pet record.
  std::function<Maxima(const Json& pet)> pet_stats;
  // The highest level a pet may reach now.
  std::function<std::int64_t(const Json& character, const Json& pet)> pet_level_ceiling;
  // Whether a login identity (hex) belongs to a developer account.
  std::function<bool(std::string_view identity_hex)> is_gm_identity;
  // Potions one shape-drop tripod counts before it is spent.
  std::function<std::int64_t()> tripod_charges;
  // The character's own guild blessing as a bonus map (empty out of a guild): the guild
  // store lives beside the character store in the server. Empty: no blessing counts.
  std::function<rules::stats::BonusMap(const Json& character)> guild_blessing;
  // The prison cell of an index (taken modulo the cells), or nothing without a prison map.
  std::function<std::optional<rules::prison::Cell>(std::int64_t index)> prison_cell;
  // The source of the store's draws (fresh lines, loot, ore); null: the thread's own.
  rules::rng::Source* rng = nullptr;
  // Set by with_defaults when it answered char_stats itself: the maxima are then the
  // derived stats' own, and a reader that has those in hand need not ask again.
  bool derived_maxima = false;
};

// `s` with every empty member answered by the rules library.
Services with_defaults(Services s);

// The library's answers, one by one. The maxima count `blessing`'s bonus (empty: none).
Maxima default_char_stats(const Json& character,
                          const std::function<rules::stats::BonusMap(const Json&)>& blessing = {});
Maxima default_pet_stats(const Json& pet);
std::int64_t default_pet_level_ceiling(const Json& character, const Json& pet);
bool default_is_gm_identity(std::string_view identity_hex);
std::int64_t default_tripod_charges();
// The prison map's cell; a map that does not read is logged and gives none.
std::optional<rules::prison::Cell> default_prison_cell(std::int64_t index);

// The first pet of the character's `pets` whose `uid` reads as `uid`; null when none.
Json* find_pet(Json& character, std::int64_t uid);

}  // namespace ks2::server::accounts
