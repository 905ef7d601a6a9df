// The development world's art for the storage and trade windows: the trade panel under
// the compact bag (26), the paw (31), the fight bag's "Inventory" title (32), the Vault
// (34), the shop's buy panel (27, devworld_crafting.cpp), plain lettered places for the
// sell and vendor panels (28 to 30, 33, 41), and the
// Vault's tab art in the button sheet (128 to 131). Every frame is a plain, lettered
// placeholder on the windows' own rectangles.
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;

constexpr Rgba INK{255, 255, 255};
constexpr Rgba GOLD{240, 208, 120};
constexpr Rgba STEEL{70, 90, 130};
constexpr Rgba RIM{200, 190, 150};
constexpr Rgba PANEL{24, 32, 64};
constexpr Rgba WELL{12, 14, 28};
constexpr Rgba CROSS{240, 90, 80};

void well(SDL_Surface* s, int x, int y, int w, int h) {
  rect(s, x, y, w, h, WELL);
  outline(s, x, y, w, h, 1, RIM);
}

Surface panel(int w, int h) {
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, PANEL, RIM, "");
  return s;
}

// 26: the trade panel, 276 x 175: my half over theirs, the tabs at the foot.
Surface trade_panel() {
  Surface s = panel(276, 175);
  for (const int y : {9, 85}) {
    for (int k = 0; k < 3; ++k) well(s.get(), 21 + 40 * k, y, 34, 34);
  }
  for (int k = 0; k < 3; ++k) {
    well(s.get(), 23 + 40 * k, 48, 28, 15);
    well(s.get(), 22 + 40 * k, 124, 30, 15);
  }
  well(s.get(), 144, 4, 120, 19);
  well(s.get(), 146, 32, 17, 17);
  well(s.get(), 179, 31, 84, 19);
  text(s.get(), 186, 50, "Gold", GOLD, 10);
  well(s.get(), 144, 81, 120, 19);
  well(s.get(), 146, 114, 17, 17);
  well(s.get(), 178, 113, 86, 19);
  rect(s.get(), 4, 74, 268, 1, RIM);
  text_in(s.get(), {26, 152, 86, 18}, "Trade item", GOLD, 11);
  text_in(s.get(), {157, 152, 86, 18}, "Trade pet", GOLD, 11);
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

// 32: the "Inventory" title word.
Surface title_word(std::string_view word) {
  const int w = text_width(word, 12) + 8;
  Surface s = canvas(w, 18);
  text(s.get(), 4, 2, word, GOLD, 12);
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
  for (int i = 0; i < 36; ++i) well(s.get(), 22 + 40 * (i % 6), 76 + 40 * (i / 6), 36, 36);
  text(s.get(), 24, 349, "Deposit", GOLD, 12);
  well(s.get(), 88, 348, 160, 18);
  button(s.get(), {40, 390, 80, 26}, STEEL, RIM, "withdraw");
  button(s.get(), {156, 390, 92, 26}, STEEL, RIM, "Save Money");
  return s;
}

Surface placeholder(int w, int h, std::string_view label, int index) {
  Surface s = panel(w, h);
  text_in(s.get(), {0, 0, w, h}, label, INK, 12);
  text(s.get(), 4, 2, std::to_string(index), GOLD, 11);
  return s;
}

}  // namespace

std::optional<std::string> storage_menu_block(int index) {
  Surface s;
  switch (index) {
    case 26: s = trade_panel(); break;
    case 27: s = buy_panel_frame(); break;
    case 28: s = title_word("Shop"); break;
    case 29: s = placeholder(276, 120, "Sell panel", 29); break;
    case 30: s = title_word("Sell"); break;
    case 31: s = paw(); break;
    case 32: s = title_word("Inventory"); break;
    case 33: s = title_word("Gems"); break;
    case 34: s = vault(); break;
    case 41: s = placeholder(276, 150, "Vendor panel", 41); break;
    default: return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

std::optional<std::string> storage_button_block(int index) {
  if (index < 128 || index > 131) return std::nullopt;
  const bool shown = (index - 128) % 2 == 1;
  const std::string_view word = index < 130 ? "I" : "II";
  Surface s = canvas(40, 24);
  button(s.get(), {0, 0, 40, 24}, shown ? Rgba{150, 110, 40} : STEEL, RIM, word, shown ? Rgba{255, 240, 200} : INK);
  return block_of(s.get(), Decode::ui);
}

}  // namespace ks2::devkit::world::detail
