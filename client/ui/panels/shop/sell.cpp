/*
 * Lets the player sell or dispose of one bag stack at a time. open_sale sets the mode and picks
 * the panel picture for it, and a press on the grid stores the slot together with the item type
 * seen there. The bag belongs to the session and can change at any moment, so drawing and Confirm
 * both go back to it through current_pick and drop or refuse a pick whose type no longer matches.
 * The typed count is kept as text and limited to the stack only when it is read.
 */
#include "client/ui/panels/shop/sell.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "core/log.h"
#include "rules/items/quest.h"
#include "rules/items/shops.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.shop");
  return l;
}

}  // namespace

void SellWindow::setup() {
  BagPanel::setup();
  npc_name.clear();
  dispose = false;
  selected.reset();
  picked_type.reset();
  hot.reset();
  qty = "1";
  focus = false;
  setup_actions();
}

void SellWindow::on_open() {
  selected.reset();
  picked_type.reset();
  focus = false;
  // A request that throws is only logged, so the window still opens and shows the bag the session
  // already holds.
  if (auto* s = reach::real_session(app)) {
    try {
      s->request_inventory();
    } catch (const std::exception& e) {
      log()->warn("the bag was not asked for: {}", e.what());
    }
  }
}

void SellWindow::on_close() {
  tooltip = nullptr;
}

void SellWindow::open_sale(std::string npc, bool disposing) {
  npc_name = std::move(npc);
  dispose = disposing;
  // Both pictures are made once, on the first sale opened with a panel loaded. plain_ is true only
  // around _load(), when label_frame() answers nothing instead of frame 28. The dispose picture
  // thus has no title frame, and _draw_dispose_title writes the word instead.
  if (!made_ && surf != nullptr) {
    made_ = true;
    sell_surf_ = gfx::copy_surface(surf);
    plain_ = true;
    SDL_Surface* plain = _load();
    plain_ = false;
    if (plain != nullptr) plain_surf_ = gfx::copy_surface(plain);
  }
  // surf only borrows the picture, which sell_surf_ and plain_surf_ own for the window's life.
  // Disposing without a plain picture falls back to the sell one.
  if (dispose && plain_surf_) {
    surf = plain_surf_.get();
  } else if (sell_surf_) {
    surf = sell_surf_.get();
  }
  selected.reset();
  picked_type.reset();
  qty = "1";
  focus = false;
}

std::int64_t SellWindow::_held() const {
  if (!selected) return 0;
  const auto& bag = contents();
  const auto it = bag.find(*selected);
  return it == bag.end() ? 0 : it->second.second;
}

std::int64_t SellWindow::_quantity() const {
  // The inner max keeps the upper limit at 1 or more when nothing is held. With 12 held, "40"
  // gives 12, an empty field gives 1, and with 0 held any text gives 1.
  return std::max<std::int64_t>(1, typed_quantity(qty, std::max<std::int64_t>(1, _held())));
}

std::optional<std::int64_t> SellWindow::_price() const {
  if (!selected) return std::nullopt;
  const auto& bag = contents();
  const auto it = bag.find(*selected);
  if (it == bag.end()) return std::nullopt;
  // This comes after the bag lookup, so an emptied slot shows no price at all, while a disposable
  // stack shows 0.
  if (dispose) return 0;
  return rules::items::sell_price(it->second.first);
}

bool SellWindow::_pickable(std::uint32_t slot) const {
  const auto& bag = contents();
  const auto it = bag.find(slot);
  if (it == bag.end()) return false;
  return !dispose || rules::items::is_quest_item(it->second.first);
}

std::optional<std::uint32_t> SellWindow::current_pick() const {
  if (!selected || !picked_type) return std::nullopt;
  const auto& bag = contents();
  const auto it = bag.find(*selected);
  // Only the type is compared, not the count: a picked stack that shrinks from 10 to 3 stays
  // picked, and _quantity then limits the request to 3.
  if (it == bag.end() || it->second.first != *picked_type) return std::nullopt;
  return *selected;
}

void SellWindow::_confirm() {
  const auto slot = current_pick();
  if (!slot) {
    if (selected) log()->info("the picked stack changed before Confirm: nothing sent");
    return;
  }
  auto* s = reach::real_session(app);
  if (s == nullptr) return;
  const bool sent = dispose ? s->dispose(*slot, _quantity(), false) : s->sell(*slot, _quantity());
  if (sent) play_effect(app, "Button01");
}

bool SellWindow::wants_keys() const {
  return typing(*this);
}

bool SellWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    const auto slot = bag::slot_of(hot, page_state.page);
    const auto& bag = contents();
    const auto it = slot ? bag.find(static_cast<std::uint32_t>(*slot)) : bag.end();
    if (it != bag.end()) {
      const std::int64_t price = dispose ? 0 : rules::items::sell_price(it->second.first);
      tooltip = item_hover(item_cards(app), tip_for(it->first, it->second.first, price));
    } else {
      tooltip = nullptr;
    }
    return false;
  }
  if (const auto fired = action_click(event, pos); fired == "confirm") {
    _confirm();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  // A press on a button that fired nothing stops here, so it cannot reach the grid or the quantity
  // box.
  if (action_at(pos)) return true;
  if (const auto cell = bag::grid_at(pos)) {
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
    // A press on an empty or unpickable cell leaves the earlier pick and count as they were, but
    // still takes the event and ends typing.
    if (_pickable(slot)) {
      selected = slot;
      picked_type = contents().at(slot).first;
      qty = "1";
      play_effect(app, "Button02");
    }
    focus = false;
    return true;
  }
  if (bag::low(BuyWindow::QTY).contains(pos)) {
    focus = true;
    return true;
  }
  focus = false;
  return false;
}

bool SellWindow::content_key(const Event& event) {
  // The text is not cut to the stack here: with 12 held, "50" stays in the field while Total and
  // the request use 12.
  auto edited = bag::edit_digits(qty, event.key, event.unicode, DIGITS);
  if (!edited) return false;
  qty = std::move(*edited);
  return true;
}

void SellWindow::_draw_dispose_title(SDL_Surface* surface) {
  label(surface, 34, label_pos().y, "Dispose", text::GOLD, text::SIZE_BODY);
}

void SellWindow::draw_content(SDL_Surface* surface) {
  // The stale pick has to go before the price is drawn. _price looks only at the slot, so it would
  // otherwise show the price of whatever item has since moved in.
  if (selected && !current_pick()) {
    selected.reset();
    picked_type.reset();
  }
  if (dispose) _draw_dispose_title(surface);
  const auto& bag = contents();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(i, page_state.page));
    const auto it = bag.find(slot);
    const bool has = it != bag.end();
    if (has) {
      _draw_slot(surface, r, it->second.first, it->second.second);
      if (!_pickable(slot)) {
        gfx::Surface shade = gfx::make_surface({r.w, r.h}, true);
        gfx::fill(shade.get(), {DIM.r, DIM.g, DIM.b, 150});
        gfx::blit_blend(shade.get(), surface, r.x, r.y);
      }
    }
    if (selected == slot) {
      select_box(surface, r);
    } else if (hot == i && has) {
      _brighten(surface, r, BuyWindow::CELL_GLOW);
    }
  }
  if (const auto price = _price()) {
    value(surface, bag::low(BuyWindow::PRICE), _fmt(*price));
    value(surface, bag::low(BuyWindow::TOTAL), _fmt(total_of(*price, _quantity())));
  }
  field(surface, BuyWindow::QTY, qty, wants_keys());
  draw_purse(*this, surface, BuyWindow::GOLD);
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
