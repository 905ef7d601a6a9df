// Lettering for generated art, in the faces and sizes the client letters its interface
// with, so that a label drawn here holds exactly the pixels the client's own text drawing
// gives the same words (a run with its one-pixel shadow, no translation).
//
// Which lettering follows the client's setting KS2_UI_FONT ("classic" when unset, read at
// every call): the classic lettering is the fixed-pitch classic face (Lucida Console, or
// DejaVu Sans Mono in its place) in a 12 x 6 cell (size x size / 2 above 12), drawn 10 x 12
// pixels an em (the cell's width x 10 / 6 by its height), monochrome with FreeType's mono
// hinting.
// Any other setting, or no classic face installed, gives the body face (Microsoft Sans
// Serif, or Liberation Sans in its place; else the system's default sans face) at `size`
// pixels, antialiased. Faces are found through fontconfig and drawn through SDL_ttf; the
// classic line's height is the face's hinted ascender and descender (FreeType).
//
// The text is ASCII (the development art's words); anything else, or no face at all, is
// a core::Error naming the words. Fonts are opened once per lettering and size and kept
// for the run; any thread may letter.
#pragma once

#include <SDL.h>

#include <string_view>

namespace ks2::devkit::ink {

// The width of the run at `size` (0 for no text).
int width(std::string_view text, int size);
// The height of a line at `size`.
int height(int size);
// Draws the run with its top-left corner at (x, y) in `colour` (its alpha ignored), over
// a black copy one pixel right and down, both blended onto `surface`; gives the run's
// width (0, and nothing drawn, for no text).
int draw(SDL_Surface* surface, int x, int y, std::string_view text, SDL_Color colour, int size);

}  // namespace ks2::devkit::ink
