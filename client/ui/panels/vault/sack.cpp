/*
 * Shows the bag and an opened sack on one grid, a side at a time, and turns a click on a stack
 * into a request to move it to the other side. Clicks do not move items here: _send queues the
 * sack's slot in _asked, and update pairs each rise of the session's sack_version with the oldest
 * queued entry. sack_slot names the open sack, and state gives the session's sack data only when
 * it is for that slot. Page counts depend on the side and the capacity, so they are worked out
 * again after either may change.
 */
#include "client/ui/panels/vault/sack.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/items/sacks.h"

namespace ks2::client::ui::panels {

namespace {

net::Session* session_of(App& app) {
  return reach::real_session(app);
}

// `src` turned 90 degrees counter-clockwise.
gfx::Surface turned_left(SDL_Surface* src) {
  gfx::Surface from = gfx::copy_surface(src);
  // Width and height swap: a source 30 wide and 20 high gives a result 20 wide and 30 high.
  gfx::Surface out = gfx::make_surface({from->h, from->w}, true);
  // Pixel (x, y) goes to (y, w - 1 - x), so in a source 30 wide the top right corner (29, 0) lands
  // at the top left (0, 0).
  for (int y = 0; y < from->h; ++y)
    for (int x = 0; x < from->w; ++x)
      gfx::set_pixel(out.get(), y, from->w - 1 - x, gfx::pixel(from.get(), x, y));
  return out;
}

}  // namespace

SDL_Surface* SackWindow::_load() {
  SDL_Surface* base = BagPanel::_load();
  if (base == nullptr) return nullptr;
  // The painting below is done on a copy, which leaves the base surface as it was. art_ owns the
  // copy, so the pointer returned is good only while art_ holds it.
  art_ = gfx::copy_surface(base);
  const bag::Layout& l = bag::LAYOUT;
  const int px = l.lower_x + FILL_AT.x, py = l.lower_y + FILL_AT.y;
  gfx::Rgba fill{FALLBACK_FILL.r, FALLBACK_FILL.g, FALLBACK_FILL.b, FALLBACK_FILL.a};
  if (px < art_->w && py < art_->h) {
    const gfx::Rgba at = gfx::pixel(art_.get(), px, py);
    // A mostly see-through sample would not cover what lies under the box, so the fallback colour
    // stays unless alpha is at least 200.
    if (at.a >= 200) fill = at;
  }
  const Rect r = bag::low(SIDE);
  for (int y = r.y; y < r.bottom() && y < art_->h; ++y)
    for (int x = r.x; x < r.right() && x < art_->w; ++x) gfx::set_pixel(art_.get(), x, y, fill);
  return art_.get();
}

void SackWindow::setup() {
  BagPanel::setup();
  sack_slot.reset();
  side = Side::bag;
  hot_button.reset();
  // -1 means no version has been seen yet, so the first update takes whatever is there as one
  // answer.
  _seen = -1;
  _asked.clear();
  setup_actions();
}

const net::session::Sack* SackWindow::state() const {
  const net::Session* s = session_of(app);
  // Data for another slot is treated as none, so after a switch to a second sack the first one's
  // contents do not show under it.
  if (!s || !s->sack || !sack_slot || s->sack->slot != *sack_slot) return nullptr;
  return &*s->sack;
}

std::uint32_t SackWindow::_sack_type() const {
  if (!sack_slot) return 0;
  const auto& held = contents();
  const auto it = held.find(*sack_slot);
  // 0 means the type is not known, either because no sack is open or because its slot is empty in
  // the bag.
  return it == held.end() ? 0 : it->second.first;
}

std::int64_t SackWindow::capacity() const {
  // A capacity the session reports wins. Without one, or with 0, the item rules are asked by type,
  // and a type they throw on gives 0.
  if (const auto* st = state(); st && st->capacity != 0) return st->capacity;
  try {
    return rules::items::sack_capacity(_sack_type());
  } catch (const std::exception&) {
    return 0;
  }
}

int SackWindow::pages() const {
  if (side == Side::bag) return bag::NUM_BAGS;
  const std::int64_t cap = capacity();
  // Rounds up so that a part-filled page counts: with 24 slots a page, 25 slots give 48 / 24 = 2.
  // The clamp keeps one page even at capacity 0.
  const std::int64_t n = (cap + bag::SLOTS_PER_BAG - 1) / bag::SLOTS_PER_BAG;
  return static_cast<int>(std::clamp<std::int64_t>(n, 1, INT32_MAX));
}

bag::Bag SackWindow::_entries() const {
  if (side == Side::bag) return contents();
  bag::Bag out;
  const auto* st = state();
  if (!st) return out;
  const std::int64_t cap = capacity();
  for (const auto& [slot, stack] : st->rows) {
    // Rows at or past the capacity are left out, since the page count is worked out from that
    // capacity.
    if (static_cast<std::int64_t>(slot) < cap) out.emplace(slot, stack);
  }
  return out;
}

std::string SackWindow::_side_label() const {
  // The label names the side a click leads to, not the one on show.
  if (side == Side::sack) return "Inventory";
  const std::uint32_t t = _sack_type();
  if (t == 0) return "Sack";
  try {
    return rules::items::get(t)->name;
  } catch (const std::exception&) {
    return "Sack";
  }
}

std::optional<std::string> SackWindow::_button_at(Point pos) const {
  if (BACK.contains(pos)) return "back";
  if (NEXT.contains(pos)) return "next";
  if (bag::low(SIDE).contains(pos)) return "side";
  return std::nullopt;
}

bool SackWindow::_send(std::int64_t action, std::int64_t other, std::int64_t qty) {
  net::Session* s = session_of(app);
  if (!s || !sack_slot) return false;
  bool sent = false;
  try {
    sent = s->sack_request(action, *sack_slot, other, qty);
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("the sack request could not go out: {}", e.what());
  }
  // Only requests that went out are queued, as update takes one entry off for each answer. The
  // slot is stored as it is now, because another sack may be open by the time the answer comes.
  if (sent) _asked.push_back(*sack_slot);
  return sent;
}

void SackWindow::open_for(std::int64_t slot) {
  // Slots are held as 32-bit unsigned values, so anything outside that range is refused before the
  // cast could wrap it to another slot.
  if (slot < 0 || slot > 0xFFFFFFFFLL) return;
  sack_slot = static_cast<std::uint32_t>(slot);
  side = Side::bag;
  page_state.count = pages();
  page_state.page = 0;
  page_state.hot.reset();
  tooltip.reset();
  const net::Session* s = session_of(app);
  // Noted before the open request is sent, so that its answer shows up in update as a new version.
  _seen = static_cast<std::int64_t>(s ? s->sack_version : 0);
  _send(rules::items::SACK_OPEN, 0, 0);
}

void SackWindow::_switch() {
  side = side == Side::bag ? Side::sack : Side::bag;
  // Must come after the side flips, because pages counts for the current side.
  page_state.count = pages();
  page_state.page = 0;
  page_state.hot.reset();
  tooltip.reset();
  if (reach::audio(app)) reach::audio(app)->play_effect("Button02");
}

void SackWindow::_pick(std::uint32_t slot) {
  const bag::Bag entries = _entries();
  const auto it = entries.find(slot);
  if (it == entries.end() || !sack_slot) return;
  bool sent = false;
  if (side == Side::bag) {
    bool accepted = false;
    try {
      // A sack cannot be put into itself, and a type the rules throw on counts as not accepted.
      // Either way nothing is sent and only the sound plays.
      accepted = slot != *sack_slot && rules::items::sack_accepts(_sack_type(), it->second.first);
    } catch (const std::exception&) {
      accepted = false;
    }
    if (!accepted) {
      if (reach::audio(app)) reach::audio(app)->play_effect("Button02");
      return;
    }
    // The stack's whole count goes in the request; there is no way here to move a part of it.
    sent = _send(rules::items::SACK_PUT, slot, it->second.second);
  } else {
    sent = _send(rules::items::SACK_TAKE, slot, it->second.second);
  }
  if (sent && reach::audio(app)) reach::audio(app)->play_effect("Button01");
}

bool SackWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    page_state.hot = bag::grid_at(pos);
    hot_button = _button_at(pos);
    const auto slot = bag::slot_of(page_state.hot, page_state.page);
    const bag::Bag entries = _entries();
    // No cell under the pointer and an empty cell both end up as entries.end(), which clears the
    // tooltip.
    const auto it = slot ? entries.find(static_cast<std::uint32_t>(*slot)) : entries.end();
    if (it == entries.end()) {
      tooltip.reset();
    } else if (side == Side::bag) {
      tooltip = card_for(it->first);
    } else {
      // On the sack side the tip is built from the item type alone, as card_for is used for bag
      // slots only.
      tooltip::ItemTip tip;
      tip.item_type = it->second.first;
      tooltip = item_hover(item_cards(app), tip);
    }
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  if (const auto button = _button_at(pos)) {
    if (*button == "side") {
      _switch();
    } else if (set_page(page_state.page + (*button == "back" ? -1 : 1)) && reach::audio(app)) {
      reach::audio(app)->play_effect("Button02");
    }
    return true;
  }
  if (const auto cell = bag::grid_at(pos)) {
    // The press is taken even over an empty cell, where _pick finds no entry and returns.
    _pick(static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page)));
    return true;
  }
  if (bag::low(TO).contains(pos) || bag::low(MY_GOLD).contains(pos)) {
    _switch();
    return true;
  }
  return false;
}

