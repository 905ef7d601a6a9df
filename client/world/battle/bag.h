// The fight's bag as the battle scene hosts it. The window itself (grid, pages, Use) is
// the storage windows' own; it is made through the maker installed here, which builds it
// for the scene's application and character, hands picks to `pick` (a bag slot), shows
// `actor` as the drinker's name and asks the session for a fresh bag on opening. With no
// maker installed the BAG button opens nothing (logged once per fight).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

using BagWindowMake = std::function<std::unique_ptr<BattleBagWindow>(
    BattleScene& scene, std::function<void(std::int64_t slot)> pick, const std::string& actor)>;
// The installed maker (empty: none).
BagWindowMake& bag_window_maker();
// Installs the storage windows' fight bag as the maker (bag_window.cpp).
void install_bag_window();

// The item-icon sheet (the design's `ITEM_ICONS`); a catalog entry's icon number is its frame.
inline constexpr std::string_view ITEM_ICON_SHEET = "system/Item.MDA";

}  // namespace ks2::client::world::battle
