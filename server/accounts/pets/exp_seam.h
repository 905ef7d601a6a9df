// What the quest payout needs of the pets: paying a pet exp. `GrowthPetExp` is the store's
// present operation (server/accounts/character/growth.h); the pets' own one can stand in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/character/growth.h"

namespace ks2::server::accounts {

class PetExpGrant {
 public:
  virtual ~PetExpGrant() = default;
  // Adds exp to the pet `uid`, rolling into its levels up to its ceiling, and saves; the
  // pet and the levels gained, or nothing when the character or the pet is missing.
  virtual std::optional<ExpGain> grant_pet_exp(std::string_view identity_hex, std::int64_t char_id,
                                               std::int64_t uid, std::int64_t amount) = 0;
};

class GrowthPetExp final : public PetExpGrant {
 public:
  explicit GrowthPetExp(CharacterStore& store) : store_(store) {}
  std::optional<ExpGain> grant_pet_exp(std::string_view identity_hex, std::int64_t char_id, std::int64_t uid,
                                       std::int64_t amount) override {
    return accounts::grant_pet_exp(store_, identity_hex, char_id, uid, amount);
  }

 private:
  CharacterStore& store_;
};

}  // namespace ks2::server::accounts
