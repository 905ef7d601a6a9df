// The player's own vendor shop (key "vendor"): the buy window's plate turned round. The
// item tab pages the character's bag, the pet tab lists its pets; a click picks a stack
// or a pet, Price and Quantity are typed, Confirm stages the listing, a right click takes
// it off, and the Vendor button asks the shop's name and opens the shop with every staged
// listing (or closes an open one). While the shop is open the window shows the server's
// own record of it, read-only. The window predicts nothing: the server checks the zone,
// the name and every listing.
//
// A listing keeps the item type its slot held when it was staged: a slot that now holds
// another type, or nothing, loses its listing (on every frame while staging, and again
// when the shop is opened), so no stack is ever offered at another's price. The Equipment
// window's bag tags only the slots that still hold their listed type.
//
// A shop that opened and then closed (its Vendor button, sold out, or closed by the server
// when its keeper was carried off) takes its listings with it: nothing is left tagged
// "sale" with no shop open, and the next shop is staged afresh. A name the server refused
// to open a shop under is not offered again by the name prompt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/shop/buy.h"

namespace ks2::client::ui::panels {

// The "sale" tag at the top-right corner of the cell rectangle `r`: the word at the small
// size, white on black, 12 pixels high.
void draw_sale_tag(SDL_Surface* surface, Rect r);
// Price text as the price field keeps it: nothing above VENDOR_MAX_PRICE (a larger value
// becomes that maximum written out); an empty text stays empty.
std::string clamp_price_text(std::string text);
// The digits of `text` as a number (empty: 0; more than an int64 holds: the maximum).
std::int64_t digits_value(std::string_view text);

// What the shop's opening says when nothing could be sent.
inline constexpr std::string_view VENDOR_OFFLINE_LINE =
    "Not connected to the server: the shop was not opened.";

class VendorWindow : public BuyWindow, public VendorShop, public ShopOwner {
 public:
  static constexpr Action ACTIONS[] = {{"confirm", {193, 260}, {27, 28}},
                                       {"vendor", {197, 293}, {106, 90, 91}}};
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BuyWindow::TRAITS;
    t.key = "vendor";
    t.pos = {0, 80};
    t.content_right = true;
    t.actions = ACTIONS;
    return t;
  }();
  // Tab boxes in lower-panel coordinates.
  static constexpr Rect TAB_ITEM{28, 124, 86, 18};
  static constexpr Rect TAB_PET{155, 124, 86, 18};
  static constexpr std::size_t DIGITS = 4;
  static constexpr std::size_t PRICE_DIGITS = 10;
  static constexpr int PET_ICON_FRAME = 31;
  enum class Mode { item, pet };  // design names: MODE_ITEM, MODE_PET
  // The text fields a key goes to.
  static constexpr std::string_view FOCUS_PRICE = "price", FOCUS_QTY = "qty";

  // One staged (or, while open, the server's) item listing: its bag slot, unit price and
  // the item type the slot held.
  struct Listed {
    std::int64_t slot = 0;
    std::int64_t price = 0;
    std::uint32_t type = 0;
    friend bool operator==(const Listed&, const Listed&) = default;
  };

  using BuyWindow::BuyWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  int lower_frame() const override { return 41; }
  std::optional<int> label_frame() const override { return 28; }
  Point label_pos() const override { return {44, 23}; }
  // The design's `_pages`: one page on the pet tab, the bag's pages on the item tab.
  bool paged() const override { return mode == Mode::item; }
  std::size_t digits() const override { return DIGITS; }

  // The session's own-shop record (a closed one without a session).
  const net::session::VendorMine& mine() const;
  bool is_open() const { return mine().open; }
  std::vector<rules::pets::Pet> pets() const;
  static bool _sellable_pet(const rules::pets::Pet& pet);

  // What the Equipment window and the shop-name prompt use.
  std::set<std::int64_t> listed_slots() const override;
  bool shop_open() const override { return is_open(); }
  void toggle_shop() override;
  void set_shop_name(std::string name) override { shop_name = std::move(name); }
  void open_shop() override;
  // A refused open takes the staged listings (and their "sale" tags), the pick with its
  // typed price and the refused name with it: the next open starts from the bag and the
  // name the shop last opened under.
  void open_refused() override;

  void update(double dt) override;
  void _pick(std::int64_t key);
  // Stages the picked listing; with nothing picked, no price, an emptied slot, a full shop
  // or the shop open it does nothing.
  void _confirm() override;
  void _unlist(std::int64_t key);
  // The key of grid cell `i`: a pet uid on the pet tab, a bag slot that holds a stack on
  // the item tab; nothing for an empty cell.
  std::optional<std::int64_t> _cell_key(std::optional<int> i) const;
  bool wants_keys() const override;
  std::set<std::int64_t> staged_slots() const override { return listed_slots(); }
  // The listing of `slot`, when staged.
  const Listed* listing(std::int64_t slot) const;
  std::optional<std::int64_t> pet_price(std::int64_t uid) const;

  std::vector<Listed> listed;                                      // in the order they are sent
  std::map<std::int64_t, std::int64_t> qtys;                       // bag slot -> quantity, for listed slots
  std::vector<std::pair<std::int64_t, std::int64_t>> listed_pets;  // (uid, price), in order
  std::string shop_name;
  // The name the server last opened the shop under (the record's), and the shop record's
  // counter when this window last sent an open (nothing: none sent since).
  std::string opened_name;
  std::optional<std::uint64_t> _sent_version;
  std::string price;
  std::optional<std::int64_t> selected_key;  // a bag slot or a pet uid
  std::optional<std::uint32_t> picked_type;  // the type the picked slot held
  Mode mode = Mode::item;
  std::int64_t _version = -1;

 protected:
  void setup() override;
  void on_open() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;
  void _draw_pet(SDL_Surface* surface, Rect r, bool dim = false);

 private:
  // Drops every listing whose slot no longer holds its type; lowers quantities to the
  // stacks (never raises them).
  void _hold_to_bag();
  void _take_record();
  std::uint64_t _record_version() const;
  // Whether the shop this window sent an open for was opened by the server and has closed
  // since: its listings went with it.
  bool _closed_since_sent() const;
  bool focus_is(std::string_view field) const;
  void switch_mode(Mode m);
  SDL_Surface* pet_icon_ = nullptr;
};

}  // namespace ks2::client::ui::panels
