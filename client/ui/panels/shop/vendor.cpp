/*
 * Runs the player's own stall, which is either being staged or open. While it is staged, listed,
 * qtys and listed_pets are edited here from the bag and the pet table, and open_shop sends them as
 * one request. While it is open, the session's record replaces them and nothing can be edited.
 * update moves between the two by watching the record's counter. _sent_version holds the counter's
 * value from when the open went out, which is how a refused open is told from a shop that opened
 * and has since closed.
 */
#include "client/ui/panels/shop/vendor.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

namespace ns = net::session;
using rules::pets::Pet;

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.shop");
  return l;
}

// mine() returns a reference, so without a session it needs a record that outlives the call. This
// static one serves as the empty shop.
const ns::VendorMine& closed_shop() {
  static const ns::VendorMine none;
  return none;
}

bool left_press(const Event& e) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == SDL_BUTTON_LEFT;
}
bool right_press(const Event& e) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == SDL_BUTTON_RIGHT;
}

}  // namespace

// Reads typed digits without ever overflowing. Empty text, or text that does not start with a
// digit, gives 0. A number too large for 64 bits gives the signed maximum, and so does
// 9300000000000000000, which fits the unsigned parse but not the signed result.
std::int64_t digits_value(std::string_view text) {
  if (text.empty()) return 0;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
  if (ec != std::errc{}) return 0;
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(v);
}

std::string clamp_price_text(std::string text) {
  // Empty text stays empty and is not turned into "0", so the field can be cleared. A price within
  // the limit comes back just as typed.
  if (!text.empty() && digits_value(text) > std::int64_t{ns::VENDOR_MAX_PRICE})
    return std::to_string(ns::VENDOR_MAX_PRICE);
  return text;
}

void draw_sale_tag(SDL_Surface* surface, Rect r) {
  constexpr std::string_view word = "sale";
  // The 4 is two pixels of margin on each side: a word 20 wide gives a tag 24 wide, flush with the
  // cell's top right corner, with the text starting 2 in.
  const int w = text::text_width(word, text::SIZE_SMALL) + 4;
  const Rect tag{r.right() - w, r.y, w, 12};
  Window::select_fill(surface, tag, {0, 0, 0});
  text::blit(surface, tag.x + 2, tag.y, word, text::WHITE, text::SIZE_SMALL);
}

// ---- the model ----

void VendorWindow::setup() {
  BuyWindow::setup();
  listed.clear();
  qtys.clear();
  listed_pets.clear();
  shop_name.clear();
  opened_name.clear();
  _sent_version.reset();
  price.clear();
  qty.clear();
  selected_key.reset();
  picked_type.reset();
  mode = Mode::item;
  focus = std::monostate{};
  pet_icon_ = sheet_frame(*traits().sheet, PET_ICON_FRAME);
  // The counter starts from 0, so -1 differs from it and the first update reads the record if the
  // shop is open.
  _version = -1;
}

const ns::VendorMine& VendorWindow::mine() const {
  const net::Session* s = reach::real_session(app);
  return s == nullptr ? closed_shop() : s->vendor_mine;
}

std::vector<Pet> VendorWindow::pets() const {
  const net::Session* s = reach::real_session(app);
  // This is a copy, so callers hold it in a local variable for as long as they use a pet found in
  // it.
  return s ? s->pets : std::vector<Pet>{};
}

bool VendorWindow::_sellable_pet(const Pet& pet) {
  // Applied when a pet is picked and when it is drawn, so the pets shown dimmed are the ones a
  // left press refuses.
  return !pet.active() && !pet.following() && !pet.locked();
}

const VendorWindow::Listed* VendorWindow::listing(std::int64_t slot) const {
  const auto it = std::ranges::find(listed, slot, &Listed::slot);
  // The pointer leads into the listed vector and must not be kept across a change to it.
  return it == listed.end() ? nullptr : &*it;
}

std::optional<std::int64_t> VendorWindow::pet_price(std::int64_t uid) const {
  const auto it = std::ranges::find(listed_pets, uid, &std::pair<std::int64_t, std::int64_t>::first);
  return it == listed_pets.end() ? std::nullopt : std::optional(it->second);
}

