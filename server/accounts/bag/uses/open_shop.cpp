/*
 * Checks the pick, takes a charge from the item's slot and reports the pick with what is left; no
 * shop is opened here.
 */
#include <algorithm>

#include "rules/items/chests.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/bag/uses/uses.h"

namespace ks2::server::accounts::uses {

ItemUse open_shop(const UseCall& call) {
  const auto& picks = rules::items::CONVENIENCE_PICKS;
  // An unlisted target is turned away before spend_charge runs, so it costs no charge.
  if (std::none_of(picks.begin(), picks.end(), [&](const auto& p) { return p.first == call.target; }))
    return refused(call, REFUSE_STORE_PICK);
  const Charge charge = spend_charge(call.store, call.identity_hex, call.char_id, call.slot);
  ItemUse out;
  out.store_pick = call.target;
  out.charges_left = charge.left;
  out.spent = charge.spent;
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