void SackWindow::update(double dt) {
  const net::Session* s = session_of(app);
  const auto version = static_cast<std::int64_t>(s ? s->sack_version : 0);
  if (version != _seen) {
    // Several answers can arrive between two updates: going from version 5 to 7 takes two entries
    // off the queue and leaves the second in answered. A version that went down counts as one
    // answer.
    const std::int64_t arrived = _seen < 0 ? 1 : std::max<std::int64_t>(1, version - _seen);
    _seen = version;
    std::optional<std::uint32_t> answered;
    for (std::int64_t i = 0; i < arrived && !_asked.empty(); ++i) {
      answered = _asked.front();
      _asked.pop_front();
    }
    if (s && s->sack) {
      const auto& st = *s->sack;
      // Only the latest sack data can be read here, so one result is handled however many answers
      // arrived. A refusal has used up its queue entry all the same.
      if (st.code != 0) {
        const std::string line(rules::items::sack_line(st.code).value_or("The sack refuses."));
        core::log::get("ks2.ui")->info("the sack refused: {}", line);
        if (Toast* toast = notice_box(*this)) toast->show(line);
      } else if (answered && sack_slot && *answered == *sack_slot) {
        sack_slot = st.slot;
      }
    }
  }
  // Done on each update, since the capacity can change with an answer.
  page_state.count = pages();
  BagPanel::update(dt);
}

