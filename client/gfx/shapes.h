// Plain shapes drawn straight into an ARGB8888 surface in one opaque colour, and the
// area-averaging reduction that shrinks a large picture without the aliasing of a
// bilinear scale. Every shape is clipped to the surface's clip rectangle (all of it unless
// one is set); pixel (x, y) is the unit square whose centre is the integer point (x, y).
#pragma once

#include <SDL.h>

#include <span>

#include "client/gfx/surface.h"

namespace ks2::client::gfx {

// Fills `r` (clipped).
void fill_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c);
// A one-pixel outline on the outermost ring of `r`.
void outline_rect(SDL_Surface* s, const SDL_Rect& r, Rgba c);
// A straight line from `a` to `b`, both ends included, drawn with a square pen `width`
// pixels wide centred on the line (an even pen leans up and left).
void line(SDL_Surface* s, SDL_Point a, SDL_Point b, Rgba c, int width = 1);
// An open polyline through `points`, each segment as `line`; fewer than two points draw
// nothing.
void polyline(SDL_Surface* s, std::span<const SDL_Point> points, Rgba c, int width = 1);
// A filled rectangle whose four corners are rounded with `radius` (a radius of half the
// height rounds both ends fully: a pill).
void fill_rounded(SDL_Surface* s, const SDL_Rect& r, int radius, Rgba c);
// The one-pixel outline of the same rounded rectangle.
void outline_rounded(SDL_Surface* s, const SDL_Rect& r, int radius, Rgba c);
// A filled polygon through `points` (edges included), by even-odd scan lines through
// the pixel centres.
void fill_polygon(SDL_Surface* s, std::span<const SDL_Point> points, Rgba c);

// A copy of `src` reduced to `size` by area averaging: every output pixel is the mean of
// the source area it covers, partial source pixels weighted by how much of them it
// covers. A size larger than the source in either direction falls back to the bilinear
// `scale_smooth`. The copy is ARGB8888 and opaque when `src` has no blending.
Surface scale_area(SDL_Surface* src, Size size);

}  // namespace ks2::client::gfx

namespace ks2::client::gfx {
// A round portrait: `src` smooth-scaled to `diameter` x `diameter` and multiplied by an
// opaque white disc of radius diameter / 2 about its centre, so every pixel outside the
// circle is fully transparent (the character cards of the friend and guild windows);
// it blends by its alpha when copied. Null for a null source or a diameter below 1.
Surface disc_portrait(SDL_Surface* src, int diameter);
}  // namespace ks2::client::gfx