std::set<std::int64_t> VendorWindow::listed_slots() const {
  // A shop that closed took its listings with it, even before the next frame drops them
  // (this window need not be on screen when it closes).
  if (_closed_since_sent()) return {};
  // A slot whose stack changed is not tagged, even before the next frame drops it.
  const bag::Bag& held = contents();
  std::set<std::int64_t> out;
  for (const Listed& l : listed) {
    const auto it = l.slot >= 0 ? held.find(static_cast<std::uint32_t>(l.slot)) : held.end();
    // An open shop is tagged as the server's record has it, whatever the bag says. A staged slot
    // is tagged only while it still holds the type it was priced for.
    if (is_open() || (it != held.end() && it->second.first == l.type)) out.insert(l.slot);
  }
  return out;
}

// Fills the fields from what is already staged for this key, so that picking a listed stack edits
// it. An unlisted stack starts with an empty price and its full count. The key is a bag slot on
// the item tab and a pet's uid on the pet tab.
void VendorWindow::_pick(std::int64_t key) {
  selected_key = key;
  picked_type.reset();
  std::int64_t p = 0;
  if (mode == Mode::pet) {
    p = pet_price(key).value_or(0);
// GCC 12 sees an overlap in libstdc++'s inlined copy of the literal into the string, which
// cannot happen (its bug 105329, gone in GCC 13).
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    qty = "1";
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
  } else {
    if (const Listed* l = listing(key)) p = l->price;
    const bag::Bag& held = contents();
    const auto it = key >= 0 ? held.find(static_cast<std::uint32_t>(key)) : held.end();
    if (const auto q = qtys.find(key); q != qtys.end()) {
      qty = std::to_string(q->second);
    } else {
      qty = it != held.end() ? std::to_string(it->second.second) : "1";
    }
    // The type is kept so that _confirm can tell whether the slot was refilled with something else
    // while the price was being typed.
    if (it != held.end()) picked_type = it->second.first;
  }
  // A price of 0 stands for not priced yet and shows as an empty field.
  price = p == 0 ? std::string() : std::to_string(p);
  // A string in focus names the field being typed into, and std::monostate means none. A fresh
  // pick goes straight to the price.
  focus = is_open() ? std::variant<std::monostate, bool, std::string>() : std::string(FOCUS_PRICE);
  play_effect(app, "Button02");
}

void VendorWindow::_confirm() {
  // What cannot be staged stages nothing, silently: the fields show what is missing.
  if (is_open() || !selected_key) return;
  // The limit is applied again here, whatever path the text took into the field. An empty price
  // reads as 0 and stages nothing.
  const std::int64_t p = std::min<std::int64_t>(digits_value(price), ns::VENDOR_MAX_PRICE);
  if (p <= 0) return;
  const std::int64_t key = *selected_key;
  if (mode == Mode::pet) {
    if (auto it = std::ranges::find(listed_pets, key, &std::pair<std::int64_t, std::int64_t>::first);
        it != listed_pets.end()) {
      it->second = p;
    } else {
      listed_pets.emplace_back(key, p);
    }
  } else {
    const bag::Bag& held = contents();
    const auto it = key >= 0 ? held.find(static_cast<std::uint32_t>(key)) : held.end();
    if (it == held.end()) return;
    // The stack the price was typed for must still be the one in the slot.
    if (picked_type && *picked_type != it->second.first) {
      log()->info("bag slot {} holds another item since it was picked: nothing listed", key);
      return;
    }
    auto at = std::ranges::find(listed, key, &Listed::slot);
    // The limit stops only a new listing; with the list full, a stack already on it can still be
    // repriced.
    if (at == listed.end() && listed.size() >= ns::VENDOR_MAX_ITEMS) return;
    const std::uint32_t type = it->second.first;
    if (at == listed.end()) {
      listed.push_back({key, p, type});
    } else {
      *at = {key, p, type};
    }
    const std::int64_t count = it->second.second;
    std::int64_t q = digits_value(qty);
    // An empty or zero count means the whole stack. For a stack of 20, "" gives 20, "35" gives 20
    // and "5" gives 5, and the field is rewritten with the result.
    if (q == 0) q = count;
    q = std::clamp<std::int64_t>(q, 1, std::max<std::int64_t>(1, count));
    qtys[key] = q;
    qty = std::to_string(q);
  }
  focus = std::monostate{};
  play_effect(app, "Button01");
}

