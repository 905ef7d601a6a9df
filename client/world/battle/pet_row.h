// The pet's command row as the scene hosts it: the change picker is the world's pet
// status window opened over the field, made through the maker installed here. The maker
// builds it for the scene's application and character, hands the pet row its Battle
// button picks to `pick`, and selects `row`: the row of the session's pet table that
// holds the pet out now (the first row with none out, or with the pet out not listed).
// With no maker installed CHANGE opens nothing (logged once per fight).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

using ChangePickerMake = std::function<std::unique_ptr<PetStatusWindow>(
    BattleScene& scene, std::function<void(const net::session::Pet& pet)> pick, std::size_t row)>;
// The installed maker (empty: none).
ChangePickerMake& change_picker_maker();

}  // namespace ks2::client::world::battle
