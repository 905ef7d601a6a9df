// The development world's art for the storage and trade windows: the trade panel under
// the compact bag (26), the paw (31), the fight bag's "Inventory" title (32), the Vault
// (34), the shop plates of the buy and sell windows (27) and of the vendor and stall
// windows (41), plain lettered title words (6 "Give", the bag windows' own; 28 "Sell", 29
// "Shop", 30, 33), the name plate
// over an open shop (43), and the Vendor button (90, 91,
// 106) and the Vault's tab art (128 to 131) in the button sheet. Every frame is a plain, lettered placeholder
// on the windows' own rectangles.
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using namespace palette;

// 26: the trade panel, 276 x 175: my half over theirs, the tabs at the foot. The window
// lays its Confirm button (60 x 20) at (203, 54) and letters the partner's status word in
// (146, 135, 119, 22), so the Gold word ends left of the one and the tab words sit below
// the other.
Surface trade_panel() {
  Surface s = panel(276, 175);
  for (const int y : {9, 85}) {
    for (int k = 0; k < 3; ++k) well(s.get(), {21 + 40 * k, y, 34, 34});
  }
  for (int k = 0; k < 3; ++k) {
    well(s.get(), {23 + 40 * k, 48, 28, 15});
    well(s.get(), {22 + 40 * k, 124, 30, 15});
  }
  well(s.get(), {144, 4, 120, 19});
  well(s.get(), {146, 32, 17, 17});
  well(s.get(), {179, 31, 84, 19});
  text(s.get(), 200 - text_width("Gold", 10), 51, "Gold", GOLD, 10);
  well(s.get(), {144, 81, 120, 19});
  well(s.get(), {146, 114, 17, 17});
  well(s.get(), {178, 113, 86, 19});
  rect(s.get(), 4, 74, 268, 1, RIM);
  text_in(s.get(), {26, 158, 86, 14}, "Trade item", GOLD, 10);
  text_in(s.get(), {157, 158, 86, 14}, "Trade pet", GOLD, 10);
  return s;
}

// 31: the paw a pet shows as in the pet grid.
Surface paw() {
  Surface s = canvas(28, 28);
  disc(s.get(), 14, 18, 7, {230, 200, 150});
  for (const auto& [x, y] : {std::pair{6, 9}, std::pair{11, 5}, std::pair{17, 5}, std::pair{22, 9}}) {
    disc(s.get(), x, y, 3, {230, 200, 150});
  }
  return s;
}

// 6 and 28 to 33: a title word.
Surface title_word(std::string_view word) {
  const int w = text_width(word, 12) + 8;
  Surface s = canvas(w, 18);
  text(s.get(), 4, 2, word, GOLD, 12);
  return s;
}

// 32: the fight bag's "Inventory" title. The window lays it at (91, 13), where the page
// tabs (from (108, 15), 24 high) would cover a word on the title band; the word stands
// below them, in the band's free rows over the grid (which starts at y 55).
Surface fight_bag_title() {
  const int w = text_width("Inventory", 11) + 4;
  Surface s = canvas(w, 41);
  text(s.get(), 0, 27, "Inventory", GOLD, 11);
  return s;
}

// 34: the Vault, 292 x 455: the title bar with "KS Bank", the tab places, 36 wells, the
// Deposit field and the two baked buttons.
Surface vault() {
  const int w = 292, h = 455;
  Surface s = panel(w, h);
  rect(s.get(), 2, 2, w - 4, 36, {50, 70, 120});
  text_in(s.get(), {96, 9, 84, 18}, "KS Bank", GOLD, 12);
  for (int k = 5; k < 23; ++k) {  // the close cross in (250, 5, 30, 28)
    rect(s.get(), 254 + k, 5 + k, 2, 1, CROSS);
    rect(s.get(), 254 + 27 - k, 5 + k, 2, 1, CROSS);
  }
  outline(s.get(), 20, 48, 43, 27, 1, RIM);
  outline(s.get(), 67, 48, 44, 27, 1, RIM);
  for (int i = 0; i < 36; ++i) well(s.get(), {22 + 40 * (i % 6), 76 + 40 * (i / 6), 36, 36});
  text(s.get(), 24, 349, "Deposit", GOLD, 12);
  well(s.get(), {88, 348, 160, 18});
  button(s.get(), {40, 390, 80, 26}, STEEL, RIM, "withdraw");
  button(s.get(), {156, 390, 92, 26}, STEEL, RIM, "Save Money");
  return s;
}

