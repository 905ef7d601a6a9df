/*
 * Turns mouse input over the Vault grid into requests on the bank visit and paints the stacks the
 * visit exposes. The page and a cell index from 0 to 35 give the slot number that lookups, drags
 * and drawing share. A press on a stack arms `_press`, enough motion promotes it to `_drag_slot`,
 * and `carrying()` then offers that slot; release, close or cancel clears both. Without a visit
 * the session's own bank is still drawn, but sorting, drops and the gold buttons do nothing.
 */
#include "client/ui/panels/vault/vault.h"

#include <algorithm>
#include <cstdlib>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/common.h"

namespace ks2::client::ui::panels {

namespace {

const net::Session* session_of(App& app) {
  return reach::real_session(app);
}

}  // namespace

void VaultWindow::setup() {
  page = 0;
  hot.reset();
  hot_button.reset();
  hot_sort = false;
  pressed.reset();
  icons_.clear();
  _press.reset();
  _drag_slot.reset();
  _sort_cache = shared_sort_art();
}

const net::session::Vault* VaultWindow::state() const {
  // The visit's answer stands even when it is null, so the grid stays empty until the first push
  // instead of showing the session's bank in its place.
  if (flow) return flow->vault_state();
  const net::Session* s = session_of(app);
  return s && s->bank ? &*s->bank : nullptr;
}

Rect VaultWindow::_slot_rect(int i) {
  // Cell 8 is column 2, row 1: x = 22 + 40 * 2 = 102 and y = 76 + 40 * 1 = 116.
  return {GRID_ORIGIN.x + GRID_PITCH.x * (i % COLS), GRID_ORIGIN.y + GRID_PITCH.y * (i / COLS), SLOT.x,
          SLOT.y};
}

std::optional<int> VaultWindow::_grid_at(Point pos) {
  // Cells are 36 pixels wide on a pitch of 40, so a point in the gap between two cells hits
  // neither.
  for (int i = 0; i < COLS * ROWS; ++i) {
    if (_slot_rect(i).contains(pos)) return i;
  }
  return std::nullopt;
}

std::optional<int> VaultWindow::_slot(std::optional<int> cell) const {
  if (!cell) return std::nullopt;
  // Cell 8 on the second tab (page 1) is slot 36 + 8 = 44.
  return page * COLS * ROWS + *cell;
}

std::optional<std::string> VaultWindow::_button_at(Point pos) const {
  for (const auto& [name, box] : BUTTONS) {
    if (box.contains(pos)) return std::string(name);
  }
  return std::nullopt;
}

void VaultWindow::_sound(std::string_view name) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(name);
}

namespace {

// The stack in Vault slot `slot`; slots outside the Vault's 72 are never shown.
const net::session::Stack* stack_at(const net::session::Vault* v, std::optional<int> slot) {
  if (!v || !slot || *slot < 0 || *slot >= VaultWindow::SLOTS) return nullptr;
  const auto it = v->rows.find(static_cast<std::uint32_t>(*slot));
  return it == v->rows.end() ? nullptr : &it->second;
}

}  // namespace

bool VaultWindow::content_event(const Event& event, Point pos) {
  const net::session::Vault* v = state();
  if (event.type == EventType::MOUSEMOTION) {
    pointer = pos;
    if (_press) {
      // A motion that does not report the left button held counts as released.
      if ((event.buttons & SDL_BUTTON_LMASK) == 0) {
        _press.reset();
        _drag_slot.reset();
      } else if (!_drag_slot) {
        const Point from = _press->second;
        // The distance is the sum of both axes: 3 across and 3 down reaches 6 and starts the drag,
        // while 5 straight across is still a press.
        if (std::abs(pos.x - from.x) + std::abs(pos.y - from.y) >= DRAG_PX) _drag_slot = _press->first;
      }
    }
    hot = _grid_at(pos);
    hot_button = _button_at(pos);
    hot_sort = SORT.contains(pos);
    const auto slot = _slot(hot);
    const auto* st = stack_at(v, slot);
    if (st && !_drag_slot) {
      tooltip::ItemTip tip;
      tip.item_type = st->first;
      // Gems, holy and stone data sit in separate maps under the same slot key as the row, and a
      // stack may have an entry in none of them.
      const auto key = static_cast<std::uint32_t>(*slot);
      if (const auto g = v->gems.find(key); g != v->gems.end())
        tip.seated.assign(g->second.begin(), g->second.end());
      if (const auto h = v->holy.find(key); h != v->holy.end()) tip.holy = h->second;
      if (const auto s = v->stones.find(key); s != v->stones.end()) tip.stone = stone_record(s->second);
      tooltip = item_hover(item_cards(app), tip);
    } else {
      tooltip.reset();
    }
    return false;
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT) {
    for (std::size_t i = 0; i < TABS.size(); ++i) {
      if (!TABS[i].contains(pos)) continue;
      if (page != static_cast<int>(i)) {
        page = static_cast<int>(i);
        _sound("Button02");
      }
      return true;
    }
    if (const auto cell = _grid_at(pos)) {
      // The slot is fixed with the page open at the press, so turning the page during a drag does
      // not change which stack is carried.
      if (stack_at(v, _slot(cell))) _press = std::pair{*_slot(cell), pos};
      return true;
    }
    if (SORT.contains(pos)) {
      if (flow && v && !v->rows.empty()) {
        flow->sort();
        _sound("Button02");
      }
      return true;
    }
    pressed = _button_at(pos);
    return pressed.has_value();
  }
  if (event.type == EventType::MOUSEBUTTONUP && event.button == SDL_BUTTON_LEFT) {
    // From here `carrying()` returns nothing, so a drop must read the payload before this release
    // is handled.
    _press.reset();
    _drag_slot.reset();
    const auto name = std::exchange(pressed, std::nullopt);
    // The release must land on the button that was pressed; sliding off cancels it. "save" asks
    // for a deposit, "withdraw" for the opposite.
    if (name && _button_at(pos) == name && flow) {
      _sound("Button01");
      flow->ask_gold(*name == "save");
      return true;
    }
    return false;
  }
  return false;
}

