/*
 * Sells from a shop's stock: asks the session for the listings, shows them in the bag grid and
 * sends the picked slot with a quantity. The stock is read from the session anew at each use, so a
 * pick is held as an index plus a copy of the listing, and current_pick passes it on only while
 * both still agree. The quantity stays text, edited by clicks and keys, and _quantity turns it
 * into a number within range for the total and the purchase alike.
 */
#include "client/ui/panels/shop/buy.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "core/log.h"
#include "rules/items/shops.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.shop");
  return l;
}

}  // namespace

std::int64_t total_of(std::int64_t price, std::int64_t qty) {
  if (price <= 0 || qty <= 0) return 0;
  // Divides instead of multiplying first, since signed overflow is undefined. Both values are
  // positive here. A price of 5e18 times 2 exceeds the limit and gives the largest int64 instead.
  if (price > std::numeric_limits<std::int64_t>::max() / qty) return std::numeric_limits<std::int64_t>::max();
  return price * qty;
}

std::int64_t typed_quantity(std::string_view qty, std::int64_t max_qty) {
  // Stays 1 for an empty field or text that does not start with a digit. With a maximum of 300,
  // "0" gives 1, "500" gives 300, and a figure too long for 64 bits also gives 300.
  std::int64_t n = 1;
  if (!qty.empty()) {
    // Ten digits and more still read before the clamp (the field may be longer than 3).
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(qty.data(), qty.data() + qty.size(), v);
    if (ec == std::errc::result_out_of_range) {
      n = max_qty;
    } else if (ec == std::errc{}) {
      n = v > static_cast<std::uint64_t>(max_qty) ? max_qty : static_cast<std::int64_t>(v);
    }
  }
  // The inner max keeps the upper bound at 1 or more; std::clamp is undefined when its bounds are
  // reversed.
  return std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(1, max_qty));
}

// Below one bundle the count jumps to exactly one bundle, from there it adds one. With bundles of
// 100 and a maximum of 300, "1" becomes 100, then 200, then 300, and stays there.
std::string bundle_step(std::string_view qty, std::int64_t max_qty, std::int64_t bundle) {
  const std::int64_t have = qty.empty() ? 0 : typed_quantity(qty, max_qty);
  return std::to_string(std::min(max_qty, have < bundle ? bundle : have + bundle));
}

void BuyWindow::setup() {
  BagPanel::setup();
  shop_id = 0;
  npc_name.clear();
  selected.reset();
  picked.reset();
  hot.reset();
  qty = "1";
  focus = false;
  setup_actions();
}

void BuyWindow::on_open() {
  selected.reset();
  picked.reset();
  focus = false;
}

// content_event clears the tip only on pointer motion, so closing drops it explicitly.
void BuyWindow::on_close() {
  tooltip = nullptr;
}

void BuyWindow::open_for(const NpcService& service) {
  open_shop(service.shop, service.npc_name);
}

// The old pick is cleared before the request because its index refers to the previous stock.
// Nothing waits for the answer: until the session's stock changes, the grid shows what it already
// holds.
void BuyWindow::open_shop(std::int64_t shop, std::string npc) {
  shop_id = shop;
  npc_name = std::move(npc);
  selected.reset();
  picked.reset();
  qty = "1";
  focus = false;
  if (auto* s = reach::real_session(app)) {
    if (!s->request_shop(shop)) log()->info("the stock of shop {} was not asked for", shop);
  }
}

// Keeps the session's order, so position i is grid cell i. The slot inside the listing is what a
// purchase sends, not the cell number.
std::vector<Listing> BuyWindow::stock() const {
  std::vector<Listing> out;
  const net::Session* s = reach::real_session(app);
  if (s == nullptr) return out;
  out.reserve(s->shop_stock.size());
  for (const auto& row : s->shop_stock) out.push_back({row.slot, row.type, row.price});
  return out;
}

