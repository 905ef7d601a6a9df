/*
 * Paints three sprite sheets out of flat boxes and writes them into a KitArt folder. Each sheet is
 * described by a map from frame number to a box and an optional painter for the details on top of
 * it. sheet_of turns such a map into sheet bytes, and write_panel_art fills one map per sheet and
 * stores the result.
 */
#include "tests/support/panel_art.h"

#include <map>
#include <string>
#include <utility>

#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::test {

namespace {

using namespace art;

struct Box {
  int w, h, fill;
};

// Frames are added in number order, so a frame's place in the sheet is its number. An absent
// number still has to add a pad, or every later frame would move down by one. Entries numbered
// `count` or higher are never looked up, so `count` must be at least the highest number plus one:
// 36 for a sheet whose last frame is 35.
std::string sheet_of(int count,
                     const std::map<int, std::pair<Box, std::function<void(Grid&, int)>>>& frames) {
  SheetWriter sheet;
  for (int f = 0; f < count; ++f) {
    const auto it = frames.find(f);
    if (it == frames.end()) {
      sheet.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
      continue;
    }
    const auto& [b, paint_more] = it->second;
    Grid g = box(b.w, b.h, b.fill, 200);
    // Frames from plain() carry an empty function, and calling one would throw.
    if (paint_more) paint_more(g, b.w);
    sheet.add("f" + std::to_string(f), block(b.w, b.h, g));
  }
  return sheet.bytes();
}

std::pair<Box, std::function<void(Grid&, int)>> plain(int w, int h, int fill) {
  return {{w, h, fill}, nullptr};
}

}  // namespace

void write_panel_art(KitArt& art) {
  std::map<int, std::pair<Box, std::function<void(Grid&, int)>>> menu;
  // The painter is handed the box's own width, which paint takes ahead of the x, y, width, height
  // and value of each patch.
  menu[5] = {{330, 232, 40}, [](Grid& g, int w) {
               paint(g, w, 18, 68, 258, 108, 12);   // the list
               paint(g, w, 285, 125, 22, 20, 150);  // the arrows
               paint(g, w, 285, 153, 22, 20, 150);
             }};
  menu[8] = {{450, 400, 44}, [](Grid& g, int w) {
               paint(g, w, 18, 92, 173, 253, 12);   // the list well
               paint(g, w, 227, 85, 205, 140, 16);  // Intro
               paint(g, w, 227, 248, 205, 45, 16);  // Requirement
               paint(g, w, 195, 298, 20, 20, 150);
               paint(g, w, 195, 322, 20, 20, 150);
             }};
  menu[17] = plain(60, 16, 220);
  menu[18] = plain(90, 16, 230);
  menu[21] = {{370, 440, 48}, [](Grid& g, int w) {
                paint(g, w, 16, 102, 304, 168, 12);   // the list
                paint(g, w, 16, 281, 334, 86, 16);    // the description well
                paint(g, w, 111, 384, 109, 18, 8);    // Talent Point
                paint(g, w, 111, 418, 109, 18, 8);    // Upgrade Talent
                paint(g, w, 232, 399, 121, 21, 150);  // Upgrade Skill
                paint(g, w, 330, 225, 20, 21, 150);
                paint(g, w, 330, 250, 20, 21, 150);
              }};
  menu[35] = {{279, 105, 120}, [](Grid& g, int w) {
                paint(g, w, 57, 39, 159, 23, 10);
                paint(g, w, 63, 64, 64, 20, 150);
                paint(g, w, 156, 64, 54, 20, 150);
              }};
  art.write_raw("system/MapMenu.MDA", sheet_of(36, menu));

  std::map<int, std::pair<Box, std::function<void(Grid&, int)>>> buttons;
  // (normal, hover, pressed) of the party's buttons, the quest's buttons and tabs.
  const int triples[][3] = {{49, 50, 51},    {116, 117, 117}, {52, 53, 54},   {55, 56, 57},
                            {27, 28, 28},    {151, 152, 152}, {83, 84, 85},   {153, 154, 154},
                            {155, 156, 156}, {160, 161, 162}, {157, 158, 159}};
  int colour = 60;
  for (const auto& t : triples) {
    // Only the triples starting at 160 and 157 are tabs, at 48 x 23; the rest are 50 x 20.
    const bool tab = t[0] >= 157;
    const int w = tab ? 48 : 50, h = tab ? 23 : 20;
    buttons[t[0]] = plain(w, h, colour);
    buttons[t[1]] = plain(w, h, colour + 10);
    // Where hover and pressed share a frame, this later assignment wins. The second triple has
    // base colour 72, so frame 116 gets 72 and frame 117 ends at 92, not 82.
    buttons[t[2]] = plain(w, h, colour + 20);
    colour += 12;
  }
  art.write_raw("system/MapButton.MDA", sheet_of(163, buttons));

  std::map<int, std::pair<Box, std::function<void(Grid&, int)>>> mall;
  mall[0] = {{513, 390, 36}, [](Grid& g, int w) {
               paint(g, w, 25, 82, 237, 231, 12);    // the grid wells
               paint(g, w, 285, 52, 195, 135, 16);   // the description
               paint(g, w, 279, 249, 204, 26, 240);  // the Silver Ingots row, painted over
               for (const int y : {224, 281, 310}) paint(g, w, 363, y, 116, 20, 8);
               paint(g, w, 366, 339, 42, 20, 150);  // Buy
               paint(g, w, 91, 334, 20, 21, 150);   // the page plates
               paint(g, w, 177, 334, 20, 21, 150);
             }};
  // The fills run from 86 at frame 1 to 230 at frame 25, so neighbouring tabs differ and none
  // passes 255.
  for (int f = 1; f <= 25; ++f) mall[f] = plain(46, 25, 80 + 6 * f);
  art.write_raw("system/c1meu031.mda", sheet_of(26, mall));
}

}  // namespace ks2::test
