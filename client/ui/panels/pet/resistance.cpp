// The pet resistance page: the character's resistance page filled with one pet's figures,
// its species' with the pet's own stones and Defiler picks folded in, recomputed only when
// the pet's uid, species, stones, rebirths or picks move.
#include <algorithm>

#include "client/net/session.h"
#include "client/ui/panels/pet/pet.h"
#include "rules/pets/crystals.h"
#include "rules/pets/fight.h"

namespace ks2::client::ui::panels {

// Looks the uid up in the session's pet list one by one and hands back a copy, or nothing when
// there is no session, no uid, or no pet with that uid.
std::optional<Pet> pet_of(App& app, std::optional<std::uint32_t> uid) {
  const net::Session* s = status_session(app);
  if (!s || !uid) return std::nullopt;
  for (const Pet& p : s->pets)
    if (p.uid == *uid) return p;
  return std::nullopt;
}

void PetResistanceWindow::setup() {
  ResistanceWindow::setup();
  uid.reset();
  _pet_key.reset();
}

void PetResistanceWindow::on_open() {
  _pet_key.reset();
  refresh();
}

// Forgetting the key makes refresh() work the page out again even when the same pet is pointed at
// twice.
void PetResistanceWindow::open_for(std::uint32_t pet_uid) {
  uid = pet_uid;
  _pet_key.reset();
  refresh();
}

// Gathers what the shown rows depend on into one comparable value. When the pet is gone only the
// uid is filled in, so its disappearance also changes the key and refresh() empties the page.
PetResistanceWindow::PetInputs PetResistanceWindow::_pet_inputs() const {
  PetInputs k;
  k.uid = uid;
  const std::optional<Pet> pet = _pet();
  if (!pet) return k;
  k.species = pet->species;
  const core::Json record = pet->as_record();
  k.stones = core::Json(rules::petres::stones_of(&record)).dump();
  k.reborn = pet->reborn;
  std::vector<std::pair<std::string, std::string>> items;
  if (pet->defiled.is_object()) {
    for (const auto& [key, v] : pet->defiled.items()) items.emplace_back(key, v.dump());
  }
  // Sorted so the order of the entries in the record cannot alter the key: picks b=1 and a=2
  // become "a=2;b=1;" either way round.
  std::sort(items.begin(), items.end());
  for (const auto& [key, v] : items) k.defiled.append(key).append("=").append(v).append(";");
  return k;
}

void PetResistanceWindow::refresh() {
  PetInputs key = _pet_inputs();
  if (_pet_key && *_pet_key == key) return;
  // Stored before the lookups below, so a pet or species that is not found is not looked up again
  // until an input moves.
  _pet_key = std::move(key);
  ++computed;
  // Emptied before the early returns, so a failed lookup leaves a blank page and not the previous
  // pet's figures.
  rows = {};
  const std::optional<Pet> pet = _pet();
  if (!pet) return;
  const auto spec = petmod::species(pet->species);
  if (!spec) return;
  const core::Json record = pet->as_record();
  const auto page = petmod::shown_rows(spec.get(), &record);
  if (!page) return;
  for (const auto& r : page->combat) rows.first.push_back({r.label, r.value});
  for (const auto& r : page->elements) rows.second.push_back({r.label, r.value});
}

}  // namespace ks2::client::ui::panels
