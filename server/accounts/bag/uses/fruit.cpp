#include <variant>

#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts::uses {

// A mystical fruit's experience for the battle pet, climbing its levels up to its ceiling
// (where it banks the rest).
ItemUse fruit(const UseCall& call) {
  const auto* figure = std::get_if<std::int64_t>(&call.use.amount);
  if (!figure || *figure <= 0) return refused(call, REFUSE_NO_USE);
  const std::optional<Json> pet = active_pet(call.store, call.identity_hex, call.char_id);
  if (!pet) return refused(call, REFUSE_NO_BATTLE_PET);
  const std::int64_t uid = int_field(*pet, "uid");
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    std::optional<ExpGain> gain = grant_pet_exp(call.store, call.identity_hex, call.char_id, uid, *figure);
    if (!gain) return std::string(REFUSE_NO_BATTLE_PET);
    out.pet = uid;
    out.pet_record = std::move(gain->record);
    out.pet_exp = *figure;
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
