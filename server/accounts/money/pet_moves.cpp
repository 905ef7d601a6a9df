#include "server/accounts/money/pet_moves.h"

#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

std::optional<Json> RecordPetMoves::take_pet(Json& character, std::int64_t uid) {
  return take_pet_record(character, uid);
}

std::int64_t RecordPetMoves::place_pet(Json& character, Json pet) {
  const std::int64_t uid = next_pet_uid(character);
  pet["uid"] = uid;
  pet.erase("locked");
  Json& pets = character["pets"];
  if (!pets.is_array()) pets = Json::array();
  pets.push_back(std::move(pet));
  // Set after the append: a member written into the record may move `pets`.
  character["next_pet_uid"] = uid + 1;
  return uid;
}

}  // namespace ks2::server::accounts
