/*
 * Scales a face to a square and clears the pixels outside a circle.
 */
#include "client/gfx/disc.h"

namespace ks2::client::gfx {

Surface cut_disc(SDL_Surface* face, int diameter) {
  if (!face || diameter < 1) return nullptr;
  Surface out = scale_smooth(face, {diameter, diameter});
  const double r = diameter / 2;
  const double c = static_cast<double>(diameter / 2);
  for (int y = 0; y < diameter; ++y) {
    for (int x = 0; x < diameter; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      // With diameter 4, pixel (0, 0) gives 4.5 > 4 and is cleared.
      if (dx * dx + dy * dy > r * r) set_pixel(out.get(), x, y, {0, 0, 0, 0});
    }
  }
  // scale_smooth keeps a non-blending face's mode, which would copy the cleared corners too.
  SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
  return out;
}

}  // namespace ks2::client::gfx
