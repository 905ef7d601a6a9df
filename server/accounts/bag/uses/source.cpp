/*
 * Adds a Source's capacity to its bar's reserve, applies the reserve to the bars, then spends one
 * item.
 */
#include <tuple>
#include <variant>

#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/reserve.h"

namespace ks2::server::accounts::uses {

ItemUse source(const UseCall& call) {
  // Another kind of amount gives null, and the test below then refuses without calling
  // add_reserve.
  const auto* r = std::get_if<rules::items::ReserveSource>(&call.use.amount);
  if (!r || !add_reserve(call.store, call.identity_hex, call.char_id, r->bar, r->capacity))
    return refused(call, REFUSE_NO_USE);
  ItemUse out;
  out.bars = true;
  std::tie(out.hp, out.mp) = apply_reserve(call.store, call.identity_hex, call.char_id);
  out.reserve = true;
  out.record = consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1).record;
  return out;
}

}  // namespace ks2::server::accounts::uses
