// The zone's animated map objects (ground portals and other placed scenery): every
// placement of the map's control block plays its sheet's frames in order, two movement
// ticks each, all in one phase, and draws as a ground decal after the terrain and before
// every character. Objects lower on the map draw over those higher up; placements with
// equal y keep their file order.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/world/npc.h"

namespace ks2::client::world::objectlayer {

// Movement ticks each frame of an object sheet shows.
inline constexpr int TICKS_PER_FRAME = 2;
// The frame shown on the layer's first tick (the sheets' authored start).
inline constexpr int START_FRAME = 1;

// One placed object as the map's control block names it: a sheet under "mda/" and the
// map point it stands on.
struct Placement {
  std::string asset;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::string rel() const { return "mda/" + asset; }
};

// One object sheet, shared by every placement that names it. Construction reads the
// sheet and decodes its start frame; it throws when the sheet cannot be read, has no
// frames, or its start frame does not decode.
struct Sheet {
  Sheet(assets::loader::AssetStore& assets, const std::string& rel);
  npc::LazyFrames frames;
};

class ObjectLayer {
 public:
  // Never throws for a bad sheet: its placements are left out (logged once per sheet),
  // and a later placement of the same sheet tries it again.
  ObjectLayer(assets::loader::AssetStore& assets, const std::vector<Placement>& placements);

  void step_tick() { ++_tick; }
  // Blits every object at its map point less the camera. A frame that does not decode
  // when first drawn leaves that object out of this draw (logged once per sheet).
  void draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y);

  // The frame index a sheet of n frames shows now.
  int frame_index(std::size_t n) const;
  // Ticks from now until an object shows another frame; `within` when none does before.
  int ticks_to_step(int within) const;
  // The same for the objects whose frame now or next reaches `field` (field pixels, with
  // the camera at cam): a step wholly off the field is not seen.
  int ticks_to_step(int within, const SDL_Rect& field, std::int64_t cam_x, std::int64_t cam_y);
  // What every placement shows now and where (field pixels), in the draw's order: a null
  // picture and an empty box for a placement whose frame does not decode.
  std::vector<std::pair<const SDL_Surface*, SDL_Rect>> pieces(std::int64_t cam_x, std::int64_t cam_y);

  std::vector<Placement> items;
  std::int64_t _tick = 0;

 private:
  std::map<std::string, std::unique_ptr<Sheet>, std::less<>> sheets_;  // by Placement::asset
  std::map<std::string, bool> logged_;
};

}  // namespace ks2::client::world::objectlayer
