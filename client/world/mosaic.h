// The block dissolve between two still pictures: the old picture gives way to the new
// one block by block (80 x 60 pixels), in random order, over a fixed time. The zone
// change uses it with DURATION; the battle scene with a length of its own.
#pragma once

#include <SDL.h>

#include <vector>

#include "client/gfx/surface.h"
#include "core/seam.h"

namespace ks2::client::world {

class MosaicWipe {
 public:
  static constexpr int BLOCK_W = 80;
  static constexpr int BLOCK_H = 60;
  static constexpr double DURATION = 1.4;

  // `old_frame` is copied; `new_frame` is referenced and must stay alive and unchanged
  // until the wipe is done. Both have the same size (the old one's sets the grid).
  MosaicWipe(SDL_Surface* old_frame, SDL_Surface* new_frame, double duration = DURATION);

  // Advances by the frame's seconds; true exactly on the call that reveals the last block.
  bool update(double dt);
  // Copies the current picture onto `surface` at (0, 0).
  void draw(SDL_Surface* surface) const;
  bool done() const { return _revealed >= _blocks.size(); }

  double t = 0.0;
  double duration = DURATION;

  KS2_TEST_SEAM const std::vector<SDL_Rect>& blocks() const { return _blocks; }
  KS2_TEST_SEAM std::size_t revealed() const { return _revealed; }

 private:
  SDL_Surface* _new;
  gfx::Surface _canvas;
  std::vector<SDL_Rect> _blocks;
  std::size_t _revealed = 0;
};

}  // namespace ks2::client::world
