/*
 * Paints three sprite sheets out of plain boxes and turns window positions into input events for
 * tests. write_storage_art files a size and a painting function under the same frame number, and
 * sheet_of later runs those functions in number order, padding the gaps. The pointer helpers start
 * from a window's layout instead: bag_cell and lower_box give a screen point, click_at sends the
 * events for a point to the manager, and click_action finds its point from a button's name.
 */
#include "tests/support/storage_art.h"

#include <functional>
#include <map>
#include <string>

#include "client/ui/manager.h"
#include "client/ui/panels/bag/grid.h"
#include "tests/support/probe_windows.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::test {

namespace {

using namespace art;

using Painter = std::function<Grid()>;

// A frame's number is its position in the sheet, so each gap must be filled to keep the later
// frames in place. Painters numbered `count` or above are never reached.
std::string sheet_of(int count, const std::map<int, Painter>& frames,
                     std::map<int, std::pair<int, int>>& sizes) {
  SheetWriter sheet;
  for (int f = 0; f < count; ++f) {
    const auto it = frames.find(f);
    if (it == frames.end()) {
      sheet.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
      continue;
    }
    // A painter without a size under the same number makes at() throw std::out_of_range.
    const auto [w, h] = sizes.at(f);
    sheet.add("f" + std::to_string(f), block(w, h, it->second()));
  }
  return sheet.bytes();
}

}  // namespace

void write_storage_art(KitArt& art) {
  std::map<int, Painter> menu;
  std::map<int, std::pair<int, int>> sizes;
  sizes[24] = {280, 260};
  menu[24] = [] {
    Grid g = box(280, 260, 36, 200);
    // The width given to paint must be the one given to box: paint writes at y * w + x without a
    // range check, so another width would skew the shape or run past the grid.
    paint(g, 280, 2, 2, 276, 46, 90);
    // The 40-pixel pitch leaves 5 pixels between 35-pixel wells. The last one starts at (225, 175)
    // and ends before (260, 210), inside the 280 x 260 frame.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) paint(g, 280, 25 + 40 * c, 55 + 40 * r, 35, 35, 18);
    return g;
  };
  sizes[25] = {276, 160};
  menu[25] = [] {
    Grid g = box(276, 160, 44, 210);
    paint(g, 276, 2, 127, 272, 31, 60);  // the plain foot
    for (int k = 0; k < 3; ++k) paint(g, 276, 21 + 40 * k, 24, 34, 34, 18);
    paint(g, 276, 160, 100, 105, 24, 150);  // the Confirm plate
    return g;
  };
  sizes[26] = {276, 175};
  menu[26] = [] {
    Grid g = box(276, 175, 52, 210);
    for (const int y : {9, 85})
      for (int k = 0; k < 3; ++k) paint(g, 276, 21 + 40 * k, y, 34, 34, 18);
    paint(g, 276, 146, 32, 17, 17, 12);
    paint(g, 276, 146, 114, 17, 17, 12);
    paint(g, 276, 26, 152, 86, 18, 120);
    paint(g, 276, 157, 152, 86, 18, 130);
    return g;
  };
  sizes[31] = {24, 24};
  menu[31] = [] { return box(24, 24, 170, 240); };
  sizes[32] = {60, 16};
  menu[32] = [] { return box(60, 16, 230, 240); };
  sizes[34] = {292, 455};
  menu[34] = [] {
    Grid g = box(292, 455, 40, 200);
    paint(g, 292, 2, 2, 288, 36, 90);
    paint(g, 292, 96, 9, 84, 18, 240);  // the baked title
    // Column is i % 6 and row is i / 6, so well 35 starts at (222, 276) and ends above the plates
    // at row 390.
    for (int i = 0; i < 36; ++i) paint(g, 292, 22 + 40 * (i % 6), 76 + 40 * (i / 6), 36, 36, 18);
    paint(g, 292, 40, 390, 80, 26, 150);
    paint(g, 292, 156, 390, 92, 26, 160);
    return g;
  };
  // The shop plate of the vendor and stall windows: Price, Quantity, Total, Gold, the
  // Confirm and Vendor plates and the item and pet tabs.
  sizes[41] = {276, 150};
  menu[41] = [] {
    Grid g = box(276, 150, 48, 205);
    for (const int y : {8, 35}) paint(g, 276, 65, y, 100, 19, 14);
    for (const int y : {62, 89}) paint(g, 276, 63, y, 102, 19, 22);
    paint(g, 276, 28, 124, 86, 18, 120);
    paint(g, 276, 155, 124, 86, 18, 130);
    return g;
  };
  // The buy panel (27, 276 x 120: four field words baked in on the left), its title (29)
  // and the Gear Making board (55, 300 x 330: slots, value boxes, cells and Confirm).
  sizes[27] = {276, 120};
  menu[27] = [] {
    Grid g = box(276, 120, 48, 210);
    for (int k = 0; k < 4; ++k) paint(g, 276, 10, 10 + 27 * k, 46, 14, 230);  // the baked words
    for (int k = 0; k < 4; ++k) paint(g, 276, 63, 8 + 27 * k, 102, 19, 18);
    return g;
  };
  sizes[29] = {40, 14};
  menu[29] = [] { return box(40, 14, 232, 240); };
  sizes[55] = {300, 330};
  menu[55] = [] {
    Grid g = box(300, 330, 38, 200);
    paint(g, 300, 2, 2, 296, 36, 90);
    paint(g, 300, 40, 89, 34, 34, 18);
    for (const int x : {37, 101, 166, 230}) paint(g, 300, x, 175, 36, 36, 18);
    for (int k = 0; k < 4; ++k) paint(g, 300, 172, 59 + 27 * k, 100, 22, 20);
    for (int r = 0; r < 2; ++r)
      for (const int x : {24, 110, 196}) paint(g, 300, x, 221 + 31 * r, 79, 27, 22);
    paint(g, 300, 122, 286, 67, 20, 150);
    return g;
  };
  // The count is one more than the highest painted number, 55. A new frame above that needs a
  // larger count, or it is left out.
  art.write_raw("system/MapMenu.MDA", sheet_of(56, menu, sizes));

  std::map<int, Painter> buttons;
  std::map<int, std::pair<int, int>> bsizes;
  for (int f = 7; f <= 10; ++f) {
    bsizes[f] = {12, 20};
    // f is captured by value because the painter runs only in sheet_of, after this loop has ended.
    buttons[f] = [f] { return box(12, 20, 100 + 10 * f, 240); };
  }
  for (const auto& [f, w, h] :
       {std::tuple{27, 60, 20}, std::tuple{28, 60, 20}, std::tuple{86, 50, 20}, std::tuple{87, 50, 20},
        std::tuple{128, 40, 24}, std::tuple{129, 40, 24}, std::tuple{130, 40, 24}, std::tuple{131, 40, 24},
        std::tuple{90, 60, 20}, std::tuple{91, 60, 20}, std::tuple{106, 60, 20}}) {
    bsizes[f] = {w, h};
    // The shade follows the number: frame 27 gets 60 + 27 * 4 = 168 and frame 86 gets 60 + 6 * 4 =
    // 84. Numbers with the same remainder by 40, such as 90 and 130, share a shade.
    buttons[f] = [f = f, w = w, h = h] { return box(w, h, 60 + (f % 40) * 4, 230); };
  }
  art.write_raw("system/MapButton.MDA", sheet_of(132, buttons, bsizes));

  std::map<int, Painter> tick;
  std::map<int, std::pair<int, int>> tsizes{{0, {12, 12}}};
  tick[0] = [] { return box(12, 12, 250, 250); };
  art.write_raw("system/c1meu018b.mda", sheet_of(1, tick, tsizes));
}