bool VaultWindow::scroll_by(int rows) {
  // Only the sign of `rows` counts: 3 from page 0 gives page 1, and another step there is clamped
  // and returns false.
  const int next = std::clamp(rows > 0 ? page + 1 : page - 1, 0, static_cast<int>(TABS.size()) - 1);
  if (next == page) return false;
  page = next;
  return true;
}

void VaultWindow::on_close() {
  tooltip.reset();
  _press.reset();
  _drag_slot.reset();
  if (flow) flow->vault_closed();
}

std::optional<Carry> VaultWindow::carrying() {
  if (!_drag_slot) return std::nullopt;
  return Carry{"vault", *_drag_slot};
}

void VaultWindow::cancel_carry() {
  _press.reset();
  _drag_slot.reset();
}

bool VaultWindow::accept_drop(const Carry& payload, Point pos) {
  // The point only decides whether the drop is accepted; the cell under it is not passed to the
  // visit.
  if (payload.source != "bag" || !_grid_at(pos) || !flow) return false;
  flow->put(payload.slot);
  return true;
}

SDL_Surface* VaultWindow::_icon(std::uint32_t item_type) {
  // `icons_` owns the surface, so the returned pointer holds only until `setup()` clears the map.
  if (const auto it = icons_.find(item_type); it != icons_.end()) return it->second.get();
  return icons_.emplace(item_type, load_icon(app, item_type)).first->second.get();
}

void VaultWindow::_draw_guild_label(SDL_Surface* surface) {
  if (surf != nullptr) {
    // Covers the 84 pixels of title with a blank patch from the window's art, in widths 36, 36 and
    // 12.
    for (int x = TITLE_INK.x; x < TITLE_INK.right(); x += TITLE_BLANK.w) {
      const int w = std::min(TITLE_BLANK.w, TITLE_INK.right() - x);
      SDL_Rect from{TITLE_BLANK.x, TITLE_BLANK.y, w, TITLE_BLANK.h};
      for (int k = 0; k < 3; ++k) gfx::blit_rect(surf, from, surface, rect.x + x, rect.y + TITLE_INK.y);
    }
  }
  value(surface, GUILD_TITLE, "Guild Vault", text::GOLD, "center");
}

void VaultWindow::draw_content(SDL_Surface* surface) {
  const net::session::Vault* v = state();
  for (std::size_t i = 0; i < TABS.size(); ++i) {
    const int frame = static_cast<int>(i) == page ? TAB_ART[i].second : TAB_ART[i].first;
    if (SDL_Surface* art = sheet_frame(traits().action_sheet, frame)) {
      const Rect r = rect_at(TABS[i].x, TABS[i].y, TABS[i].w, TABS[i].h);
      gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
    }
  }
  for (int i = 0; i < COLS * ROWS; ++i) {
    const auto slot = _slot(i);
    const auto* st = stack_at(v, slot);
    // The carried stack is left out of its cell because it is drawn at the pointer below.
    if (!st || slot == _drag_slot) continue;
    const Rect local = _slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    SDL_Surface* art = _icon(st->first);
    gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
    draw_gem_level(surface, r, st->first);
    if (st->second > 1) draw_stack_count(surface, r, st->second);
    if (hot == i) _brighten(surface, r, {26, 26, 18});
  }
  // The unsigned amount is capped before the cast, or a huge one would turn negative.
  const std::int64_t gold = v ? static_cast<std::int64_t>(std::min<std::uint64_t>(v->gold, INT64_MAX)) : 0;
  value(surface, DEPOSIT, _fmt(gold), gold_colour(gold));
  draw_sort(*this, surface, SORT, hot_sort, *_sort_cache, text_logged_);
  if (guild()) _draw_guild_label(surface);
  for (const auto& [name, box] : BUTTONS) {
    if (pressed == name || (!pressed && hot_button == name))
      _brighten(surface, rect_at(box.x, box.y, box.w, box.h));
  }
  if (_drag_slot) {
    if (const auto* st = stack_at(v, _drag_slot)) {
      // Tinting works on a copy, since the cached icon is shared by every cell showing that item
      // type.
      gfx::Surface ghost = gfx::copy_surface(_icon(st->first));
      gfx::multiply(ghost.get(), {255, 255, 255, 200});
      const Point at{rect.x + pointer.x, rect.y + pointer.y};
      gfx::blit_blend(ghost.get(), surface, at.x - ghost->w / 2, at.y - ghost->h / 2);
    }
  }
}

}  // namespace ks2::client::ui::panels
