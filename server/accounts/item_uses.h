// Using a Source or a stat item from the bag: the one operation that reads the slot's use
// effect (the reserve of a Source, the stat refund of a stat gem or Mooncake, the stat
// reset of the Bloodstone Gem), does what it says and spends the item through the bag's
// `consume_item` only when the use did something.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NO_USE = "That does nothing here.";
inline constexpr std::string_view REFUSE_NO_POINTS = "There are no points to hand back.";

struct ItemUse {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t hp = 0;  // a Source: the HP and MP the bars took from the reserve
  std::int64_t mp = 0;
  std::int64_t moved = 0;  // a stat item: the points handed back
};
// Uses one `item_type` from `slot`: refused (nothing changed) when the slot does not hold
// that type, the type has none of these effects, or a stat item would move no point.
ItemUse use_bag_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type);

}  // namespace ks2::server::accounts
