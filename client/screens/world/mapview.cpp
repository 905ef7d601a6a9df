// What the world map window reads of the world.
#include "client/screens/world/mapview.h"

#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"

namespace ks2::client::screens::world {

// The cast is unchecked at run time: it holds because the world screen derives from this class,
// and no other class may.
const WorldScreen& WorldMapView::screen() const {
  return static_cast<const WorldScreen&>(*this);
}

// The surface is lent as a bare pointer, so the result must not be kept past a change of the
// screen's map.
std::optional<ui::worldmap::Terrain> WorldMapView::map_terrain() const {
  const auto& map = screen().map;
  if (!map) return std::nullopt;
  return ui::worldmap::Terrain{map->surface.get(), map->width, map->height};
}

std::string WorldMapView::map_current_stem() const {
  return screen().map_stem;
}

std::vector<ui::worldmap::NpcSpot> WorldMapView::map_npcs() const {
  std::vector<ui::worldmap::NpcSpot> out;
  const auto& npcs = screen().npcs;
  if (!npcs) return out;
  for (const auto& n : npcs->npcs)
    if (n && n->d) out.push_back({static_cast<double>(n->d->x), static_cast<double>(n->d->y), n->d->name});
  return out;
}

// Counts every slot of the layer, even those map_npcs() leaves out for having no record: with five
// slots and one of them empty this gives 5, while map_npcs() lists 4.
std::size_t WorldMapView::map_npc_count() const {
  const auto& npcs = screen().npcs;
  return npcs ? npcs->npcs.size() : 0;
}

rules::walkmap::Point WorldMapView::map_player() const {
  return {screen().px, screen().py};
}

std::vector<rules::walkmap::Point> WorldMapView::map_route() const {
  return screen().path;
}

// Returns a reference into the desks, which must exist by the time the map asks.
const std::map<std::uint32_t, rules::mapcontrol::ZoneExit>& WorldMapView::map_exits() const {
  return screen().desks->exits.strips;
}

std::vector<ui::worldmap::ObjectSpot> WorldMapView::map_objects() const {
  std::vector<ui::worldmap::ObjectSpot> out;
  const auto& objects = screen().objects;
  if (!objects) return out;
  for (const auto& p : objects->items)
    out.push_back({p.asset, static_cast<double>(p.x), static_cast<double>(p.y)});
  return out;
}

// Null while the zone has no walk map; otherwise the pointer is good only until the screen
// replaces its walk.
const rules::walkmap::WalkMap* WorldMapView::map_walk() const {
  const auto& walk = screen().walk;
  return walk ? &*walk : nullptr;
}

}  // namespace ks2::client::screens::world
