// The sell and dispose window: the bag panel's paged grid over the buy window's plate.
// Selling, any stack can be picked and Confirm sells it to the Buyer; disposing, only
// quest items can, Price and Total read 0, the title reads "Dispose" and Confirm only
// asks the server (its answer becomes the player's confirmation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/ui/npc_window.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/shop/buy.h"

namespace ks2::client::ui::panels {

class SellWindow : public BagPanel, public NpcWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "sell";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 357) / 2};
    t.actions = BuyWindow::ACTIONS;
    return t;
  }();
  static constexpr Colour DIM{0, 0, 0, 150};

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }
  int lower_frame() const override { return 27; }
  std::optional<int> label_frame() const override { return plain_ ? std::nullopt : std::optional<int>(28); }
  KeptBoxes kept_boxes() const override { return {.qty = BuyWindow::QTY}; }

  void open_for(const NpcService& service) override { open_sale(service.npc_name, service.dispose); }
  void open_sale(std::string npc, bool disposing);
  // The count of the picked stack (0: nothing picked or the slot is empty).
  std::int64_t _held() const;
  // max(1, min(typed or 1, max(1, held))).
  std::int64_t _quantity() const;
  // Nothing without a pick; 0 disposing; else what the Buyer pays for one.
  std::optional<std::int64_t> _price() const;
  bool _pickable(std::uint32_t slot) const;
  // The picked stack, when its slot still holds the type picked.
  std::optional<std::uint32_t> current_pick() const;
  void _confirm();
  bool wants_keys() const override;

  std::string npc_name;
  bool dispose = false;
  std::optional<std::uint32_t> selected;
  std::optional<std::uint32_t> picked_type;
  std::optional<int> hot;
  std::string qty = "1";
  static constexpr std::size_t DIGITS = 2;

 protected:
  void setup() override;
  void on_open() override;
  void on_close() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // The word "Dispose" over the grid, at the title's height.
  void _draw_dispose_title(SDL_Surface* surface);
  bool plain_ = false;
  bool made_ = false;
  gfx::Surface sell_surf_;
  gfx::Surface plain_surf_;
};

}  // namespace ks2::client::ui::panels