// An unknown shop and rules that fail to read both count as an ordinary gold shop. The exception
// is caught here because drawing and tooltips call this too.
bool BuyWindow::service_priced() const {
  try {
    const auto shop = rules::items::shop(shop_id);
    return shop && shop->war;
  } catch (const std::exception& e) {
    log()->debug("the rules of shop {} cannot be read: {}", shop_id, e.what());
    return false;
  }
}

std::int64_t BuyWindow::_service_balance() const {
  const net::Session* s = reach::real_session(app);
  if (s == nullptr || !s->guild || !s->guild->service) return 0;
  // Capped before the cast, so a huge unsigned balance cannot turn negative.
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(*s->guild->service, std::numeric_limits<std::int64_t>::max()));
}

std::int64_t BuyWindow::_quantity() const {
  return typed_quantity(qty, max_qty());
}

// focus can hold other types than bool; those read as not typing.
bool typing(const Window& w) {
  const bool* f = std::get_if<bool>(&w.focus);
  return f != nullptr && *f;
}

void draw_purse(Window& w, SDL_Surface* surface, Rect gold_box) {
  const net::Session* s = reach::real_session(w.app);
  const std::int64_t gold = s ? static_cast<std::int64_t>(std::min<std::uint64_t>(s->gold, INT64_MAX)) : 0;
  w.value(surface, bag::low(gold_box), _fmt(gold), gold_colour(gold));
}

void play_effect(App& app, std::string_view effect) {
  if (reach::audio(app)) reach::audio(app)->play_effect(effect);
}

bool BuyWindow::wants_keys() const {
  return typing(*this);
}

std::optional<Listing> BuyWindow::current_pick() const {
  if (!selected || !picked) return std::nullopt;
  const auto listed = stock();
  if (*selected < 0 || static_cast<std::size_t>(*selected) >= listed.size()) return std::nullopt;
  const Listing& now = listed[static_cast<std::size_t>(*selected)];
  // A listing that changed in its cell since the click is not the one the player chose. Returning
  // nothing blanks the price and total and makes _confirm send no purchase.
  if (!(now == *picked)) return std::nullopt;
  return now;
}

bool BuyWindow::_send_buy(const Listing& pick, std::int64_t count) {
  auto* s = reach::real_session(app);
  return s != nullptr && s->buy(pick.slot, count);
}

void BuyWindow::_confirm() {
  const auto pick = current_pick();
  if (!pick) {
    if (selected) log()->info("the picked listing changed before Confirm: nothing bought");
    return;
  }
  // The sound follows only a purchase the session accepted for sending. The pick and quantity
  // stay, so another Confirm asks for the same again.
  if (_send_buy(*pick, _quantity())) play_effect(app, "Button01");
}

tooltip::ItemTip BuyWindow::listing_tip(const Listing& l) const {
  tooltip::ItemTip tip;
  tip.item_type = l.type;
  tip.price = l.price;
  if (service_priced()) tip.unit = "Service Rate";
  return tip;
}

void BuyWindow::pick(int i, const Listing& l) {
  if (qty_clicks()) {
    // Compared before selected and picked are overwritten below, or each click would look like a
    // repeat. A second click on the same listing turns 1 into 2; another cell, or a changed
    // listing in the same cell, starts again at 1.
    qty = selected == i && picked == l ? std::to_string(std::min(max_qty(), _quantity() + 1)) : "1";
  }
  selected = i;
  picked = l;
  play_effect(app, "Button02");
}