// 43: the name plate over a player whose shop is open, 162 x 36: a dark bar with a gold rim
// and a stud at each end. The client stretches it by repeating its column 70, which is
// kept plain (the bar and its two rims only).
Surface stall_name_plate() {
  const int w = 162, h = 36;
  Surface s = canvas(w, h);
  rect(s.get(), 6, 6, w - 12, h - 12, {12, 16, 44, 225});
  outline(s.get(), 6, 6, w - 12, h - 12, 1, RIM);
  for (const int x : {12, w - 13}) disc(s.get(), x, h / 2, 4, GOLD);
  return s;
}

// 27 and 41: the shop plate of the buy, sell, vendor and stall windows, 276 wide:
// the Price, Quantity, Total and Gold fields with their words, and (41) the item and pet
// tabs under them.
Surface shop_plate(int h, bool tabs) {
  Surface s = panel(276, h);
  const std::pair<std::string_view, SDL_Rect> fields[] = {{"Price", {65, 8, 100, 19}},
                                                          {"Quantity", {65, 35, 100, 19}},
                                                          {"Total", {63, 62, 102, 19}},
                                                          {"Gold", {63, 89, 102, 19}}};
  for (const auto& [word, r] : fields) {
    well(s.get(), r);
    text(s.get(), 8, r.y + 3, word, GOLD, 11);
  }
  if (tabs) {
    for (const auto& [word, r] :
         {std::pair{"Items", SDL_Rect{28, 124, 86, 18}}, std::pair{"Pets", SDL_Rect{155, 124, 86, 18}}}) {
      button(s.get(), r, STEEL, RIM, word);
    }
  }
  return s;
}

}  // namespace

std::optional<std::string> storage_menu_block(int index) {
  Surface s;
  switch (index) {
    case 6:
      s = title_word("Give");
      break;
    case 26:
      s = trade_panel();
      break;
    case 27:
      s = shop_plate(120, false);
      break;
    case 28:
      s = title_word("Sell");
      break;
    case 29:
      s = title_word("Shop");
      break;
    case 30:
      s = title_word("Sell");
      break;
    case 31:
      s = paw();
      break;
    case 32:
      s = fight_bag_title();
      break;
    case 33:
      s = title_word("Gems");
      break;
    case 34:
      s = vault();
      break;
    case 41:
      s = shop_plate(150, true);
      break;
    case 43:
      s = stall_name_plate();
      break;
    default:
      return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

std::optional<std::string> storage_button_block(int index) {
  // The vendor window's Vendor button, which opens (and closes) the player's shop: 106
  // normal, 90 hover, 91 pressed.
  if (index == 106 || index == 90 || index == 91) {
    const Rgba fill = index == 106 ? STEEL : index == 90 ? Rgba{100, 125, 175} : Rgba{150, 110, 40};
    Surface s = canvas(60, 20);
    button(s.get(), {0, 0, 60, 20}, fill, RIM, "Open Shop");
    return block_of(s.get(), Decode::ui);
  }
  if (index < 128 || index > 131) return std::nullopt;
  const bool shown = (index - 128) % 2 == 1;
  const std::string_view word = index < 130 ? "I" : "II";
  Surface s = canvas(40, 24);
  button(s.get(), {0, 0, 40, 24}, shown ? Rgba{150, 110, 40} : STEEL, RIM, word,
         shown ? Rgba{255, 240, 200} : INK);
  return block_of(s.get(), Decode::ui);
}

}  // namespace ks2::devkit::world::detail