void VendorWindow::_unlist(std::int64_t key) {
  if (mode == Mode::pet) {
    const auto it = std::ranges::find(listed_pets, key, &std::pair<std::int64_t, std::int64_t>::first);
    if (it == listed_pets.end()) return;
    listed_pets.erase(it);
  } else {
    const auto it = std::ranges::find(listed, key, &Listed::slot);
    if (it == listed.end()) return;
    listed.erase(it);
    // The count goes together with its listing; left behind, it would be offered as the typed
    // count at the next pick of that slot.
    qtys.erase(key);
  }
  // The fields are emptied only if they belong to the listing removed. The pick itself stays, so
  // the stack can be priced again.
  if (selected_key == key) {
    price.clear();
    qty.clear();
  }
  focus = std::monostate{};
  play_effect(app, "Button02");
}

// Trims the staging to what the bag holds now. A listing goes when its slot is empty or holds
// another type, and a count is lowered to the stack: 20 staged with 12 left becomes 12. It is not
// raised again if the stack grows.
void VendorWindow::_hold_to_bag() {
  const bag::Bag& held = contents();
  std::erase_if(listed, [&](const Listed& l) {
    const auto it = l.slot >= 0 ? held.find(static_cast<std::uint32_t>(l.slot)) : held.end();
    const bool gone = it == held.end() || it->second.first != l.type;
    if (gone) qtys.erase(l.slot);
    return gone;
  });
  for (auto& [slot, q] : qtys) {
    const auto it = held.find(static_cast<std::uint32_t>(slot));
    if (it != held.end()) q = std::min<std::int64_t>(q, it->second.second);
  }
}

// Replaces the whole staging with the server's record and drops the pick and its fields, since
// those were typed against the old lists. update calls it only while the shop is open.
void VendorWindow::_take_record() {
  const ns::VendorMine& rec = mine();
  const bag::Bag& held = contents();
  listed.clear();
  for (const auto& [slot, p] : rec.items) {
    const auto it = held.find(slot);
    // A listed slot that the bag does not show gets type 0, so the listing is kept even though its
    // item is unknown here.
    listed.push_back({slot, p, it == held.end() ? 0u : it->second.first});
  }
  qtys.clear();
  // Without counts in the record, qtys stays empty, and a pick then shows the full stack instead.
  if (rec.qtys) {
    for (const auto& [slot, q] : *rec.qtys) qtys[slot] = q;
  }
  listed_pets.clear();
  for (const auto& [uid, p] : rec.pets) listed_pets.emplace_back(uid, p);
  // An unnamed record leaves both names alone, so the last good name remains for the next prompt.
  if (!rec.name.empty()) shop_name = opened_name = rec.name;
  focus = std::monostate{};
  selected_key.reset();
  picked_type.reset();
  price.clear();
  qty.clear();
}

std::uint64_t VendorWindow::_record_version() const {
  const net::Session* s = reach::real_session(app);
  return s ? s->vendor_mine_version : 0;
}

bool VendorWindow::_closed_since_sent() const {
  // The server answers a refused open with no shop record: the counter moved since the open
  // was sent only when the shop opened, and the shop is not open now.
  return !is_open() && _sent_version && _record_version() > *_sent_version;
}

void VendorWindow::update(double) {
  const auto version = static_cast<std::int64_t>(_record_version());
  if (version != _version) {
    _version = version;
    if (is_open()) _take_record();
  }
  // Everything below is upkeep of the staging. It must not touch an open shop, whose lists mirror
  // the server's.
  if (is_open()) return;
  // The shop has closed (by its Vendor button, sold out, or moved off by the server): its
  // listings are dropped, not kept staged, so that no stack reads "sale" with no shop open.
  if (_closed_since_sent()) {
    listed.clear();
    qtys.clear();
    listed_pets.clear();
    // Forgetting the sent open makes this happen once. Otherwise _closed_since_sent would stay
    // true and wipe each newly staged listing on the next frame.
    _sent_version.reset();
  }
  _hold_to_bag();
}

