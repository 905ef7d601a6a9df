// The pet window's portrait art from the world layer: a pet sheet's stand loop played by
// the world's own idling NPC sprite, the sheet's south-east stand group read off its own
// directory, and the ground shadow. install() hands them to the pet window (start-up does).
//
// Main thread only.
#pragma once

#include <vector>

#include "client/assets/loader.h"
#include "client/world/npc.h"

namespace ks2::client::world::pet_portrait {

// The storage index, in the sheet's stand groups, of its south-east stand: with fewer than
// four groups the last one (0 for none); otherwise the group facing_order puts at DIR_SE,
// or DIR_SE when that group is not among the stand groups.
int se_group(const npc::Sheet& mda);
// The same for the world sheet of `file`; throws the store's error for a sheet it cannot read.
int se_group(assets::loader::AssetStore& assets, std::int64_t file);

void install();

}  // namespace ks2::client::world::pet_portrait
