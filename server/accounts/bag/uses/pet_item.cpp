/*
 * Routes a pet item to the operation for its effect and turns the answer into an ItemUse. The
 * operations receive a BagConsumer and the slot, so spending happens inside them and not here.
 */
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

// The pet operation tests the slot, makes the change and spends the item only when it went
// through.
ItemUse pet_item(const UseCall& call) {
  CharacterStore& store = call.store;
  const std::string_view effect = call.use.effect;
  const std::int64_t uid = call.target;
  BagConsumer bag(store);
  PetAnswer a;
  if (effect == items::EFFECT_PET_RESET)
    a = use_reset_stone(store, bag, call.identity_hex, call.char_id, uid, call.slot);
  else if (effect == items::EFFECT_PET_GROWTH)
    a = use_growth_item(store, bag, call.identity_hex, call.char_id, uid, call.slot);
  else if (effect == items::EFFECT_PET_LOYALTY)
    a = use_loyalty_stone(store, bag, call.identity_hex, call.char_id, uid, call.slot);
  else if (effect == items::EFFECT_PET_LIFESPAN) {
    // This operation answers with a type of its own, so its refusal and pet are moved into a
    // PetAnswer for the shared ending below.
    SpanAnswer span = use_lifespan_stone(store, bag, call.identity_hex, call.char_id, uid, call.slot);
    a = {std::move(span.refusal), std::move(span.pet)};
  } else
    a = use_saved_stone(store, bag, call.identity_hex, call.char_id, uid, call.slot);
  ItemUse out;
  out.refusal = std::move(a.refusal);
  if (!out.refusal) {
    out.pet = uid;
    out.pet_record = std::move(a.pet);
  }
  // Read again after the operation, on success and refusal alike, so the answer carries the record
  // as it now stands.
  if (const Json* after = store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