void VendorWindow::on_open() {
  // Makes the next update read the record again, even if its counter has not moved since the
  // window was last shown.
  _version = -1;
  focus = std::monostate{};
  if (auto* s = reach::real_session(app)) {
    if (!s->request_inventory()) log()->debug("the bag was not asked for");
    if (!s->request_pets()) log()->debug("the pet table was not asked for");
  }
  // Make room for the Equipment window on its right.
  if (manager == nullptr) return;
  if (Window* eq = manager->get("inventory")) {
    // It moves only when its left edge lies left of this window's right edge. It goes to the
    // screen's right side, or, if too wide for that, directly beside this window: with this edge
    // at 600 on a 1024 screen, a width of 300 lands at 724 and a width of 500 at 600.
    if (eq->rect.x < rect.right()) eq->_move_to(std::max(rect.right(), SCREEN_W - eq->rect.w), eq->rect.y);
  }
}

void VendorWindow::open_refused() {
  // Acts only while an open is waiting for its answer; at any other time the call would throw away
  // a staging that was never sent.
  if (!_sent_version || is_open()) return;
  listed.clear();
  qtys.clear();
  listed_pets.clear();
  // The pick and its typed price and count go too: the fields read empty, as nothing is
  // staged.
  focus = std::monostate{};
  selected_key.reset();
  picked_type.reset();
  price.clear();
  qty.clear();
  shop_name = opened_name;
  _sent_version.reset();
}

// The Vendor button. An open shop is asked to close, and its listings stay until update sees that
// it has closed. Otherwise the name prompt is opened, and nothing is sent from here unless there
// is no prompt to show.
void VendorWindow::toggle_shop() {
  auto* s = reach::real_session(app);
  if (is_open()) {
    if (s != nullptr && s->vendor_close()) play_effect(app, "Button01");
    return;
  }
  // An open sent that the server never took (no shop record since: refused) leaves no name
  // behind: the prompt offers the name the shop last opened under, not the refused one.
  if (_sent_version && _record_version() == *_sent_version) {
    shop_name = opened_name;
    _sent_version.reset();
  }
  auto* prompt = manager ? dynamic_cast<ShopNameWindow*>(manager->get("shopname")) : nullptr;
  if (prompt == nullptr) {
    // With no name prompt at hand, the shop opens directly under the name already held.
    open_shop();
    return;
  }
  prompt->open_for(shop_name);
  manager->open("shopname");
}

void VendorWindow::open_shop() {
  // The bag may have changed since the last frame, so the staging is trimmed before the rows are
  // built. This also removes negative slots, which the cast below relies on.
  _hold_to_bag();
  const bag::Bag& held = contents();
  std::vector<ns::VendorListing> rows;
  for (const Listed& l : listed) {
    const auto it = held.find(static_cast<std::uint32_t>(l.slot));
    if (it == held.end()) continue;
    const auto q = qtys.find(l.slot);
    // A listing with no staged count is offered as its whole stack.
    rows.push_back({l.slot, l.price, q != qtys.end() ? q->second : std::int64_t{it->second.second}});
  }
  std::vector<ns::VendorPet> pet_rows;
  const auto have = pets();
  for (const auto& [uid, p] : listed_pets) {
    // Pets that have left the table are skipped in the request, but their staged prices stay in
    // listed_pets.
    if (std::ranges::find(have, static_cast<std::uint32_t>(uid), &Pet::uid) != have.end())
      pet_rows.push_back({uid, p});
  }
  focus = std::monostate{};
  auto* s = reach::real_session(app);
  // True means only that the request went out. The staging is kept until the server's record
  // replaces it or open_refused drops it.
  if (s != nullptr && s->vendor_open(shop_name, rows, pet_rows)) {
    // This is the value that later counter readings are compared with to tell whether the server
    // took the shop.
    _sent_version = s->vendor_mine_version;
    play_effect(app, "Button01");
  } else {
    log()->info("the shop '{}' was not opened: not connected", shop_name);
    if (Toast* box = notice_box(*this)) box->show(VENDOR_OFFLINE_LINE);
  }
}

