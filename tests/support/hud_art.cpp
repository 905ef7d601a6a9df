/*
 * Draws the HUD's sprite sheets from plain shapes and writes them into a KitArt folder. Each
 * helper fills a row-major Grid and packs it with block(), and a SheetWriter joins the blocks into
 * the bytes that write_hud_art stores. Positions and button frames come from the HUD's own tables
 * (BAR_SPEC, INFO_BUTTONS, TOOLBAR_BUTTONS), so the art follows the layout the screen uses. The
 * order of the add() calls matters, because an entry's place in the sheet matches the number in
 * its name.
 */
#include "tests/support/hud_art.h"

#include <string>

#include "client/screens/hud.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::test {

namespace {

using namespace art;
namespace hud = client::screens::hud;

// Overwrites cells rather than blending, so with overlapping shapes the later call wins.
void disc(Grid& g, int w, int h, double cx, double cy, double r, int index, int alpha = 255) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        g[static_cast<std::size_t>(y * w + x)] = px(index, alpha);
}

// Empties the cells instead of painting them clear; a disc followed by a smaller hole on the same
// centre leaves a ring.
void hole(Grid& g, int w, int h, double cx, double cy, double r) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        g[static_cast<std::size_t>(y * w + x)] = std::nullopt;
}

std::string orb_cluster() {
  const int w = 197, h = 115;
  Grid g(static_cast<std::size_t>(w * h));
  for (const auto& s : hud::BAR_SPEC) {
    // x1 and y1 are inclusive, so a groove is x1 - x0 + 1 wide. The rim adds 2 pixels left and
    // right and 1 above and below, and has to come first because the interior overwrites its
    // middle.
    paint(g, w, s.x0 - 2, s.y0 - 1, s.x1 - s.x0 + 5, s.y1 - s.y0 + 3, 230);  // the gold rim
    paint(g, w, s.x0, s.y0, s.x1 - s.x0 + 1, s.y1 - s.y0 + 1, 12, 128);      // the translucent hole
  }
  disc(g, w, h, 43, 39, 36, 200);  // the player orb's ring
  hole(g, w, h, 43, 39, 29);
  // Drawn after the hole on purpose of order: the centres lie about 53 pixels apart, less than 29
  // + 25, so a later hole would bite into this disc.
  disc(g, w, h, 78, 79, 25, 150);  // the paw disc
  disc(g, w, h, 78, 79, 15, 90);
  return block(w, h, g);
}

std::string info_cluster() {
  const int w = 163, h = 79;
  Grid g = box(w, h, 60, 200);
  paint(g, w, 8, 1, 95, 17, 20);
  paint(g, w, 8, 20, 60, 16, 20);
  for (const auto& b : hud::INFO_BUTTONS) paint(g, w, b.hover_anchor.x, b.hover_anchor.y, 20, 20, 180);
  return block(w, h, g);
}

std::string toolbar() {
  const int w = 800, h = 65;
  Grid g = box(w, h, 70, 210);
  int i = 0;
  // The 26-pixel face sits 2 pixels inside the anchor, which centres it under the 30 x 30 hover
  // sprite. Colours step by 9 per button: 120, 129, 138.
  for (const auto& b : hud::TOOLBAR_BUTTONS)
    paint(g, w, b.hover_anchor.x + 2, b.hover_anchor.y + 2, 26, 26, 120 + 9 * i++);
  return block(w, h, g);
}

std::string ring() {
  const int w = 76, h = 78;
  Grid g(static_cast<std::size_t>(w * h));
  disc(g, w, h, 36, 37, 36, 230);
  hole(g, w, h, 36, 37, 30);
  return block(w, h, g);
}

std::string fill(int frame) {
  const auto [w, h] = HUD_FILL;
  Grid g;
  // The pattern term stays within 0 to 19: at x = 20, y = 5 it is (15 + 2) % 20 = 17, so frame 5
  // gets entry 197 there.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.push_back(px(30 + frame * 30 + (y * 3 + x / 8) % 20));
  if (frame == 8 || frame == 10) paint(g, w, 40, 5, 1, 1, 250);  // a speckle for the cleaner
  return block(w, h, g);
}

