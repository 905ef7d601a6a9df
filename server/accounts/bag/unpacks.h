// A pack used from the bag (rules/items UNPACKS): the pack is spent and the stacks it holds
// land in the bag, in their order, as one change written before the answer. The bag must
// take every stack whole (the pack's own slot counts as free when the pack goes whole);
// otherwise the pack stays shut. Runs on the store's loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/bag/bag.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Whether `item_type` is a pack that opens into stacks.
bool is_pack(std::int64_t item_type);

struct Unpacked {
  std::optional<std::string> refusal;
  Stacks stacks;                      // what landed, in order
  std::vector<std::int64_t> changed;  // the pack's slot, then every slot a stack landed in
};
// Opens the pack in `slot` of the stored character. Refused, nothing changed: no such
// character, a slot that holds no pack (REFUSE_NOT_IN_BAG for an empty one), a bag without
// room for all it holds (REFUSE_NO_ROOM_INSIDE), a change that cannot be written
// (REFUSE_NOT_WRITTEN).
Unpacked open_pack(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot);

}  // namespace ks2::server::accounts
