/*
 * Shows the bag during a fight and hands the chosen slot to battle_pick, either on a double click
 * or through the use button. A press records the slot together with its item type, and _use()
 * checks both against the live bag before calling out. The art is assembled from repeated strips
 * instead of the base panel's lower frame. setup() clears the callback and the actor name, so both
 * must be set after it.
 */
#include "client/ui/panels/bag/battle.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

SDL_Surface* BattleBagWindow::_load() {
  SDL_Surface* top = sheet_frame(*traits().sheet, traits().frame);
  if (top == nullptr) return nullptr;
  const bag::Layout& l = bag::LAYOUT;
  // Both ends are clamped to the frame: a band of rows 200 to 240 in a frame 230 high gives 30
  // rows, and one wholly outside gives 0 and is skipped.
  const int band_h = std::clamp(BAND.second, 0, top->h) - std::clamp(BAND.first, 0, top->h);
  SDL_Surface* tail_frame = sheet_frame(*traits().sheet, TAIL_FRAME);
  int tail_h = 0, tail_w = 0;
  if (tail_frame != nullptr && TAIL_ROWS.first < tail_frame->h) {
    tail_h = std::min(TAIL_ROWS.second, tail_frame->h) - TAIL_ROWS.first;
    tail_w = tail_frame->w;
  }
  const int w = std::max(top->w, tail_h > 0 ? l.lower_x + tail_w : 0);
  const int h = l.lower_y + BAND_REPEAT * std::max(0, band_h) + tail_h;
  art_ = gfx::make_surface({w, h}, true);
  gfx::blit_blend(top, art_.get(), 0, 0);
  if (band_h > 0) {
    for (int k = 0; k < BAND_REPEAT; ++k) {
      gfx::blit_rect(top, {0, BAND.first, top->w, band_h}, art_.get(), 0, l.lower_y + k * band_h);
    }
  }
  if (tail_h > 0) {
    gfx::blit_rect(tail_frame, {0, TAIL_ROWS.first, tail_w, tail_h}, art_.get(), l.lower_x,
                   l.lower_y + BAND_REPEAT * std::max(0, band_h));
  }
  if (SDL_Surface* word = sheet_frame(*traits().sheet, *label_frame())) {
    gfx::blit_blend(word, art_.get(), label_pos().x, label_pos().y);
  }
  return art_.get();
}

void BattleBagWindow::setup() {
  BagPanel::setup();
  battle_pick = nullptr;
  actor.clear();
  selected.reset();
  _last_click = {std::nullopt, 0};
  // Filled in only when empty, so a clock supplied beforehand is kept.
  if (!ticks) ticks = [] { return static_cast<std::uint64_t>(SDL_GetTicks64()); };
  setup_actions();
}

void BattleBagWindow::on_open() {
  selected.reset();
  // A failed request is logged and the window still opens, showing the bag the session already
  // holds.
  try {
    if (net::Session* s = reach::real_session(app)) s->request_inventory();
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("the fight's bag could not ask for the bag: {}", e.what());
  }
}

bool BattleBagWindow::_double(std::uint32_t slot) {
  const std::uint64_t now = ticks();
  const auto [last, at] = _last_click;
  // now >= at guards the unsigned subtraction, which would wrap if the clock went back. With a
  // limit of 400, presses on one slot at 1000 and 1200 count as double. The memory is then
  // cleared, so a third press starts a new pair.
  const bool twice = last == slot && now >= at && now - at <= DOUBLE_CLICK_MS;
  _last_click = twice ? std::pair<std::optional<std::uint32_t>, std::uint64_t>{std::nullopt, 0}
                      : std::pair<std::optional<std::uint32_t>, std::uint64_t>{slot, now};
  return twice;
}

void BattleBagWindow::_use() {
  if (!selected) return;
  const auto& held = contents();
  const auto it = held.find(*selected);
  // The bag may have changed since the press; a slot now empty or holding another type drops the
  // selection instead of using the wrong item.
  if (it == held.end() || it->second.first != selected_type) {
    selected.reset();
    return;
  }
  if (battle_pick) battle_pick(*selected);
}

bool BattleBagWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    page_state.hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    const auto slot = bag::slot_of(page_state.hot, page_state.page);
    tooltip = slot ? card_for(static_cast<std::uint32_t>(*slot)) : nullptr;
    return false;
  }
  if (action_click(event, pos) == std::optional<std::string>("use")) {
    _use();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  // A press on an action button is consumed here, so it cannot also select a cell.
  if (action_at(pos)) return true;
  const auto cell = bag::grid_at(pos);
  if (!cell) return false;
  const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
  // Pressing an empty cell is consumed but leaves the earlier selection in place.
  if (!contents().contains(slot)) return true;
  selected = slot;
  selected_type = contents().at(slot).first;
  if (_double(slot)) _use();
  return true;
}

void BattleBagWindow::draw_content(SDL_Surface* surface) {
  const auto& held = contents();
  // Clears a selection whose stack has gone, so the outline does not return when something else
  // lands in that slot.
  if (selected && !held.contains(*selected)) selected.reset();
  _draw_grid(
      surface, held, [this](std::uint32_t slot) { return selected == slot; }, page_state.hot);
  draw_actions(surface);
  if (!actor.empty()) {
    text::blit(surface, rect.x + NAME_AT.x, rect.y + bag::LAYOUT.lower_y + NAME_AT.y, actor, NAME_COLOUR,
               text::SIZE_BODY, true, true);
  }
}

}  // namespace ks2::client::ui::panels
