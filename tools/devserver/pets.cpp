/*
 * Builds two fixed pet records and passes them, with the character's identity and id, to the
 * character store, whose answer is returned unchanged.
 */
#include "tools/devserver/pets.h"

#include "server/accounts/pets/pets.h"

namespace ks2::devserver {

using core::Json;

std::vector<Json> dev_pet_records() {
  // The records are made anew on each call, so changing a returned list does not affect later
  // ones. Only the fox sets `eyes` and `bones`.
  return {Json{{"uid", DEV_HARE_UID},
               {"species", 1},
               {"name", "Meadow Hare"},
               {"level", 12},
               {"exp", 300},
               {"lifespan", 320},
               {"loyalty", 90},
               {"unspent_points", 6},
               {"growth", 1.1},
               {"allocated", Json{{"vit", 4}, {"dex", 6}}},
               {"intimacy", 400}},
          Json{{"uid", DEV_FOX_UID},
               {"species", 2},
               {"name", "Ember Fox"},
               {"level", 20},
               {"exp", 1500},
               {"lifespan", 280},
               {"loyalty", 75},
               {"unspent_points", 10},
               {"growth", 1.25},
               {"allocated", Json{{"str", 12}}},
               {"eyes", 1},
               {"bones", 2},
               {"intimacy", 800}}};
}

bool seed_pets(server::accounts::CharacterStore& store, const StoredCharacter& who) {
  // The last argument picks the battle pet by uid, so it must match one of the records handed
  // over.
  return server::accounts::hand_starting_pets(store, who.identity, who.id, dev_pet_records(), DEV_HARE_UID);
}

}  // namespace ks2::devserver
