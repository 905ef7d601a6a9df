// The Item Mall: the shop window paid in Gold Ingots. Five tabs of the item rules' mall
// table, a paged 6 x 6 grid of icons, the Gold Ingot balance the server last pushed and,
// for the selected row, its name, description, price and stack limit, all drawn over one
// authored frame (frame 0 of "system/c1meu031.mda", whose painted Silver Ingots row the
// window covers).
//
// The window does not buy: Buy hands the selected row to the world (WorldAsks), whose
// count box sends the purchase. The selection is held by the row's (tab, item type) as
// well as by its index, so a table read again never points Buy at another item.
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/tooltip.h"
#include "client/ui/window.h"
#include "rules/items/mall.h"

namespace ks2::client::ui::panels {

class ItemMallWindow final : public Window {
 public:
  static constexpr std::string_view SHEET = "system/c1meu031.mda";
  static constexpr WindowTraits TRAITS{
      .sheet = SHEET, .frame = 0, .key = "mall", .pos = {137, 85}, .close = {472, 0, 32, 32}, .drag_h = 40};
  static constexpr std::array<std::string_view, 5> TAB_NAMES{"New", "Potion", "Others", "Material", "Rent"};
  static constexpr std::array<std::array<int, 3>, 5> TAB_FRAMES{
      {{23, 24, 25}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
  static constexpr Point TAB0{21, 53};
  static constexpr int TAB_PITCH = 47;
  static constexpr Point TAB_SIZE{46, 25};
  static constexpr Point GRID_ORIGIN{25, 82};
  static constexpr Point GRID_PITCH{40, 39};
  static constexpr Point SLOT{37, 36};
  static constexpr int COLS = 6, ROWS = 6, PAGE_SLOTS = COLS * ROWS;
  static constexpr Rect PAGE_PREV{91, 334, 20, 21};
  static constexpr Rect PAGE_NEXT{177, 334, 20, 21};
  static constexpr Rect PAGE_BOX{110, 334, 68, 21};
  static constexpr Rect DESC{285, 52, 195, 135};
  static constexpr Rect F_GOLD{363, 224, 116, 20};
  static constexpr Rect F_PRICE{363, 281, 116, 20};
  static constexpr Rect F_QUOTA{363, 310, 116, 20};
  static constexpr Rect SILVER_ROW{279, 249, 204, 26};
  static constexpr Point SILVER_INK{300, 247};
  static constexpr Rect BUY{366, 339, 42, 20};
  static constexpr std::string_view SOON = "Coming soon.";
  static constexpr int DESC_LINES = 7;
  static constexpr Colour SLOT_GLOW{26, 26, 18};
  static constexpr int GREY_ALPHA = 130;

  using Row = std::pair<rules::items::ItemType, rules::items::MallRow>;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override { set_tab(tab); }
  // One page back or forward whatever the size of `rows`; true when the page changed.
  bool scroll_by(int rows) override;

  void set_tab(int tab);
  bool set_page(int page);
  std::optional<Row> selected_row() const;
  void _buy();
  static Rect _tab_rect(int i);
  static Rect _slot_rect(int i);
  int _pages() const;
  std::optional<int> _index(std::optional<int> slot) const;
  SDL_Surface* _icon(rules::items::ItemType item_type);
  SDL_Surface* _grey(rules::items::ItemType item_type);

  int tab = 0;
  int page = 0;
  std::optional<int> selected;
  std::optional<int> hot;
  std::optional<int> hot_tab;
  bool hot_buy = false;
  std::vector<Row> stock;
  std::map<rules::items::ItemType, gfx::Surface> icons, greyed;
  std::vector<TabArt> tab_art;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  gfx::Surface own_frame_;
  std::shared_ptr<tooltip::Cards> cards_;
};

}  // namespace ks2::client::ui::panels
