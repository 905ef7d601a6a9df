// The shop buy window: the bag panel's grid filled with an NPC shop's listings over the
// Price, Quantity, Total and Gold plate, and Confirm, which sends one purchase. The
// window predicts nothing: the grid reads the session's stock, the Gold box its purse.
// The vendor, stall and forge windows are built on it through its virtual hooks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/npc_window.h"
#include "client/ui/panels/bag/bag.h"

namespace ks2::client::ui::panels {

// One listing as a grid cell shows it: where the request finds it (a shop slot, or a
// derived window's own key), its item type and its unit price.
struct Listing {
  std::int64_t slot = 0;
  std::int64_t type = 0;
  std::int64_t price = 0;
  friend bool operator==(const Listing&, const Listing&) = default;
};

// price x quantity in 64 bits (2e9 x 9,999 fits).
std::int64_t total_of(std::int64_t price, std::int64_t qty);
// The typed quantity as a number: empty counts as 1, clamped to 1 .. max_qty.
std::int64_t typed_quantity(std::string_view qty, std::int64_t max_qty);
// The right-click bundle step: below `bundle` it goes to `bundle`, else `bundle` more,
// never past max_qty (an empty field counts as 0).
std::string bundle_step(std::string_view qty, std::int64_t max_qty, std::int64_t bundle);
// True while the window's single field is typed into.
bool typing(const Window& w);
// The session's gold (0 without a session), in the plate's GOLD box in its colour.
void draw_purse(Window& w, SDL_Surface* surface, Rect gold_box);
// A sound effect, when the application has sound.
void play_effect(App& app, std::string_view effect);

class BuyWindow : public BagPanel, public NpcWindow {
 public:
  static constexpr Action ACTIONS[] = {{"confirm", {193, 260}, {27, 28}}};
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "buy";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 357) / 2};
    t.content_right = true;
    t.actions = ACTIONS;
    return t;
  }();
  // The plate's boxes, in lower-panel coordinates.
  static constexpr Rect PRICE{65, 8, 100, 19};
  static constexpr Rect QTY{65, 35, 100, 19};
  static constexpr Rect TOTAL{63, 62, 102, 19};
  static constexpr Rect GOLD{63, 89, 102, 19};
  static constexpr Rect GOLD_LABEL_AT{8, 88, 54, 22};
  static constexpr Point FILL_AT{250, 20};
  static constexpr Colour FILL_FALLBACK{0, 0, 32};
  static constexpr Colour CELL_GLOW{26, 26, 18};

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }
  int lower_frame() const override { return 27; }
  std::optional<int> label_frame() const override { return 29; }
  bool paged() const override { return false; }
  KeptBoxes kept_boxes() const override { return {.qty = QTY}; }

  // The quantity's limits and click steps.
  virtual std::int64_t max_qty() const { return 999; }
  virtual std::size_t digits() const { return 3; }
  virtual bool qty_clicks() const { return true; }
  virtual std::int64_t qty_bundle() const { return bag::QTY_BUNDLE; }

  // The talk's shop choice: the shop and the selling NPC.
  void open_for(const NpcService& service) override;
  // Lists `shop` afresh (the stock request); the pick, quantity and focus reset.
  void open_shop(std::int64_t shop, std::string npc);
  // What the grid lists, in server order (the session's shop stock here).
  virtual std::vector<Listing> stock() const;
  // The shop prices in Service Rate (its rules record says war).
  bool service_priced() const;
  // The character's spendable Service Rate: the `service` of the session's guild record;
  // 0 without a session, a guild record or that figure.
  virtual std::int64_t _service_balance() const;
  void _draw_service_plate(SDL_Surface* surface);
  // The count Confirm sends and Total shows.
  virtual std::int64_t _quantity() const;
  // The picked listing as it stands now, when it is still the one picked; nothing when it
  // changed or went (so Price, Total and Confirm show and send nothing).
  std::optional<Listing> current_pick() const;
  // Sends the purchase of the picked listing; "Button01" when it went out.
  virtual void _confirm();
  // The request for `pick` x `qty`; true when it went out.
  virtual bool _send_buy(const Listing& pick, std::int64_t qty);
  bool wants_keys() const override;

  std::int64_t shop_id = 0;
  std::string npc_name;
  std::optional<int> selected;
  std::optional<Listing> picked;  // the listing as it was when picked
  std::optional<int> hot;
  std::string qty = "1";

 protected:
  void setup() override;
  void on_open() override;
  void on_close() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;
  // The tip of a listing's card.
  virtual tooltip::ItemTip listing_tip(const Listing& l) const;
  // Picks cell `i` (the quantity steps, "Button02").
  virtual void pick(int i, const Listing& l);
  // Price, Total and the purse.
  void draw_plate(SDL_Surface* surface, std::optional<Listing> pick);
};

}  // namespace ks2::client::ui::panels
