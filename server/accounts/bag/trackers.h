// Two bag entries that change in place as their items are used: the Gem Tracker, whose
// item id counts the Star Orbs it carries (rules/starorbs), and the charged items,
// whose entry counts its uses in "used" against the item's charges (rules/items CHARGES).
// A full tracker buys the dragon's wish: the prize lands in the bag and the tracker is
// empty again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct Mounted {
  std::optional<std::int64_t> slot;  // where the tracker one ball further lies; nothing: none mounted
  std::int64_t before = 0;
  std::int64_t after = 0;
};
// Mounts a found ball on the fullest tracker with room (the first met in the bag's stored
// order among equals); a stack of trackers sets one apart into the first empty open slot.
Mounted mount_star_orb(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// Whether the bag holds a tracker with room for one more ball (one mount_star_orb
// would choose).
bool tracker_with_room(const Json& character);

inline constexpr std::string_view REFUSE_NO_FULL_TRACKER =
    "Only a tracker that holds all seven Star Orbs buys a wish.";
inline constexpr std::string_view REFUSE_NO_SUCH_WISH = "The dragon grants no such wish.";
inline constexpr std::string_view REFUSE_WISH_EMPTY = "The dragon has nothing of that kind for you.";
struct Wish {
  std::optional<std::string> refusal;
  std::int64_t item = 0;  // the prize handed over
  std::string word;       // "armor", "saint" or "deity"
};
// The dragon's wish `pick` (WISH_ARMOR or WISH_EGG) for the full tracker in `slot`: the
// prize drawn for the character lands in the bag and the tracker holds no ball again (one
// of a stack of full trackers is set apart, empty, into the first empty open slot). Refused,
// nothing changed, for a slot without a full tracker, another pick, an empty pool, or a bag
// without room for the prize.
Wish grant_wish(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                std::int64_t pick, rules::rng::Source* rng = nullptr);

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
