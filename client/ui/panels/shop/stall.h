// Another player's vendor stall as a buyer sees it (key "stall"): the buy window's grid
// filled with the seller's listings, split over an item and a pet tab, and Confirm, which
// sends one stall purchase. The window asks the server for the seller's shop, draws the
// latest stall push on every frame and closes itself when a push says the shop closed.
//
// The pick is held by what it names (item or pet, the seller's bag slot or the pet's uid)
// together with the item type and the price seen when it was made, never by its place in
// the list: when a push moves, reprices or removes that listing the pick drops, and
// Confirm buys only the listing picked at the price shown. Total shows what the purchase
// would cost: the typed quantity capped at what the listing holds, as the request sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/ui/panels/shop/buy.h"
#include "client/ui/shortcuts.h"

namespace ks2::client::ui::panels {

class StallWindow : public BuyWindow, public ui::SellerView {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BuyWindow::TRAITS;
    t.key = "stall";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 384) / 2};
    t.content_right = false;
    return t;
  }();
  static constexpr Rect TAB_ITEM{28, 124, 86, 18};
  static constexpr Rect TAB_PET{155, 124, 86, 18};
  static constexpr std::size_t DIGITS = 4;
  static constexpr int PET_ICON_FRAME = 31;
  // Told in the notice box when the picked listing is sold or changed before Confirm.
  static constexpr std::string_view PICK_GONE_LINE =
      "That listing changed before you bought it: pick it again.";
  enum class Mode { item, pet };  // design names: MODE_ITEM, MODE_PET

  // One listing of the stall: an item (the seller's bag slot, its type, the quantity
  // listed) or a pet (its uid; type 0, quantity 1), at a unit price.
  struct Row {
    Mode kind = Mode::item;
    std::int64_t key = 0;
    std::uint32_t type = 0;
    std::int64_t qty = 1;
    std::int64_t price = 0;
    const rules::pets::Pet* pet = nullptr;  // the pet record, for a pet row
    // The same listing as it was picked: same kind, key, type and price.
    bool same_listing(const Row& o) const {
      return kind == o.kind && key == o.key && type == o.type && price == o.price;
    }
  };

  using BuyWindow::BuyWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  int lower_frame() const override { return 41; }
  std::optional<int> label_frame() const override { return 29; }
  Point label_pos() const override { return {22, 22}; }
  std::optional<int> label_centre_x() const override { return 125; }
  std::size_t digits() const override { return DIGITS; }
  bool qty_clicks() const override { return true; }

  // Shows the shop of `seller` (the browse request).
  void open_for(std::int64_t seller, std::string_view npc);
  void open_for(std::int64_t seller_id) override { open_for(seller_id, {}); }
  void open_for(const NpcService& service) override { open_for(service.npc_id, service.npc_name); }
  // The session's stall record when it is this seller's, else nothing.
  const net::session::VendorStall* stall() const;
  // The current tab's listings, in the seller's order.
  std::vector<Row> _rows() const;
  std::vector<Listing> stock() const override;
  // The typed quantity (empty: 1), at least 1; not capped at 999.
  std::int64_t _quantity() const override;
  // The picked listing as the stall lists it now, when it is still the one picked.
  std::optional<Row> current() const;
  // What Confirm sends for the current pick: the typed quantity capped at the listing's.
  std::int64_t sent_quantity(const Row& row) const;
  void _confirm() override;
  void update(double dt) override;

  std::int64_t seller_id = 0;
  Mode mode = Mode::item;
  std::optional<Row> chosen;  // the listing picked, as it was seen
  std::int64_t _version = -1;
  // The rows of the current tab as the last frame drew them (their pet records dropped):
  // a press picks the row under it as the player saw it. Empty before the first frame.
  std::vector<Row> _drawn;

 protected:
  void setup() override;
  void on_open() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
  void pick(int i, const Listing& l) override;

 private:
  // The row drawn at index i (the newest rows before anything was drawn).
  std::optional<Row> row_at(int i) const;
  // Picks the row drawn at index i when the stall still lists it; a row that changed since
  // it was drawn is dropped, with a line in the log.
  void _pick_drawn(int i);
  SDL_Surface* pet_icon_ = nullptr;
};

}  // namespace ks2::client::ui::panels
