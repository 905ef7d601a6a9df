// Stand-in art for the storage and trade windows (made here, never taken from an
// install), written into a KitArt folder over any earlier sheets:
// "system/MapMenu.MDA" with the compact bag (24, 280 x 260, wells from (25, 55)), the give
// panel (25, 276 x 160, its plain foot rows 127 to 157), the trade panel (26, 276 x 175), the paw (31, 24 x
// 24), the "Inventory" title (32, 60 x 16), the Vault (34, 292 x 455, wells from (22, 76)), the buy panel
// (27, 276 x 120) with its title (29), the shop plate (41, 276 x 150: fields and tabs) and the Gear Making
// board (55, 300 x 330); "system/MapButton.MDA" with the arrows (7 to 10, 12 x 20), Confirm (27, 28: 60 x
// 20), Use (86, 87: 50 x 20), Vendor (90, 91, 106: 60 x 20) and the Vault's tabs (128 to 131: 40 x 24);
// "system/c1meu018b.mda" with the tick (0, 12 x 12). Every other frame is an 8 x 8 pad.
#pragma once

#include <string_view>

#include "client/shell/events.h"
#include "client/ui/window.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::client::ui {
class WindowManager;
}

namespace ks2::test {

void write_storage_art(KitArt& art);

// Screen points inside a bag-shaped window: grid cell `i`, and a lower-panel box.
client::Point bag_cell(const client::ui::Window& w, int i);
client::Point lower_box(const client::ui::Window& w, client::ui::Rect lower);
// A click (left: press and release; any other button: the press) through the manager.
void click_at(client::ui::WindowManager& wm, client::Point p, int button = 1);
// A completed click on the window's authored button `name`.
void click_action(client::ui::WindowManager& wm, const client::ui::Window& w, std::string_view name);
// The key press of one digit with its typed text.
client::Event digit_key(char digit);

}  // namespace ks2::test
