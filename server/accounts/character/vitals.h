// A character's and a pet's two bars in the store: the bars a fighter leaves a fight
// with, the full heal, and the restore of a potion or a food item. Every write keeps a
// bar within 0 and its maximum, read afresh from the stat rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// What a restore put onto each bar, after clamping.
struct Landed {
  std::int64_t hp = 0;
  std::int64_t mp = 0;
  friend bool operator==(const Landed&, const Landed&) = default;
};

// A bar not given is left as stored. The stored record (good within the one call, as the
// store's live records are); null when the identity has no such character.
const Json* set_vitals(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::optional<std::int64_t> hp = std::nullopt,
                       std::optional<std::int64_t> mp = std::nullopt);
std::optional<Json> heal_character(CharacterStore& store, std::string_view identity_hex,
                                   std::int64_t char_id);
// `block` holds any of hp, mp, hp_pct, mp_pct. Throws core::ValueError for a value that is
// not a whole number. `landed`, when given, gets what went onto each bar (a potion's use
// tells it); it is left alone when nothing was found.
std::optional<Json> restore_character(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id, const Json& block, Landed* landed = nullptr);
// The changed pet record; nothing when the character or the pet is missing.
std::optional<Json> restore_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t uid, const Json& block, Landed* landed = nullptr);
// The restore on a record in hand: changed in place, not saved.
Landed apply_restore(const Services& services, Json& character, const Json& block);
Landed apply_pet_restore(const Services& services, Json& pet, const Json& block);
// The shared arithmetic: each bar gains its points plus its percentage of the maximum
// (floored), never past the maximum; a gain of 0 or less takes nothing away.
Landed restore_bars(Json& record, const Maxima& full, const Json& block);

}  // namespace ks2::server::accounts
