#include <variant>

#include "rules/items/grants.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/bag/uses/uses.h"

namespace ks2::server::accounts::uses {

ItemUse spouse_ring(const UseCall& call) {
  const std::string_view nobody = call.target > 0 ? REFUSE_SPOUSE_AWAY : REFUSE_NO_SPOUSE;
  if (const auto no = follow_refusal(call, nobody)) return refused(call, *no);
  ItemUse out;
  out.place = beside(*call.named);
  const auto* amount = std::get_if<std::int64_t>(&call.use.amount);
  if (amount == nullptr || *amount != 0) {
    // A ring of charges counts one on its entry; a one-use scroll is spent. The Engagement
    // Ring (no charges) never runs out.
    if (rules::items::CHARGES().contains(call.item_type)) {
      const Charge charge = spend_charge(call.store, call.identity_hex, call.char_id, call.slot);
      out.charges_left = charge.left;
      out.spent = charge.spent;
    } else {
      const Outcome spent =
          consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1);
      if (spent.refusal) return refused(call, *spent.refusal);
      out.spent = true;
    }
  }
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