// ---- input ----

bool VendorWindow::focus_is(std::string_view field) const {
  const auto* f = std::get_if<std::string>(&focus);
  return f != nullptr && *f == field;
}

bool VendorWindow::wants_keys() const {
  return std::holds_alternative<std::string>(focus) && !is_open();
}

// Turns a cell into the key the rest of the window works with: the uid of the pet at that index,
// or the bag slot for the cell on the current page. An empty cell gives nothing, so callers need
// not check again that something was there.
std::optional<std::int64_t> VendorWindow::_cell_key(std::optional<int> i) const {
  if (!i) return std::nullopt;
  if (mode == Mode::pet) {
    const auto have = pets();
    if (*i >= 0 && static_cast<std::size_t>(*i) < have.size()) return have[static_cast<std::size_t>(*i)].uid;
    return std::nullopt;
  }
  const auto slot = bag::slot_of(*i, page_state.page);
  if (!slot || !contents().contains(static_cast<std::uint32_t>(*slot))) return std::nullopt;
  return *slot;
}

bool VendorWindow::content_key(const Event& event) {
  if (is_open() || !std::holds_alternative<std::string>(focus)) return false;
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    _confirm();
    return true;
  }
  if (event.key == SDLK_TAB) {
    focus = std::string(focus_is(FOCUS_PRICE) ? FOCUS_QTY : FOCUS_PRICE);
    return true;
  }
  if (focus_is(FOCUS_PRICE)) {
    auto edited = bag::edit_digits(price, event.key, event.unicode, PRICE_DIGITS);
    if (!edited) return false;
    // The limit is applied at each keystroke, so the field cannot show a price above what may be
    // sent. The count below is limited only on Confirm.
    price = clamp_price_text(std::move(*edited));
    return true;
  }
  // Tab can move the focus to the count on the pet tab as well, but a pet's count is fixed, so
  // digits are not taken there.
  if (mode == Mode::pet) return false;
  auto edited = bag::edit_digits(qty, event.key, event.unicode, DIGITS);
  if (!edited) return false;
  qty = std::move(*edited);
  return true;
}

void VendorWindow::switch_mode(Mode m) {
  mode = m;
  page_state.count = pages();
  page_state.page = 0;
  // A key means a bag slot on one tab and a pet uid on the other. Kept across the switch, slot 5
  // would select the pet with uid 5.
  selected_key.reset();
  picked_type.reset();
  price.clear();
  qty.clear();
  focus = std::monostate{};
  hot.reset();
  page_state.hot.reset();
  tooltip = nullptr;
  play_effect(app, "Button02");
}

bool VendorWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    tooltip = nullptr;
    if (const auto key = _cell_key(hot)) {
      if (mode == Mode::pet) {
        for (const Pet& pet : pets()) {
          if (pet.uid == *key) {
            tooltip = pet_card(app, pet, item_cards(app));
            break;
          }
        }
      } else if (const auto it = contents().find(static_cast<std::uint32_t>(*key)); it != contents().end()) {
        const Listed* l = listing(*key);
        tooltip = item_hover(item_cards(app), tip_for(static_cast<std::uint32_t>(*key), it->second.first,
                                                      l ? std::optional(l->price) : std::nullopt));
      }
    }
    return false;
  }
  if (const auto fired = action_click(event, pos)) {
    if (*fired == "confirm") _confirm();
    if (*fired == "vendor") toggle_shop();
    return true;
  }
  const bool left = left_press(event), right = right_press(event);
  if (!left && !right) return false;
  if (left && action_at(pos)) return true;
  if (left) {
    for (const auto& [m, box] : {std::pair{Mode::item, TAB_ITEM}, std::pair{Mode::pet, TAB_PET}}) {
      if (!bag::low(box).contains(pos)) continue;
      if (m != mode) switch_mode(m);
      return true;
    }
  }
  if (const auto cell = bag::grid_at(pos)) {
    const auto key = _cell_key(cell);
    // Empty cells and an open shop take the press without changing anything, because an open
    // shop's listings are the server's.
    if (!key || is_open()) return true;
    // Unlisting comes before the _sellable_pet test, so a pet that was staged and has since become
    // active can still be taken off the list.
    if (right) {
      _unlist(*key);
      return true;
    }
    if (mode == Mode::pet) {
      const auto have = pets();
      const auto it = std::ranges::find(have, static_cast<std::uint32_t>(*key), &Pet::uid);
      if (it == have.end() || !_sellable_pet(*it)) return true;
    }
    _pick(*key);
    return true;
  }
  if (right) return false;
  if (bag::low(PRICE).contains(pos)) {
    // Typing needs a pick to belong to; without one, or with the shop open, the press only clears
    // the focus.
    if (!is_open() && selected_key) {
      focus = std::string(FOCUS_PRICE);
    } else {
      focus = std::monostate{};
    }
    return true;
  }
  if (bag::low(QTY).contains(pos)) {
    if (!is_open() && selected_key && mode == Mode::item) {
      focus = std::string(FOCUS_QTY);
    } else {
      focus = std::monostate{};
    }
    return true;
  }
  focus = std::monostate{};
  return false;
}

