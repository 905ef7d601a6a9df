// What the character store's day counters need of the bag: taking items out of one bag
// slot. The bag's own operation stands behind it (BagConsumer, server/accounts/bag/bag.h);
// tests may hand in a recording fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace ks2::server::accounts {

class ItemConsumer {
 public:
  virtual ~ItemConsumer() = default;
  // Takes `count` of `item_type` from the bag entry in `slot` (the entry leaves the bag at 0)
  // and schedules the save; the record after. Nothing, with nothing changed, when the
  // character does not exist or the slot does not hold that type in at least that count.
  virtual std::optional<core::Json> consume_item(std::string_view identity_hex, std::int64_t char_id,
                                                 std::int64_t slot, std::int64_t item_type,
                                                 std::int64_t count) = 0;
};

}  // namespace ks2::server::accounts