bool BuyWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    const auto listed = stock();
    if (hot && static_cast<std::size_t>(*hot) < listed.size()) {
      tooltip = item_hover(item_cards(app), listing_tip(listed[static_cast<std::size_t>(*hot)]));
    } else {
      tooltip = nullptr;
    }
    return false;
  }
  if (const auto fired = action_click(event, pos); fired == "confirm") {
    _confirm();
    return true;
  }
  const bool press = event.type == EventType::MOUSEBUTTONDOWN;
  if (press && event.button == SDL_BUTTON_RIGHT && qty_clicks() && bag::low(QTY).contains(pos)) {
    qty = bundle_step(qty, max_qty(), qty_bundle());
    focus = false;
    play_effect(app, "Button02");
    return true;
  }
  if (!press || event.button != SDL_BUTTON_LEFT) return false;
  if (action_at(pos)) return true;
  // A press on an empty cell is used up as well and ends typing, but leaves the earlier pick in
  // place.
  if (const auto cell = bag::grid_at(pos)) {
    const auto listed = stock();
    if (static_cast<std::size_t>(*cell) < listed.size()) pick(*cell, listed[static_cast<std::size_t>(*cell)]);
    focus = false;
    return true;
  }
  if (bag::low(QTY).contains(pos)) {
    focus = true;
    return true;
  }
  // A press elsewhere ends typing yet is reported as not used.
  focus = false;
  return false;
}

// The edited text is not clamped here, so the field may be empty or above the maximum until
// _quantity reads it.
bool BuyWindow::content_key(const Event& event) {
  auto edited = bag::edit_digits(qty, event.key, event.unicode, digits());
  if (!edited) return false;
  qty = std::move(*edited);
  return true;
}

void BuyWindow::draw_plate(SDL_Surface* surface, std::optional<Listing> pick) {
  if (pick) {
    value(surface, bag::low(PRICE), _fmt(pick->price));
    // Uses the clamped quantity, the same count _confirm sends: at price 10 and a maximum of 300,
    // a typed 999 shows 3,000.
    value(surface, bag::low(TOTAL), _fmt(total_of(pick->price, _quantity())));
  }
  field(surface, QTY, qty, wants_keys());
  if (service_priced()) {
    _draw_service_plate(surface);
  } else {
    draw_purse(*this, surface, GOLD);
  }
  draw_actions(surface);
}

void BuyWindow::_draw_service_plate(SDL_Surface* surface) {
  const int lx = rect.x + bag::LAYOUT.lower_x;
  const int ly = rect.y + bag::LAYOUT.lower_y;
  Colour fill = FILL_FALLBACK;
  const int fx = lx + FILL_AT.x;
  const int fy = ly + FILL_AT.y;
  // The fill colour is sampled from what is already drawn, so the patch over the label blends in.
  // The bounds test prevents a read outside the surface when the sample point lies off it; the
  // fallback colour then stands.
  if (surface != nullptr && fx >= 0 && fy >= 0 && fx < surface->w && fy < surface->h) {
    const gfx::Rgba p = gfx::pixel(surface, fx, fy);
    fill = {p.r, p.g, p.b};
  }
  select_fill(surface, {lx + GOLD_LABEL_AT.x, ly + GOLD_LABEL_AT.y, GOLD_LABEL_AT.w, GOLD_LABEL_AT.h}, fill);
  text::blit(surface, lx + GOLD_LABEL_AT.x + 2, ly + GOLD_LABEL_AT.y + 4, "Service", text::GOLD,
             text::SIZE_SMALL);
  const std::int64_t balance = _service_balance();
  value(surface, bag::low(GOLD), _fmt(balance), gold_colour(balance));
}

void BuyWindow::draw_content(SDL_Surface* surface) {
  const auto listed = stock();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const bool has = static_cast<std::size_t>(i) < listed.size();
    if (has) _draw_slot(surface, r, static_cast<std::uint32_t>(listed[static_cast<std::size_t>(i)].type), 1);
    // The selection box wins over the hover glow and is drawn even if the cell no longer has a
    // listing, while the glow needs one.
    if (selected == i) {
      select_box(surface, r);
    } else if (hot == i && has) {
      _brighten(surface, r, CELL_GLOW);
    }
  }
  draw_plate(surface, current_pick());
}

}  // namespace ks2::client::ui::panels
