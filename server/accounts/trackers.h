// Two bag entries that change in place as their items are used: the Gem Tracker, whose
// item id counts the Dragon Balls it carries (rules/dragonballs), and the charged items,
// whose entry counts its uses in "used" against the item's charges (rules/items CHARGES).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/store.h"

namespace ks2::server::accounts {

struct Mounted {
  std::optional<std::int64_t> slot;  // where the tracker one ball further lies; nothing: none mounted
  std::int64_t before = 0;
  std::int64_t after = 0;
};
// Mounts a found ball on the fullest tracker with room (the first met in the bag's stored
// order among equals); a stack of trackers sets one apart into the first empty open slot.
Mounted mount_dragon_ball(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

struct Charge {
  std::int64_t left = 0;
  bool spent = false;
};
// One use of the charged item in `slot`, against the charges of the entry's own type: at
// the last charge one item of the type leaves the bag (the largest stack gives it) and the
// count starts over. (0, false), nothing changed, for no character, an empty slot or an
// item without charges.
Charge spend_charge(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t slot);

}  // namespace ks2::server::accounts
