#include "rules/pets/pets.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts::uses {

// The Super Green Apple fills the battle pet's intimacy, which never falls; a pet at the
// top already would take nothing, and the apple stays.
ItemUse green_apple(const UseCall& call) {
  const std::optional<Json> pet = active_pet(call.store, call.identity_hex, call.char_id);
  if (!pet) return refused(call, REFUSE_NO_BATTLE_PET);
  const std::int64_t uid = int_field(*pet, "uid");
  Json bond = *pet;
  rules::pets::split_bond(bond);
  if (rules::pets::intimacy_of(bond) >= rules::pets::MAX_INTIMACY) {
    const std::string name = text_field(*pet, "name");
    return refused(call, (name.empty() ? std::string("Your pet") : name) + std::string(REFUSE_INTIMACY_FULL));
  }
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    out.pet_record = grant_pet_intimacy(call.store, call.identity_hex, call.char_id, uid, std::nullopt);
    out.pet = uid;
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
