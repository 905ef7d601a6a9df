/*
 * Shows another player's stall and buys from it, with the session's stall record as the only
 * source of listings. open_for clears the old record and asks for the new one, and update notices
 * each change of the record's counter and drops a pick that no longer holds. draw_content
 * remembers the rows it drew, so that a press means the row the player saw, and _pick_drawn then
 * checks that row against the live record. Confirm resolves the pick once more before it sends
 * anything.
 */
#include "client/ui/panels/shop/stall.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/panels/shop/vendor.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

namespace ns = net::session;

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.shop");
  return l;
}

}  // namespace

void StallWindow::setup() {
  BuyWindow::setup();
  seller_id = 0;
  mode = Mode::item;
  chosen.reset();
  pet_icon_ = sheet_frame(*traits().sheet, PET_ICON_FRAME);
  _version = -1;
}

void StallWindow::on_open() {
  BuyWindow::on_open();
  chosen.reset();
}

void StallWindow::open_for(std::int64_t seller, std::string_view) {
  seller_id = seller;
  // With no drawn rows, row_at falls back to the live ones, so a press cannot land on a row of the
  // stall shown before.
  _drawn.clear();
  chosen.reset();
  selected.reset();
  picked.reset();
  qty = "1";
  focus = false;
  mode = Mode::item;
  auto* s = reach::real_session(app);
  // The counter is noted before the browse request, so an answer that moves it is seen by update
  // as a change.
  _version = static_cast<std::int64_t>(s ? s->vendor_stall_version : 0);
  if (s == nullptr) return;
  // The old record goes at once, so the grid stays empty until an answer arrives instead of
  // showing outdated listings.
  s->vendor_stall.reset();
  if (!s->vendor_browse(seller)) log()->info("the shop of player {} was not asked for", seller);
}

const ns::VendorStall* StallWindow::stall() const {
  const net::Session* s = reach::real_session(app);
  // A record of a different seller counts as none, so its listings are neither shown nor bought
  // under this seller's id.
  if (s == nullptr || !s->vendor_stall || std::int64_t{s->vendor_stall->seller} != seller_id) return nullptr;
  return &*s->vendor_stall;
}

std::vector<StallWindow::Row> StallWindow::_rows() const {
  std::vector<Row> out;
  const ns::VendorStall* st = stall();
  if (st == nullptr) return out;
  if (mode == Mode::pet) {
    // The pet pointer leads into the session's record and is good only until that record is
    // replaced. Rows kept beyond the current call must have it cleared, as row_at and draw_content
    // do.
    for (const auto& [pet, p] : st->pets) out.push_back({Mode::pet, pet.uid, 0, 1, p, &pet});
  } else {
    for (const auto& [slot, type, q, p] : st->items) out.push_back({Mode::item, slot, type, q, p, nullptr});
  }
  return out;
}

std::vector<Listing> StallWindow::stock() const {
  std::vector<Listing> out;
  const ns::VendorStall* st = stall();
  if (st == nullptr) return out;
  // This lists items whichever tab is shown, since a Listing has no way to name a pet. Code that
  // needs the current tab uses _rows.
  for (const auto& [slot, type, q, p] : st->items) out.push_back({slot, type, p});
  return out;
}

std::int64_t StallWindow::_quantity() const {
  return std::max<std::int64_t>(1, qty.empty() ? 1 : digits_value(qty));
}

std::optional<StallWindow::Row> StallWindow::current() const {
  if (!chosen || chosen->kind != mode) return std::nullopt;
  for (const Row& r : _rows()) {
    // The row returned is the live one, with today's quantity, which same_listing leaves out. A
    // pick of 10 at 500 gold survives a push that leaves 4 at 500, but not one that reprices it to
    // 600.
    if (r.key == chosen->key) return r.same_listing(*chosen) ? std::optional(r) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<StallWindow::Row> StallWindow::row_at(int i) const {
  // _drawn is also empty when the last frame had no listings, and the live rows are used then too.
  const auto rows = _drawn.empty() ? _rows() : _drawn;
  if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) return std::nullopt;
  Row r = rows[static_cast<std::size_t>(i)];
  r.pet = nullptr;  // the record may be replaced while the pick is held
  return r;
}

void StallWindow::_pick_drawn(int i) {
  const auto row = row_at(i);
  if (!row) return;
  const auto rows = _rows();
  // A push may arrive between the frame and the press. If the first row was sold, index 1 now
  // names another listing, so the drawn row is looked up by its content and a row that is gone
  // picks nothing.
  if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.same_listing(*row); })) {
    log()->info("the listing picked in the shop of player {} changed before the pick: nothing picked",
                seller_id);
    return;
  }
  const bool again = chosen && chosen->same_listing(*row);
  // Pressing the listing already picked adds one, so "1" becomes "2" and then "3", up to
  // max_qty(). A different item starts again at 1, and a pet leaves the text alone because its
  // count is fixed.
  if (row->kind == Mode::item) qty = again ? std::to_string(std::min(max_qty(), _quantity() + 1)) : "1";
  chosen = row;
  play_effect(app, "Button02");
}

std::int64_t StallWindow::sent_quantity(const Row& row) const {
  if (row.kind == Mode::pet) return 1;
  // With 7 typed and 4 listed this gives 4. The floor of 1 keeps a listing that reports 0 from
  // producing an empty request.
  return std::min(_quantity(), std::max<std::int64_t>(1, row.qty));
}