void SackWindow::_draw_arrow(SDL_Surface* surface, Rect box, int frame, bool live) {
  SDL_Surface* art = sheet_frame(traits().action_sheet, frame);
  if (art == nullptr) return;
  gfx::Surface turned = turned_left(art);
  // The arrow is faded on the turned copy, so the sheet's own frame is not changed.
  if (!live) gfx::multiply(turned.get(), {255, 255, 255, 90});
  const Rect r = rect_at(box.x, box.y, box.w, box.h);
  gfx::blit_blend(turned.get(), surface, r.x + r.w / 2 - turned->w / 2, r.y + r.h / 2 - turned->h / 2);
}

void SackWindow::draw(SDL_Surface* surface) {
  // The page band below (Back, the label, Next) stands in for the bag's page tabs, which
  // BagPanel::draw would add; so the plain frame and content only.
  Window::draw(surface);  // NOLINT(bugprone-parent-virtual-call): the page band replaces BagPanel's tabs
  const int count = pages();
  std::string word = side == Side::bag ? "Bag" : "Sack";
  std::string shown = text::tr(word);
  // Pages count from 0 inside and from 1 on screen: page 0 of 3 reads "Bag 1/3". A single page
  // shows no numbers.
  if (count > 1) shown += " " + std::to_string(page_state.page + 1) + "/" + std::to_string(count);
  text::blit_in(surface, rect_at(LABEL_BOX.x, LABEL_BOX.y, LABEL_BOX.w, LABEL_BOX.h).sdl(), shown,
                text::YELLOW, text::SIZE_SMALL, "center", 5, true);
  // An arrow is live only if there is a page in its direction. Hover picks the frame regardless,
  // so a faded arrow can still show its hover frame.
  _draw_arrow(surface, BACK, hot_button == std::optional<std::string>("back") ? 8 : 7, page_state.page > 0);
  _draw_arrow(surface, NEXT, hot_button == std::optional<std::string>("next") ? 10 : 9,
              page_state.page < count - 1);
}

void SackWindow::draw_content(SDL_Surface* surface) {
  const bag::Bag entries = _entries();
  // The test holds only for the open sack's own cell on the bag side; sack slots are numbered
  // separately, so the same number there means another cell.
  _draw_grid(
      surface, entries, [this](std::uint32_t slot) { return side == Side::bag && sack_slot == slot; },
      page_state.hot);
  const auto* st = state();
  // Counts all rows the session gives, including any that _entries leaves out, and reads 0 until
  // data for this sack is there.
  const std::size_t used = st ? st->rows.size() : 0;
  const std::uint32_t t = _sack_type();
  std::string name = "Sack";
  if (t != 0) {
    try {
      name = rules::items::get(t)->name;
    } catch (const std::exception&) {
      name = "Sack";
    }
  }
  value(surface, bag::low(TO), name + " " + std::to_string(used) + "/" + std::to_string(capacity()));
  value(surface, bag::low(MY_GOLD), side == Side::bag ? "Your bag" : "Inside the sack");
  value(surface, bag::low(GOLD), side == Side::bag ? "Click: put in" : "Click: take out");
  const Rect sr = bag::low(SIDE);
  const Rect r = rect_at(sr.x, sr.y, sr.w, sr.h);
  const bool hovered = hot_button == std::optional<std::string>("side");
  if (hovered) {
    highlight(surface, r);
  } else {
    _brighten(surface, r, {18, 18, 30});
  }
  select_box(surface, r, {150, 120, 60});
  text::blit_in(surface, r.sdl(), _side_label(), hovered ? text::YELLOW : text::GOLD, text::SIZE_SMALL,
                "center");
}

}  // namespace ks2::client::ui::panels
