/*
 * Reads and updates one character's JSON record, treating a "pets" that is no array or an
 * "inventory" that is no object as empty. normalise_pets runs its three rules through pets_changed
 * and saves at most once, after the last of them. find_blank_stone takes its slot order from
 * bag_slot_numbers. A pointer from pet_by_uid points into the record's own array, so adding or
 * removing pets can invalidate it.
 */
#include "server/accounts/pets/selectors.h"

#include <algorithm>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/pets/crystals.h"
#include "rules/pets/names.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace tv = rules::table_value;

Json* pet_by_uid(Json& character, std::int64_t uid) {
  // Casting const away is sound here because the caller passed in a mutable character.
  return const_cast<Json*>(pet_by_uid(static_cast<const Json&>(character), uid));
}

const Json* pet_by_uid(const Json& character, std::int64_t uid) {
  const Json* pets = field(character, "pets");
  if (!pets || !pets->is_array()) return nullptr;
  for (const Json& pet : *pets)
    if (pet.is_object() && tv::stored_member(pet, "uid") == uid) return &pet;
  return nullptr;
}

std::int64_t pets_changed(Json& character, const std::function<bool(Json&)>& rule) {
  Json* pets = field(character, "pets");
  if (!pets || !pets->is_array()) return 0;
  std::int64_t n = 0;
  for (Json& pet : *pets)
    if (pet.is_object() && rule(pet)) ++n;
  return n;
}

std::int64_t allocated_points(const Json& pet) {
  const Json* a = field(pet, "allocated");
  if (!a || !a->is_object()) return 0;
  std::int64_t sum = 0;
  // Saturating addition stops the sum at the integer limit, so huge stored values cannot overflow
  // it.
  for (const auto& [key, value] : a->items()) sum = saturating_add(sum, tv::stored_integer(value));
  return sum;
}

std::vector<std::int64_t> bag_slot_numbers(const Json& inv) {
  std::vector<std::int64_t> out;
  if (!inv.is_object()) return out;
  for (auto it = inv.begin(); it != inv.end(); ++it)
    if (const auto n = tv::integer_text(it.key())) out.push_back(*n);
  // Sorting happens after conversion because as text "10" would come before "9".
  std::sort(out.begin(), out.end());
  return out;
}

std::int64_t normalise_pets(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  // Each rule finishes its pass over the whole list before the next begins. A pet changed by two
  // rules counts twice in the sum.
  const std::int64_t split = pets_changed(*c, rules::pets::split_bond);
  const std::int64_t remapped = pets_changed(*c, rules::pets::remap_growth);
  const std::int64_t renamed = pets_changed(*c, rules::pets::restore_name);
  if (split + remapped + renamed > 0) {
    store.save(identity_hex);
    core::log::get("ks2.accounts")
        ->info(
            "normalise_pets: char={} split loyalty / intimacy on {} pet(s), re-mapped growth on {}, restored "
            "the "
            "name of {}",
            char_id, split, remapped, renamed);
  }
  return split + remapped + renamed;
}

std::optional<std::int64_t> find_blank_stone(const Json& character) {
  const Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object()) return std::nullopt;
  for (const std::int64_t slot : bag_slot_numbers(*inv)) {
    // A key not written in the plain decimal form of its number is not found again and is passed
    // over.
    const auto it = inv->find(std::to_string(slot));
    if (it == inv->end()) continue;
    const Json& entry = *it;
    const std::int64_t type = tv::stored_member(entry, "type");
    if (rules::petres::is_blank_stone(type) && stack_qty(entry) > 0) return slot;
  }
  return std::nullopt;
}

}  // namespace ks2::server::accounts
