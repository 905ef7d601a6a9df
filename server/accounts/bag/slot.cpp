/*
 * Looks a slot up in the stored record and returns either its item type or a refusal text, telling
 * a missing character from an empty slot; nothing is changed.
 */
#include "server/accounts/bag/slot.h"

#include "server/accounts/bag/bag.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

SlotHeld held_in_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return {0, std::string(NO_CHARACTER)};
  const Json* e = bag_entry(*c, slot);
  if (!e) return {0, std::string(REFUSE_NOT_IN_BAG)};
  return {number_at(*e, "type"), std::nullopt};
}

}  // namespace ks2::server::accounts