std::string chrome_sheet() {
  SheetWriter sheet;
  sheet.add("orb", orb_cluster());
  sheet.add("info", info_cluster());
  sheet.add("toolbar", toolbar());
  // Takes position 3, which puts the ring at 4 and lets fill5 to fill10 land at positions 5 to 10.
  sheet.add("pad", block(4, 4, box(4, 4, 5, 6)));
  sheet.add("ring", ring());
  for (int f = 5; f <= 10; ++f) sheet.add("fill" + std::to_string(f), fill(f));
  return sheet.bytes();
}

// A sprite: an opaque core on a plate of alpha 200 (the plate is left out of the fight's
// friends icon).
std::string sprite(int w, int h, int index) {
  Grid g;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.push_back(px(x < 3 || y < 3 || x >= w - 3 || y >= h - 3 ? 250 : index,
                     x < 3 || y < 3 || x >= w - 3 || y >= h - 3 ? 200 : 255));
  return block(w, h, g);
}

std::string overlay_sheet() {
  SheetWriter sheet;
  sheet.add("check", block(10, 10, box(10, 10, 240, 20)));
  for (int f = 1; f <= 12; ++f)
    sheet.add("tab" + std::to_string(f), block(53, 20, box(53, 20, 40 + f * 15, f % 2 ? 220 : 250)));
  for (int f = 13; f <= 63; ++f) {
    bool info = false;
    // Only frames named by an information button get the small size; the rest of 13 to 63 take the
    // toolbar size, whether or not a button uses them.
    for (const auto& b : hud::INFO_BUTTONS) info = info || b.hover_frame == f || b.pressed_frame == f;
    const auto [w, h] = info ? HUD_INFO_SPRITE : HUD_TOOLBAR_SPRITE;
    // 37 shares no factor with 180, so these 51 frames get different colours, all within 60 to 239
    // and clear of the plate's 250. Frame 13 gets 60 + 121 = 181.
    sheet.add("b" + std::to_string(f), sprite(w, h, 60 + (f * 37) % 180));
  }
  return sheet.bytes();
}

std::string heads_sheet(int count) {
  SheetWriter sheet;
  for (int f = 0; f < count; ++f) {
    const auto [w, h] = HUD_HEAD;
    // Sixteen faces end at entry 20 + 15 * 14 = 230; the colour passes 255 from the eighteenth
    // face on.
    Grid g = box(w, h, 20 + f * 14, 250);
    paint(g, w, 15, 18, 6, 6, 5);  // eyes
    paint(g, w, 30, 18, 6, 6, 5);
    sheet.add("head" + std::to_string(f), block(w, h, g));
  }
  return sheet.bytes();
}

std::string single(int w, int h, int index) {
  SheetWriter sheet;
  Grid g(static_cast<std::size_t>(w * h));
  // The half-pixel shift puts the centre between the middle cells (15.5 for a width of 32), so the
  // disc is symmetric and reaches all four edges.
  disc(g, w, h, w / 2.0 - 0.5, h / 2.0 - 0.5, w / 2.0, index);
  sheet.add("f0", block(w, h, g));
  return sheet.bytes();
}

std::string icons_sheet(int frames, std::initializer_list<int> big, std::pair<int, int> size) {
  SheetWriter sheet;
  for (int f = 0; f < frames; ++f) {
    bool wanted = false;
    for (int b : big) wanted = wanted || b == f;
    // Unlisted frames shrink to 1 x 1 but still take their place, so the listed ones keep their
    // frame numbers.
    const auto [w, h] = wanted ? size : std::pair<int, int>{1, 1};
    sheet.add("i" + std::to_string(f), block(w, h, box(w, h, 10 + (f * 53) % 230, 250)));
  }
  return sheet.bytes();
}

}  // namespace

// A sheet that is switched off is just not written; nothing is removed from the folder. The dial,
// the envelope and the item icons are written whatever the options say.
void write_hud_art(KitArt& art, HudArtOptions options) {
  if (options.chrome) art.write_raw("system/c1meu018a.mda", chrome_sheet());
  if (options.overlays) art.write_raw("system/c1meu018b.mda", overlay_sheet());
  if (options.heads > 0) art.write_raw("system/Head.MDA", heads_sheet(options.heads));
  art.write_raw("system/weather.MDA", single(32, 32, 240));
  art.write_raw("system/MapButton.MDA", icons_sheet(166, {165}, {24, 18}));
  art.write_raw("system/Item.MDA", icons_sheet(600, {24, 23, 505, 504, 344, 434, 402, 488, 599}, {32, 32}));
}

}  // namespace ks2::test
