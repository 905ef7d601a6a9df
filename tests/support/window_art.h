// Stand-in art for the window framework's tests (made here, never taken from an install):
// window frames in "system/MapMenu.MDA" and button frames in "system/MapButton.MDA",
// written into a KitArt folder.
//
//   ks2::test::KitArt art;
//   ks2::test::write_window_art(art);
//   ks2::test::ShellRig rig;
//   auto app = ks2::test::make_kit_app(rig, art);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_kit_art.h"
#include "tests/support/vexa_writer.h"

namespace ks2::test {

// MapMenu frames: 0 a 240 x 160 panel (title band 24 rows, a cross in its top-right
// 24 x 24, an up arrow at (220, 40) and a down arrow at (220, 130), each 16 x 16);
// 1 a 160 x 90 box; 2 a 376 x 70 strip; 3 to 22 8 x 8 fillers; 23 the 600 x 195 talk box
// (gradient middle band, name plate at (24, 157, 126, 24)); 24 the 280 x 260 compact bag
// (tabs, close box, 6 x 4 wells on a 40-pixel pitch from (25, 55)); 25 the 276 x 120
// give panel. system/Item.MDA: eight 32 x 32 item icons.
// MapButton frames: 0 40 x 20, 1 40 x 25, 2 40 x 17, 3 30 x 16, 4 30 x 16, 5 50 x 20,
// 6 50 x 20, 7 50 x 25; every frame a box of its own colour with a two-pixel rim.
void write_window_art(KitArt& art);
std::pair<int, int> window_frame_size(int index);
std::pair<int, int> button_frame_size(int index);

// Small builders of palette-indexed sheet frames for art fixtures.
namespace art {
using Grid = std::vector<Pixel>;
// Palette entry `index` at `alpha`.
Pixel px(int index, int alpha = 255);
// One image block of a w x h grid.
std::string block(int w, int h, const Grid& grid);
// A w x h box of entry `fill` with a two-pixel rim of `edge`.
Grid box(int w, int h, int fill, int edge);
// Paints the rectangle (x0, y0, rw, rh) of a grid `w` wide.
void paint(Grid& g, int w, int x0, int y0, int rw, int rh, int index, int alpha = 255);
}  // namespace art

}  // namespace ks2::test
