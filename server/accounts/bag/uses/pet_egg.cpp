#include <memory>

#include "rules/pets/pets.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts::uses {

// A pet egg hatches its species (a highest-growth egg at the top of the species' growth
// range) onto the end of the pet page, and is spent; a full page keeps it.
ItemUse pet_egg(const UseCall& call) {
  std::shared_ptr<const Json> species;
  try {
    species = rules::pets::species_for_egg(call.item_type);
  } catch (const core::Error& err) {
    core::log::get("ks2.accounts")->error("the pet table's eggs cannot be read: {}", err.what());
  }
  if (!species) return refused(call, REFUSE_NO_USE);
  const Json* page = field(*call.store.record(call.identity_hex, call.char_id), "pets");
  if (page && page->is_array() && static_cast<std::int64_t>(page->size()) >= MAX_PETS)
    return refused(call, REFUSE_PETS_FULL);
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    const std::optional<Json> pet =
        add_pet(call.store, call.identity_hex, call.char_id, int_field(*species, "id"), 1, false,
                rules::pets::is_max_growth_egg(call.item_type), call.store.services().rng);
    if (!pet) return std::string(REFUSE_PETS_FULL);
    out.pet = int_field(*pet, "uid");
    out.pet_record = *pet;
    out.hatched = true;
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
