#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/daily.h"

namespace ks2::server::accounts::uses {

// The Zerovi Vadi: the day's seals run to their rock cap; a second rock the same day stays.
ItemUse seal_rock(const UseCall& call) {
  BagConsumer bag(call.store);
  const SealRock rock = use_seal_rock(call.store, bag, call.identity_hex, call.char_id, call.slot);
  core::log::get("ks2.accounts")
      ->info("character {} uses the Zerovi Vadi in slot {}: {}", call.char_id, call.slot,
             seal_rock_word(rock));
  if (rock == SealRock::already) return refused(call, REFUSE_ROCK_TODAY);
  if (rock != SealRock::ok) return refused(call, REFUSE_NO_USE);
  ItemUse out;
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
