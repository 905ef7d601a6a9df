// What the world map window reads of the world screen (mapview.cpp): the screen's zone,
// its NPCs and objects, the character's place and route. The world screen is a
// WorldMapView, so the map finds it on its window manager's `world`; the walk the map
// asks for is the screen's own (walk.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/worldmap/host.h"

namespace ks2::client::screens::world {

class WorldScreen;

class WorldMapView : public ui::worldmap::WorldMapHost {
 public:
  std::optional<ui::worldmap::Terrain> map_terrain() const override;
  std::string map_current_stem() const override;
  std::vector<ui::worldmap::NpcSpot> map_npcs() const override;
  std::size_t map_npc_count() const override;
  rules::walkmap::Point map_player() const override;
  std::vector<rules::walkmap::Point> map_route() const override;
  const std::map<std::uint32_t, rules::mapcontrol::ZoneExit>& map_exits() const override;
  std::vector<ui::worldmap::ObjectSpot> map_objects() const override;
  const rules::walkmap::WalkMap* map_walk() const override;

 private:
  const WorldScreen& screen() const;
};

}  // namespace ks2::client::screens::world
