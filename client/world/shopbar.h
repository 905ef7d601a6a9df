// The plate over the head of a character that has a shop open: the interface's framed
// plate art, stretched by repeating one plain column when the shop's name is wider than
// it, with the name drawn in white; a plain drawn bar stands in while the art is missing or
// too small for it.
// The plate's screen rectangle is the click target that opens the shop.
//
// The art, the plates built from it and the names' widths (in the text font in use) are
// kept for the run. Main thread only.
#pragma once

#include <SDL.h>

#include <string_view>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/ui/text.h"

namespace ks2::client::world::shopbar {

inline constexpr const char* SHEET = "system/MapMenu.MDA";
inline constexpr int FRAME = 43;
inline constexpr int MID_COLUMN = 70;
inline constexpr int PAD_X = 22;
inline constexpr int LIFT = 2;
// The name is drawn at the shared text functions' body size.
inline constexpr int SIZE = ui::text::SIZE_BODY;
inline constexpr gfx::Rgba FILL{12, 16, 44, 225};
inline constexpr gfx::Rgba RIM{196, 160, 72, 255};
// More plates than this empty the cache before the next is stored.
inline constexpr std::size_t BUILT_MAX = 64;

// Decodes the plate art once; a failure leaves it missing and the next call tries again.
void load(assets::loader::AssetStore& assets);
// The plate `width` px wide (never narrower than the art); null while there is no art, or
// while the art is too small to stretch (no column MID_COLUMN) or to hold the name's line.
SDL_Surface* plate(int width);
// Draws the plate of `name` centred on screen x `cx`, its bottom LIFT px above `foot`,
// and returns the rectangle painted.
SDL_Rect draw(SDL_Surface* surface, int cx, int foot, std::string_view name);
// The rectangle draw paints the plate in (its click target), and around a plate all a
// draw of it may paint (the name reaching a little past the plate).
SDL_Rect plate_rect(int cx, int foot, std::string_view name);
SDL_Rect reach(const SDL_Rect& plate);

namespace testing {
// Forgets the art, the plates and the names.
void reset();
std::size_t built();
}  // namespace testing

}  // namespace ks2::client::world::shopbar
