// What the world map window reads of the world.
#include "client/screens/world/world.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"

namespace ks2::client::screens::world {

std::optional<ui::worldmap::Terrain> WorldScreen::map_terrain() const {
  if (!map) return std::nullopt;
  return ui::worldmap::Terrain{map->surface.get(), map->width, map->height};
}

std::vector<ui::worldmap::NpcSpot> WorldScreen::map_npcs() const {
  std::vector<ui::worldmap::NpcSpot> out;
  if (!npcs) return out;
  for (const auto& n : npcs->npcs)
    if (n && n->d) out.push_back({static_cast<double>(n->d->x), static_cast<double>(n->d->y), n->d->name});
  return out;
}

std::size_t WorldScreen::map_npc_count() const {
  return npcs ? npcs->npcs.size() : 0;
}

std::vector<ui::worldmap::ObjectSpot> WorldScreen::map_objects() const {
  std::vector<ui::worldmap::ObjectSpot> out;
  if (!objects) return out;
  for (const auto& p : objects->items)
    out.push_back({p.asset, static_cast<double>(p.x), static_cast<double>(p.y)});
  return out;
}

}  // namespace ks2::client::screens::world
