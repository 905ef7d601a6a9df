// A face cut to a disc: the round portraits of the guild and friend windows.
#pragma once

#include <SDL.h>

#include "client/gfx/surface.h"

namespace ks2::client::gfx {

// `face` scaled smoothly to `diameter` x `diameter` and cut to the disc of that diameter
// centred on (diameter / 2, diameter / 2): inside the disc (a pixel whose centre lies
// within the radius) the face keeps its colours and alpha, outside it every pixel is
// fully transparent. ARGB8888 with per-pixel alpha, blending by it when copied. Null for
// a null face or a diameter below 1.
Surface cut_disc(SDL_Surface* face, int diameter);

}  // namespace ks2::client::gfx
