/*
 * Keeps a private canvas that starts as the old picture and is overwritten with blocks of the new
 * one as time passes. The constructor fixes the shuffled block order, update copies blocks up to
 * the count due by now, and draw shows the canvas as it stands.
 */
#include "client/world/mosaic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"
#include "core/random.h"

namespace ks2::client::world {

// The floor on the duration keeps update from dividing by zero.
MosaicWipe::MosaicWipe(SDL_Surface* old_frame, SDL_Surface* new_frame, double duration_s)
    : duration(std::max(0.001, duration_s)), _new(new_frame), _canvas(gfx::copy_surface(old_frame)) {
  const int w = old_frame->w, h = old_frame->h;
  for (int y = 0; y < h; y += BLOCK_H) {
    for (int x = 0; x < w; x += BLOCK_W)
      _blocks.push_back({x, y, std::min(BLOCK_W, w - x), std::min(BLOCK_H, h - y)});
  }
  core::Pcg64& rng = core::shared_rng();
  // Swapping within the list keeps each block in it exactly once, so revealing in list order
  // covers the whole picture.
  for (std::size_t i = _blocks.size(); i > 1; --i) {
    auto j = static_cast<std::size_t>(rng.integers(0, static_cast<std::int64_t>(i) - 1));
    std::swap(_blocks[i - 1], _blocks[j]);
  }
}

bool MosaicWipe::update(double dt) {
  if (done()) return false;
  if (std::isnan(dt) || dt < 0) dt = 0;  // time never runs backwards
  t += dt;
  const std::size_t n = _blocks.size();
  const double share = static_cast<double>(n) * t / duration;
  // With 100 blocks over 2 s, t = 0.5 gives a share of 25 and so 26 blocks; the first call reveals
  // one even at dt 0.
  const std::size_t want =
      share >= static_cast<double>(n) ? n : std::min(n, static_cast<std::size_t>(share) + 1);
  if (_revealed < want) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(_new, &mode);
    SDL_SetSurfaceBlendMode(_new, SDL_BLENDMODE_NONE);
    while (_revealed < want) {
      SDL_Rect src = _blocks[_revealed];
      SDL_Rect dst = src;
      if (SDL_BlitSurface(_new, &src, _canvas.get(), &dst) != 0) {
        SDL_SetSurfaceBlendMode(_new, mode);
        throw core::Error(std::string("cannot reveal a block of the dissolve: ") + SDL_GetError());
      }
      // Counted only after its blit succeeds, so a block that threw is tried again by the next
      // update.
      ++_revealed;
    }
    SDL_SetSurfaceBlendMode(_new, mode);
  }
  return done();
}

void MosaicWipe::draw(SDL_Surface* surface) const {
  gfx::blit_copy(_canvas.get(), surface, 0, 0);
}

}  // namespace ks2::client::world
