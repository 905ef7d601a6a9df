// A fight's prize crystal: one Magical Crystal handed to the stored bag and used there at
// once for the character's battle pet, its roll kept on the stored character until it is
// picked (pets.h: roll_kept_crystal, and the pick's add_pet_stone, save_pet_stone). A
// character whose roll still waits for its pick is dealt none, so one roll waits at a time.
// Every change is saved before the call returns, and a roll dealt is written to the audit
// log with the character it went to. Runs on the store's loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "rules/common/rng.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// What the fighter is told when his bag had no room for the crystal.
inline constexpr std::string_view PRIZE_NO_ROOM_LINE =
    "Your bag had no room for the fight's Magical Crystal. Make room before the next fight.";

struct PrizeCrystal {
  bool bag_changed = false;  // the crystal went through the bag (its slots are to be told)
  std::optional<Json> pair;  // the roll dealt, waiting for its pick; nothing: none dealt
  bool no_room = false;      // none dealt because the bag had no room for the crystal
};
// Deals the character one `crystal_type` (a Magical Crystal) and rolls it. Nothing dealt: no
// such character, a type that is no Magical Crystal, a roll that still waits, a bag with no
// room for the crystal (the grant is not queued), a crystal that does not roll (it is then
// spent or left as the bag's use leaves it, `bag_changed` set).
PrizeCrystal deal_prize_crystal(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t crystal_type, rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