// ---- drawing ----

void VendorWindow::_draw_pet(SDL_Surface* surface, Rect r, bool dim) {
  draw_centred(pet_icon_, surface, r, dim);
}

void VendorWindow::draw_content(SDL_Surface* surface) {
  const Rect tab = bag::low(mode == Mode::item ? TAB_ITEM : TAB_PET);
  select_box(surface, rect_at(tab.x, tab.y, tab.w, tab.h));
  const int cells = bag::LAYOUT.cols * bag::LAYOUT.rows;
  if (mode == Mode::pet) {
    const auto have = pets();
    for (int i = 0; i < cells && static_cast<std::size_t>(i) < have.size(); ++i) {
      const Pet& pet = have[static_cast<std::size_t>(i)];
      const Rect local = bag::slot_rect(i);
      const Rect r = rect_at(local.x, local.y, local.w, local.h);
      _draw_pet(surface, r, !_sellable_pet(pet));
      if (pet_price(pet.uid)) draw_sale_tag(surface, r);
      if (selected_key == std::int64_t{pet.uid}) {
        select_box(surface, r);
      } else if (hot == i) {
        _brighten(surface, r, CELL_GLOW);
      }
    }
  } else {
    const bag::Bag& held = contents();
    // Worked out once per frame, since it checks each listing against the bag.
    const std::set<std::int64_t> tagged = listed_slots();
    for (int i = 0; i < cells; ++i) {
      const auto slot = *bag::slot_of(i, page_state.page);
      const auto it = held.find(static_cast<std::uint32_t>(slot));
      if (it == held.end()) continue;
      const Rect local = bag::slot_rect(i);
      const Rect r = rect_at(local.x, local.y, local.w, local.h);
      _draw_slot(surface, r, it->second.first, it->second.second);
      if (tagged.contains(slot)) draw_sale_tag(surface, r);
      if (selected_key == slot) {
        select_box(surface, r);
      } else if (hot == i) {
        _brighten(surface, r, CELL_GLOW);
      }
    }
  }
  const std::int64_t p = digits_value(price);
  // While it is being typed into, the field shows the raw digits, so that editing works on what is
  // seen. Otherwise the price is formatted, and 0 shows as empty.
  const std::string price_shown = focus_is(FOCUS_PRICE) ? price : (p == 0 ? std::string() : _fmt(p));
  field(surface, PRICE, price_shown, focus_is(FOCUS_PRICE), gold_colour(p));
  const std::string qty_shown = mode == Mode::pet && selected_key ? std::string("1") : qty;
  field(surface, QTY, qty_shown, focus_is(FOCUS_QTY));
  const std::int64_t q = mode == Mode::pet ? 1 : digits_value(qty);
  // Total stays blank until both figures are above 0. It follows the typed count: 35 at 200 shows
  // 7,000, and once Confirm has cut the count to a stack of 20 it shows 4,000.
  if (p != 0 && q != 0) {
    const std::int64_t total = total_of(p, q);
    value(surface, bag::low(TOTAL), _fmt(total), gold_colour(total));
  }
  draw_purse(*this, surface, GOLD);
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
