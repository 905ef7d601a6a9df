// What a trade needs of the stored pets: a pet leaving one character and arriving on
// another. The store's pet operations stand behind it; `RecordPetMoves` keeps the pet
// record's own fields (pets, active_pet, follow_pet, next_pet_uid) itself, and tests may
// hand in a recording fake.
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
  // The next uid is the record's next_pet_uid (1 when absent), raised past every uid the
  // character holds, so that a hand-edited counter never names a pet twice.
  std::int64_t place_pet(core::Json& character, core::Json pet) override;
};

}  // namespace ks2::server::accounts
