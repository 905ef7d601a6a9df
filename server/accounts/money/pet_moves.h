// What a trade needs of the stored pets: a pet leaving one character and arriving on
// another. `RecordPetMoves` is the stored pets' own (pets.h: the page's uids and the Battle
// and Follow places); tests may hand in a recording fake.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json.h"

namespace ks2::server::accounts {

class PetMoves {
 public:
  virtual ~PetMoves() = default;
  // Takes the pet `uid` off the live character: out of its pets, and out of the battle and
  // follow places it held. The record that left; nothing (nothing changed) when absent.
  virtual std::optional<core::Json> take_pet(core::Json& character, std::int64_t uid) = 0;
  // Puts a pet that left another character onto the live character under its next uid,
  // without its lock; neither the battle nor the follow pet. The new uid.
  virtual std::int64_t place_pet(core::Json& character, core::Json pet) = 0;
};

class RecordPetMoves final : public PetMoves {
 public:
  std::optional<core::Json> take_pet(core::Json& character, std::int64_t uid) override;
  // The new uid is the page's next (next_pet_uid): never one a pet there holds.
  std::int64_t place_pet(core::Json& character, core::Json pet) override;
};

}  // namespace ks2::server::accounts