void StallWindow::_confirm() {
  const auto row = current();
  if (!row) {
    if (chosen) log()->info("the picked listing changed or went before Confirm: nothing bought");
    return;
  }
  auto* s = reach::real_session(app);
  const std::int64_t kind = row->kind == Mode::pet ? ns::VENDOR_KIND_PET : ns::VENDOR_KIND_ITEM;
  // The press sounds whether or not the purchase went out: the server's answer, or the
  // session's own line for a request it could not send, says how it went.
  if (s != nullptr) {
    s->vendor_buy(seller_id, kind, row->key, sent_quantity(*row));
  } else {
    log()->warn("Confirm in a stall with no session: nothing bought");
  }
  play_effect(app, "Button01");
}

void StallWindow::update(double) {
  const net::Session* s = reach::real_session(app);
  const auto version = static_cast<std::int64_t>(s ? s->vendor_stall_version : 0);
  if (version == _version) return;
  _version = version;
  const ns::VendorStall* st = stall();
  // A record with an empty name means the stall has closed. Returning here closes the window
  // without also telling the player that the pick changed.
  if (st != nullptr && st->name.empty()) {
    want_close = true;
    return;
  }
  // The pick is erased, not just ignored, so it cannot come back to life if a later push lists the
  // same item at the old price.
  if (chosen && !current()) {
    log()->info("the listing picked in the shop of player {} was sold or changed: nothing picked", seller_id);
    if (Toast* toast = notice_box(*this)) toast->show(PICK_GONE_LINE);
    chosen.reset();
    selected.reset();
    picked.reset();
  }
}

void StallWindow::pick(int i, const Listing&) {
  // The listing handed over is ignored: the cell index is resolved against the drawn rows, which
  // also carry the kind and key that the purchase needs.
  _pick_drawn(i);
}

bool StallWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT) {
    for (const auto& [m, box] : {std::pair{Mode::item, TAB_ITEM}, std::pair{Mode::pet, TAB_PET}}) {
      if (!bag::low(box).contains(pos)) continue;
      if (m != mode) {
        mode = m;
        // The drawn rows belong to the tab being left. If they stayed, a press before the next
        // frame would pick an item while the pet tab is showing.
        _drawn.clear();
        chosen.reset();
        qty = "1";
        tooltip = nullptr;
        play_effect(app, "Button02");
      }
      return true;
    }
  }
  if (mode == Mode::item) {
    // A press on the grid picks the row drawn there, however many rows the stall lists now.
    if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && !action_at(pos)) {
      if (const auto cell = bag::grid_at(pos)) {
        _pick_drawn(*cell);
        focus = false;
        return true;
      }
    }
    const bool taken = BuyWindow::content_event(event, pos);
    if (event.type == EventType::MOUSEMOTION && hot) {
      if (const auto row = row_at(*hot)) {
        // An item row's key is the seller's bag slot, and the record files its gems, holy and
        // stone details under that same slot.
        const auto slot = static_cast<std::uint32_t>(row->key);
        tooltip::ItemTip tip;
        tip.item_type = row->type;
        tip.price = row->price;
        if (const ns::VendorStall* st = stall()) {
          if (const auto g = st->pieces.gems.find(slot); g != st->pieces.gems.end())
            tip.seated = {g->second.begin(), g->second.end()};
          if (const auto h = st->pieces.holy.find(slot); h != st->pieces.holy.end()) tip.holy = h->second;
          if (const auto t = st->pieces.stones.find(slot); t != st->pieces.stones.end())
            tip.stone = stone_record(t->second);
        }
        tooltip = item_hover(item_cards(app), std::move(tip));
      }
    }
    return taken;
  }
  // The pet tab handles the rest itself and has no quantity box to press. These rows are fresh, so
  // their pet pointers are set and may be read for the card.
  const auto rows = _rows();
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    if (hot && static_cast<std::size_t>(*hot) < rows.size()) {
      tooltip = pet_card(app, *rows[static_cast<std::size_t>(*hot)].pet, item_cards(app));
    } else {
      tooltip = nullptr;
    }
    return false;
  }
  if (action_click(event, pos) == "confirm") {
    _confirm();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  if (action_at(pos)) return true;
  const auto cell = bag::grid_at(pos);
  if (!cell) return false;
  _pick_drawn(*cell);
  return true;
}

void StallWindow::draw_content(SDL_Surface* surface) {
  const Rect tab = bag::low(mode == Mode::item ? TAB_ITEM : TAB_PET);
  select_box(surface, rect_at(tab.x, tab.y, tab.w, tab.h));
  const auto rows = _rows();
  _drawn = rows;
  for (Row& r : _drawn) r.pet = nullptr;
  const auto now = current();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows && static_cast<std::size_t>(i) < rows.size(); ++i) {
    const Row& row = rows[static_cast<std::size_t>(i)];
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    if (row.kind == Mode::pet) {
      draw_centred(pet_icon_, surface, r);
    } else {
      // The clamp comes before the narrowing to 32 bits: a quantity of -1 draws as 0, not as
      // 4294967295.
      _draw_slot(surface, r, row.type,
                 static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.qty, 0, UINT32_MAX)));
    }
    // The key alone is enough here, because current() answers only for the tab being shown.
    if (now && now->key == row.key) {
      select_box(surface, r);
    } else if (hot == i) {
      _brighten(surface, r, CELL_GLOW);
    }
  }
  if (now) {
    value(surface, bag::low(PRICE), _fmt(now->price));
    // Total uses the count that would be sent: 12 typed against 5 listed at 500 shows 2,500.
    value(surface, bag::low(TOTAL), _fmt(total_of(now->price, sent_quantity(*now))));
  }
  field(surface, QTY, mode == Mode::pet ? std::string_view("1") : std::string_view(qty),
        typing(*this) && mode == Mode::item);
  draw_purse(*this, surface, GOLD);
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
