// What a drawn frame of the world showed, kept to tell whether the next one would draw
// the same (still.cpp): a key of everything the next draw depends on, and the figures
// whose pictures step by themselves.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/shell/screen.h"

namespace ks2::client::world::npc {
class WorldNPC;
}

namespace ks2::client::screens::world {

// One figure whose picture steps by itself (a stand frame, a portal's frame), as a draw
// shows it: the picture and the box it covers on the field. Whatever else the figure
// draws (its shadow, label, plate) stays put while only the picture steps.
struct FieldPiece {
  const void* shown = nullptr;
  SDL_Rect box{};
  std::int64_t step = 0;  // what else the box shows stepping (a pennant's frame)
  // The NPC whose frame `shown` is: a step between two of its frames in one place
  // changes only where the frames differ.
  client::world::npc::WorldNPC* npc = nullptr;
};

struct FrameLook {
  std::string key;  // every other input of the field's drawing
  // Every input of the interface's drawing: of all of it but the parts, and of each part.
  std::string ui;
  std::vector<UiPart> ui_parts;
  std::vector<FieldPiece> pieces;  // in drawing order
};

}  // namespace ks2::client::screens::world
