/*
 * Takes a pet out of one character's record and places it in another's under a fresh uid; both
 * work in memory and leave saving to the caller.
 */
#include "server/accounts/pet_moves.h"

#include <algorithm>

#include "server/accounts/record.h"

namespace ks2::server::accounts {

std::optional<Json> RecordPetMoves::take_pet(Json& character, std::int64_t uid) {
  Json* pets = field(character, "pets");
  if (!pets || !pets->is_array()) return std::nullopt;
  for (auto it = pets->begin(); it != pets->end(); ++it) {
    if (!it->is_object() || int_field(*it, "uid") != uid) continue;
    Json pet = std::move(*it);
    pets->erase(it);
    // A place still naming the uid would point at a pet the record no longer holds.
    for (const char* place : {"active_pet", "follow_pet"}) {
      const Json* held = field(character, place);
      if (held && integer_of(*held) == uid) character[place] = nullptr;
    }
    return pet;
  }
  return std::nullopt;
}

std::int64_t RecordPetMoves::place_pet(Json& character, Json pet) {
  std::int64_t uid = std::max<std::int64_t>(1, int_field(character, "next_pet_uid", 1));
  Json* pets = field(character, "pets");
  if (!pets || !pets->is_array()) {
    character["pets"] = Json::array();
    pets = &character["pets"];
  }
  // The stored counter may lag behind the page: with a counter of 4 and a pet of uid 9, the
  // newcomer gets 10 and the counter becomes 11.
  for (const Json& p : *pets)
    if (p.is_object()) uid = std::max(uid, int_field(p, "uid") + 1);
  pet["uid"] = uid;
  pet.erase("locked");
  character["next_pet_uid"] = uid + 1;
  pets->push_back(std::move(pet));
  return uid;
}

}  // namespace ks2::server::accounts
