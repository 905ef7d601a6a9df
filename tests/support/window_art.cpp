#include "tests/support/window_art.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vexa_writer.h"

namespace ks2::test {

namespace {

constexpr std::pair<int, int> WINDOWS[] = {{240, 160}, {160, 90}, {376, 70}};
constexpr std::pair<int, int> BUTTONS[] = {{40, 20}, {40, 25}, {40, 17}, {30, 16},
                                           {30, 16}, {50, 20}, {50, 20}, {50, 25}};

using namespace art;

std::string menu_sheet() {
  SheetWriter sheet;
  {
    const auto [w, h] = WINDOWS[0];
    Grid g = box(w, h, 40, 200);
    paint(g, w, 2, 2, w - 4, 22, 90);   // title band
    paint(g, w, 2, 24, w - 4, 1, 200);  // its rule
    for (int i = 4; i < 20; ++i) {      // the close cross at (216, 0, 24, 24)
      paint(g, w, 216 + i, i, 2, 1, 250);
      paint(g, w, 216 + 23 - i, i, 2, 1, 250);
    }
    paint(g, w, 220, 40, 16, 16, 150);                                              // up arrow
    paint(g, w, 220, 130, 16, 16, 150);                                             // down arrow
    for (int row = 0; row < 6; ++row) paint(g, w, 12, 36 + row * 18, 196, 14, 60);  // list wells
    sheet.add("panel", block(w, h, g));
  }
  {
    const auto [w, h] = WINDOWS[1];
    Grid g = box(w, h, 120, 230);
    paint(g, w, 2, 2, w - 4, 20, 180);
    sheet.add("box", block(w, h, g));
  }
  {
    const auto [w, h] = WINDOWS[2];
    sheet.add("strip", block(w, h, box(w, h, 70, 210)));
  }
  for (int i = 3; i < 23; ++i) sheet.add("pad" + std::to_string(i), block(8, 8, box(8, 8, 5, 6)));
  {
    // The talk box: a 600 x 195 frame; top band ornaments, a plain gradient middle
    // between two rules, and the name plate in the bottom band.
    const int w = 600, h = 195;
    Grid g = box(w, h, 30, 220);
    for (int y = 2; y < h - 2; ++y) paint(g, w, 4, y, w - 8, 1, 24 + y / 12);
    paint(g, w, 12, 2, 2, h - 4, 200);
    paint(g, w, w - 14, 2, 2, h - 4, 200);
    for (int x = 40; x < w - 40; x += 40) paint(g, w, x, 6, 16, 10, 240);  // top flourishes
    paint(g, w, 24, h - 14 - 24, 126, 24, 175);                            // the plate
    paint(g, w, 24, h - 14 - 24, 126, 1, 240);
    paint(g, w, 24, h - 15, 126, 1, 240);
    for (int x = 200; x < w - 40; x += 40) paint(g, w, x, h - 16, 16, 8, 240);  // bottom flourishes
    sheet.add("talk", block(w, h, g));
  }
  {
    // The compact bag: a 280 x 260 frame with its title band, the close box at
    // (244, 12, 32, 32), four page tabs from (108, 15) and a 6 x 4 grid of 35-pixel
    // wells from (25, 55) on a 40-pixel pitch.
    const int w = 280, h = 260;
    Grid g = box(w, h, 36, 200);
    paint(g, w, 2, 2, w - 4, 46, 90);
    paint(g, w, 20, 18, 80, 22, 60);                                         // the title field
    for (int i = 0; i < 4; ++i) paint(g, w, 108 + 32 * i, 15, 26, 24, 110);  // tabs
    for (int i = 4; i < 28; ++i) {                                           // the close cross
      paint(g, w, 244 + i, 12 + i - 2, 2, 1, 250);
      paint(g, w, 244 + 31 - i, 12 + i - 2, 2, 1, 250);
    }
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) paint(g, w, 25 + 40 * c, 55 + 40 * r, 35, 35, 18);
    sheet.add("bag", block(w, h, g));
  }
  {
    // The give panel: 276 x 120, three gift rows of wells and count boxes.
    const int w = 276, h = 120;
    Grid g = box(w, h, 44, 210);
    for (int r = 0; r < 3; ++r) {
      paint(g, w, 20, 10 + 34 * r, 30, 30, 18);
      paint(g, w, 60, 16 + 34 * r, 40, 18, 12);
    }
    sheet.add("give", block(w, h, g));
  }
  {
    // Frame 26: a spare lower panel; frame 27: the shop plate, 276 x 120, four value
    // wells down the left and the Confirm place at the right; frames 28 and 29: the
    // title words of the sell and buy windows, plain bars of two shades.
    sheet.add("lower26", block(276, 120, box(276, 120, 40, 200)));
    const int w = 276, h = 120;
    Grid g = box(w, h, 46, 205);
    for (int r = 0; r < 4; ++r) {
      paint(g, w, 8, 8 + 27 * r, 50, 19, 120);   // the labels
      paint(g, w, 63, 8 + 27 * r, 102, 19, 12);  // the wells
    }
    sheet.add("shop", block(w, h, g));
    sheet.add("sell", block(60, 16, box(60, 16, 150, 230)));
    sheet.add("buy", block(60, 16, box(60, 16, 170, 230)));
  }
  return sheet.bytes();
}

// Item icons: frame i a 32 x 32 box of its own colour with a diagonal.
std::string item_sheet() {
  SheetWriter sheet;
  for (int i = 0; i < 8; ++i) {
    Grid g = box(32, 32, 100 + 19 * i, 250);
    for (int d = 2; d < 30; ++d) paint(g, 32, d, d, 1, 1, 250);
    sheet.add("item" + std::to_string(i), block(32, 32, g));
  }
  return sheet.bytes();
}

std::string button_sheet() {
  SheetWriter sheet;
  int i = 0;
  for (const auto& [w, h] : BUTTONS) {
    sheet.add("b" + std::to_string(i), block(w, h, box(w, h, 100 + 17 * i, 20 + 11 * i)));
    ++i;
  }
  return sheet.bytes();
}

}  // namespace

namespace art {

Pixel px(int index, int alpha) {
  return std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(index),
                                               static_cast<std::uint8_t>(alpha));
}

std::string block(int w, int h, const Grid& grid) {
  BlockSpec b;
  b.width = static_cast<std::uint16_t>(w);
  b.height = static_cast<std::uint16_t>(h);
  b.stream = encode_stream(w, h, grid);
  return image_block(b);
}

Grid box(int w, int h, int fill, int edge) {
  Grid g;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.push_back(px(x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? edge : fill));
  return g;
}

void paint(Grid& g, int w, int x0, int y0, int rw, int rh, int index, int alpha) {
  for (int y = y0; y < y0 + rh; ++y)
    for (int x = x0; x < x0 + rw; ++x) g[static_cast<std::size_t>(y * w + x)] = px(index, alpha);
}

}  // namespace art

void write_window_art(KitArt& art) {
  art.write_raw("system/MapMenu.MDA", menu_sheet());
  art.write_raw("system/MapButton.MDA", button_sheet());
  art.write_raw("system/Item.MDA", item_sheet());
}

std::pair<int, int> window_frame_size(int index) {
  return WINDOWS[index];
}

std::pair<int, int> button_frame_size(int index) {
  return BUTTONS[index];
}

}  // namespace ks2::test
