// Plain drawing for generated art: boxes, discs, rings and lettering (in the faces the
// client letters its interface with, tools/devkit/ink.h) on ARGB8888 surfaces, and the
// encoding of a drawn surface into a sheet frame with a fixed 252-colour palette.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ks2::devkit::sketch {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
// An owned SDL surface.
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A w x h ARGB8888 surface with per-pixel alpha, fully transparent, copied by blending
// (at least 1 x 1). Throws core::Error when SDL cannot make it.
Surface canvas(int w, int h);
// An opaque w x h ARGB8888 surface filled with `c`, copied as it stands.
Surface opaque(int w, int h, Rgba c);

void rect(SDL_Surface* s, int x, int y, int w, int h, Rgba c);
// A rim `thick` pixels wide just inside the rectangle.
void outline(SDL_Surface* s, int x, int y, int w, int h, int thick, Rgba c);
void ellipse(SDL_Surface* s, int cx, int cy, int rx, int ry, Rgba c);
void disc(SDL_Surface* s, int cx, int cy, int r, Rgba c);
void ring(SDL_Surface* s, int cx, int cy, int r, int thick, Rgba c);
// A filled triangle pointing right, left, up or down ('r', 'l', 'u', 'd') in the box.
void arrow(SDL_Surface* s, int x, int y, int w, int h, char dir, Rgba c);

// Lettering in the interface's body face at `size` pixels, with a one-pixel shadow (ink.h).
int text_width(std::string_view text, int size = 12);
void text(SDL_Surface* s, int x, int y, std::string_view text, Rgba c, int size = 12);
// Centred in the rectangle.
void text_in(SDL_Surface* s, SDL_Rect box, std::string_view text, Rgba c, int size = 12);
// A box of `fill` with a two-pixel rim of `rim` and a centred label.
void button(SDL_Surface* s, SDL_Rect box, Rgba fill, Rgba rim, std::string_view label,
            Rgba ink = {255, 255, 255});

// How a sheet is decoded: with its stored palette as it stands, or through the interface
// mapping (the screens and windows); the palette is written so that both show the
// drawn colours.
enum class Decode { plain, ui };

// The image block of a drawn surface: every pixel of alpha 0 left out, every other the
// nearest palette entry at its own alpha. The anchor is the frame's hot point.
std::string block_of(SDL_Surface* s, Decode decode, int anchor_x = 0, int anchor_y = 0);
// The same with one spot colour kept exact: the pixels of that very colour take a palette
// entry of their own, which decodes to it unchanged (an ink the client matches exactly).
std::string block_of(SDL_Surface* s, Decode decode, int anchor_x, int anchor_y, Rgba spot);

}  // namespace ks2::devkit::sketch
