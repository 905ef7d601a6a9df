// What a pet operation that uses up a bag item asks of the bag: to take the item off the
// slot the request named, only when that slot still holds it. The operation reads the
// slot's type and its use effect first, applies its change to a copy, spends through
// here, and puts the copy in place only when the spend went through.
#pragma once

#include <cstdint>
#include <string_view>

namespace ks2::server::accounts {

class CharacterStore;

class ItemSpend {
 public:
  virtual ~ItemSpend() = default;
  // Takes `count` of `item_type` off bag `slot` of the character (the entry leaves at 0)
  // and schedules the save; false, with nothing changed, when the slot is empty, holds
  // another type or holds fewer.
  virtual bool consume_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t slot, std::int64_t item_type, std::int64_t count) = 0;
};

}  // namespace ks2::server::accounts
