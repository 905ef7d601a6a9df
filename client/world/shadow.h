// The ground shadow every world figure stands on: a flat black ellipse at a low opacity
// under the feet, sized from the median canvas width of a bank of the figure's frames
// (so one stray wide frame never sets it, and a walk is shadowed like its stand).
//
// Main thread only; both caches live for the run and only grow.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>

#include "client/assets/loader.h"

namespace ks2::client::world::shadow {

// The shadow's opacity, and the darkest a shadow is ever drawn.
inline constexpr int ALPHA = 90;

// The median canvas width (the upper middle one for an even count) of the max(1, count)
// frames from `start` of the sheet at `rel`, read from the frames' block headers without
// decoding. Cached per (path lower-cased, start, count); a failure reaches the caller and
// caches nothing.
int bank_width(assets::loader::AssetStore& assets, std::string_view rel, int start, int count);

// The shadow surface of a sprite `canvas` pixels wide: max(24, canvas - 30 rounded half to
// even) wide and a third of that tall, black at `alpha` cut toward zero and held to 0..ALPHA
// inside the inscribed ellipse, clear outside. Cached; owned by this module.
SDL_Surface* ellipse(double canvas, double alpha = ALPHA);

// Blends the shadow of a sprite `canvas` pixels wide onto `surface`, centred two pixels
// above the feet point (x, y).
void draw(SDL_Surface* surface, double canvas, int x, int y, double alpha = ALPHA);

namespace testing {
// Empties both caches.
void reset();
std::size_t cached_widths();
}  // namespace testing

}  // namespace ks2::client::world::shadow
