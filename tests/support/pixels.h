// Pixel checks for drawn surfaces (ARGB8888 or any format SDL reads).
#pragma once

#include <SDL.h>

#include "client/ui/font.h"

namespace ks2::test {

// Same size and every pixel equal.
bool same_pixels(const SDL_Surface* a, const SDL_Surface* b);
// The number of pixels that are not fully transparent.
int lit_pixels(const SDL_Surface* s);
// Every pixel is either exactly `c` or fully transparent.
bool only_colour_or_clear(const SDL_Surface* s, client::ui::Colour c);
// Every pixel equals the first.
bool uniform(const SDL_Surface* s);

}  // namespace ks2::test
