// What the world map reads of the world screen: the world screen implements
// WorldMapHost, and the map finds it on its window manager's `world`.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::ui::worldmap {

using MapPoint = rules::walkmap::Point;

// The zone terrain: the whole map as one surface at map-pixel size, and that size.
struct Terrain {
  SDL_Surface* surface = nullptr;
  int width = 0;
  int height = 0;
};
// One NPC as the map shows it: its place in map pixels and its name.
struct NpcSpot {
  double x = 0.0, y = 0.0;
  std::string name;
};
// One sprite object placed by the map file: its sheet name as the map stores it and its
// placement point in map pixels.
struct ObjectSpot {
  std::string asset;
  double x = 0.0, y = 0.0;
};

// What the world map reads of the world screen, and the one thing it asks of it.
class WorldMapHost {
 public:
  virtual ~WorldMapHost() = default;
  // The loaded zone's terrain; nothing before a zone is loaded.
  virtual std::optional<Terrain> map_terrain() const = 0;
  // The current map's stem.
  virtual std::string map_current_stem() const = 0;
  // The zone's NPCs in the NPC layer's order (empty before the layer is built), and how
  // many there are (the cheap half, read every frame).
  virtual std::vector<NpcSpot> map_npcs() const = 0;
  virtual std::size_t map_npc_count() const = 0;
  // The character's position and the waypoints still ahead (empty when not walking).
  virtual MapPoint map_player() const = 0;
  virtual std::vector<MapPoint> map_route() const = 0;
  // The zone's exit records by event id, its placed objects sorted by y, its walk grid
  // (null when none is loaded).
  virtual const std::map<std::uint32_t, rules::mapcontrol::ZoneExit>& map_exits() const = 0;
  virtual std::vector<ObjectSpot> map_objects() const = 0;
  virtual const rules::walkmap::WalkMap* map_walk() const = 0;
  // A walk to the map point asked for from the map; false when the world refuses it.
  virtual bool minimap_walk(double mx, double my) = 0;
};

}  // namespace ks2::client::ui::worldmap
