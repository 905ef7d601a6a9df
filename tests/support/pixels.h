// Pixel checks for drawn surfaces (ARGB8888 or any format SDL reads).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <filesystem>

#include "client/gfx/surface.h"
#include "client/ui/font.h"

namespace ks2::test {

// Same size and every pixel equal.
bool same_pixels(const SDL_Surface* a, const SDL_Surface* b);
// The number of pixels that are not fully transparent.
int lit_pixels(const SDL_Surface* s);
// The number of pixels inside `area` (held to the surface) that are exactly `c`.
int pixels_of(const SDL_Surface* s, SDL_Rect area, client::ui::Colour c);
// Every pixel is either exactly `c` or fully transparent.
bool only_colour_or_clear(const SDL_Surface* s, client::ui::Colour c);
// Every pixel equals the first.
bool uniform(const SDL_Surface* s);

// A picture file (a screenshot the program saved) as an ARGB8888 surface; null when it
// does not read.
client::gfx::Surface load_picture(const std::filesystem::path& p);
// The number of distinct colours on a 10-pixel lattice: a blank or plain-filled window
// has a handful, a drawn screen many.
std::size_t lattice_colours(SDL_Surface* s);
// The number of points of a 10-pixel lattice over the 800 x 600 field where two pictures
// differ.
int lattice_differences(SDL_Surface* a, SDL_Surface* b);
// The same inside `area`, on a lattice of `step` pixels.
int lattice_differences(SDL_Surface* a, SDL_Surface* b, SDL_Rect area, int step);

}  // namespace ks2::test
