// The pet's command row as the scene hosts it: the change picker is the world's pet
// status window opened over the field, made through the maker installed here. The maker
// builds it for the scene's application and character, hands the pet row its Battle
// button picks to `pick`, and selects the row of `out_uid` (the pet out now, 0 for none;
// the first row when it lists no such pet). With no maker installed CHANGE opens nothing
// (logged once per fight).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

using ChangePickerMake = std::function<std::unique_ptr<PetStatusWindow>(
    BattleScene& scene, std::function<void(const net::session::Pet& pet)> pick, std::uint32_t out_uid)>;
// The installed maker (empty: none).
ChangePickerMake& change_picker_maker();

}  // namespace ks2::client::world::battle
