#include <variant>

#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/vitals.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

ItemUse restorative(const UseCall& call) {
  const auto* b = std::get_if<items::RestoreBlock>(&call.use.amount);
  if (!b) return refused(call, REFUSE_NO_USE);
  const Json block{{"hp", b->hp}, {"mp", b->mp}, {"hp_pct", b->hp_pct}, {"mp_pct", b->mp_pct}};
  Json* c = call.store.record(call.identity_hex, call.char_id);
  // A pet must be one the character holds; on a full bar the use lands nothing and is spent,
  // as the client asks only below the top.
  if (call.target != 0 && !find_pet(*c, call.target)) return refused(call, REFUSE_NO_PET);
  ItemUse out;
  Landed landed;
  if (call.target == 0) {
    restore_character(call.store, call.identity_hex, call.char_id, block, &landed);
    out.bars = true;
  } else {
    restore_pet(call.store, call.identity_hex, call.char_id, call.target, block, &landed);
    out.pet = call.target;
  }
  out.hp = landed.hp;
  out.mp = landed.mp;
  out.record = consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1).record;
  return out;
}

}  // namespace ks2::server::accounts::uses
