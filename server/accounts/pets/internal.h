// The pet operations' shared steps: the logger, the character and pet a request names, and
// the readers of a stored pet they all use. Private to server/accounts/pets/pets*.cpp.
#pragma once

#include <memory>
#include <string>

#include "core/log.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/pets/selectors.h"

namespace ks2::server::accounts::pets_detail {

inline std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The live character and its pet, valid within one call; either may be null.
struct Held {
  Json* character = nullptr;
  Json* pet = nullptr;
};
inline Held hold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t uid) {
  Held h;
  h.character = store.record(identity_hex, char_id);
  if (h.character) h.pet = find_pet(*h.character, uid);
  return h;
}

// The pet's name, "Your pet" when it has none.
std::string name_or_default(const Json& pet);
// The quoted name for a log line.
inline std::string quoted_name(const Json& pet) {
  return repr(text_field(pet, "name"));
}
// A fresh allocation of the four attributes at 0.
Json zero_allocation();
// Refills both bars from the pet's maxima.
void refill(CharacterStore& store, Json& pet);
// The growth to build on: the stored one when set and not 0, else the species' lowest.
double base_growth(const Json& pet);
// Whole-number reading of a pet field, `fallback` when absent, null or unreadable.
std::int64_t pet_int(const Json& pet, std::string_view key, std::int64_t fallback = 0);

}  // namespace ks2::server::accounts::pets_detail

namespace ks2::server::accounts::pets_detail {

// Puts `pair` on the pet as one of its stones (`direct`: straight off a crystal).
PetAnswer place_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t uid, const Json& pair, bool direct);
// Writes `pair` into one blank Magical Stone of the bag.
StoneSaved save_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      const Json& pair);

}  // namespace ks2::server::accounts::pets_detail