// Slot rectangles are relative to the window, so its origin is added. The 3 extra pixels put the
// point inside the cell and not on its corner.
client::Point bag_cell(const client::ui::Window& w, int i) {
  const client::ui::Rect r = client::ui::panels::bag::slot_rect(i);
  return {w.rect.x + r.x + 3, w.rect.y + r.y + 3};
}

client::Point lower_box(const client::ui::Window& w, client::ui::Rect lower) {
  const client::ui::Rect r = client::ui::panels::bag::low(lower);
  return {w.rect.x + r.x + 2, w.rect.y + r.y + 2};
}

void click_at(client::ui::WindowManager& wm, client::Point p, int button) {
  wm.handle_event(press(p, button));
  if (button == 1) wm.handle_event(release(p));
}

void click_action(client::ui::WindowManager& wm, const client::ui::Window& w, std::string_view name) {
  const auto r = w.action_rect(name);
  // For a name the window has no rectangle for, no event is sent and the caller is not told.
  if (!r) return;
  click_at(wm, {w.rect.x + r->x + 2, w.rect.y + r->y + 2});
}

// Expects '0' to '9'. The digit key codes are consecutive, so '7' becomes SDLK_0 + 7, with "7" as
// its text.
client::Event digit_key(char digit) {
  client::Event e = key(SDLK_0 + (digit - '0'));
  e.unicode = std::string(1, digit);
  return e;
}

}  // namespace ks2::test
