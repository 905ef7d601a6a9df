// What the character store's day counters need of the bag: taking items out of one bag
// slot. The bag's own operation stands behind it; tests hand in a recording fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace ks2::server::accounts {

class ItemConsumer {
 public:
  virtual ~ItemConsumer() = default;
  // Lowers the quantity of the bag entry in `slot` by `count` (the entry leaves the bag at 0
  // or below) and schedules the save; the record after. Nothing, with nothing changed, when
  // the character or the slot's entry does not exist. The item's type is not looked at.
  virtual std::optional<core::Json> consume_item(std::string_view identity_hex, std::int64_t char_id,
                                                 std::int64_t slot, std::int64_t count) = 0;
};

}  // namespace ks2::server::accounts
