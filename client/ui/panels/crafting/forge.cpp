/*
 * Lists the pieces a character's forging trade can make, shows what one craft of the picked piece
 * costs and pays, and sends the craft request. The stock, the costs and the held ore are worked
 * out from the session and the forging rules whenever they are needed, so the state kept here is
 * little more than the forger, the line, the page and the picked item type. A press on a cell sets
 * the pick, drawing and confirming first drop a pick that is no longer listed, and the level of
 * the pick drives the ore, gold and EXP fields. The session has the last word on whether a request
 * goes out.
 */
#include "client/ui/panels/crafting/forge.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/bag/staging.h"
#include "client/ui/panels/common.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "rules/forging/rules.h"
#include "rules/forging/wire.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

namespace forging = rules::forging;

namespace {

const net::Session* session_of(const App& app) {
  return reach::real_session(app);
}

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.ui");
  return l;
}

}  // namespace

void ForgeWindow::setup() {
  BuyWindow::setup();
  npc_id = 0;
  line.reset();
  picked_type.reset();
}

void ForgeWindow::on_open() {
  BuyWindow::on_open();
  picked_type.reset();
}

SDL_Surface* ForgeWindow::_load() {
  SDL_Surface* frame = BuyWindow::_load();
  if (frame == nullptr) return nullptr;
  // The labels are lettered into the frame art once, after the old words have been painted over.
  // The last label is left out because it changes with the trade, so draw_content letters it on
  // each frame.
  const int lx = bag::LAYOUT.lower_x, ly = bag::LAYOUT.lower_y;
  std::array<Rect, REPAINT.size()> boxes{};
  for (std::size_t i = 0; i < REPAINT.size(); ++i) boxes[i] = bag::low(REPAINT[i]);
  bag::repaint(frame, {lx + FILL_AT.x, ly + FILL_AT.y}, boxes);
  for (const auto& [x, y, word] : LABELS)
    text::blit(frame, lx + x, ly + y, word, text::GOLD, text::SIZE_SMALL);
  return frame;
}

// A line that cannot be read is logged and then treated like no line at all, so the window still
// opens and lists every line of the trade. The pick, the selection and the page belong to the
// previous visit and are dropped.
void ForgeWindow::open_for(std::int64_t npc, std::optional<core::Json> given) {
  npc_id = npc;
  line.reset();
  if (given) {
    try {
      line = forging::parse_line(*given);
    } catch (const std::exception& e) {
      log()->warn("the forge window cannot read the line {}: {}", given->dump(), e.what());
    }
  }
  picked_type.reset();
  selected.reset();
  page_state.page = 0;
}

std::string ForgeWindow::_trade() const {
  const net::Session* s = session_of(app);
  return s ? std::string(forging::type_of_code(s->forging.type_code)) : std::string();
}

std::int64_t ForgeWindow::_level() const {
  const net::Session* s = session_of(app);
  // A missing session and a level of 0 both count as level 1, so stock and costs are never asked
  // for level 0.
  return s && s->forging.level != 0 ? static_cast<std::int64_t>(s->forging.level) : 1;
}

std::int64_t ForgeWindow::_balance() const {
  const net::Session* s = session_of(app);
  return s ? static_cast<std::int64_t>(s->forging.exp) : 0;
}

std::string ForgeWindow::exp_text() const {
  const std::int64_t balance = _balance();
  std::string exp =
      "+" + std::to_string(forging::craft_exp(_level(), _picked_level())) + "  " + _fmt(balance);
  if (const auto next = forging::next_threshold(balance)) exp += " / " + _fmt(*next);
  return exp;
}

Rect ForgeWindow::field_room(Rect box, std::string_view s) const {
  // The field's inset narrows to one pixel a side, and the narrow face is tried, before
  // anything is cut (text::blit_in).
  const auto reads = [&](int w) {
    if (text::text_width(s, text::SIZE_SMALL) <= w - 2) return true;
    auto scope = text::tight_face();
    return text::text_width(s, text::SIZE_SMALL) <= w - 2;
  };
  if (reads(box.w)) return box;
  // The upper bound is kept at or above box.w because std::clamp needs its bounds in order. With a
  // box at x 60, 50 wide, in a window 200 wide, the most is 132: a text of 70 pixels gets 80, and
  // one of 130 is held to 132.
  const int most = std::max(box.w, rect.w - PANEL_MARGIN - box.x);
  const int wanted = text::text_width(s, text::SIZE_SMALL) + 2 * FIELD_INSET;
  return {box.x, box.y, std::clamp(wanted, box.w, most), box.h};
}

// Pixels are copied from the window's own art in surf, in window coordinates, while the target
// adds the window's position. For a box at x 60, 50 wide, grown to 80, column 106 is repeated over
// 107 to 136 and the three edge columns land on 137 to 139. A box too narrow to have an inside
// column clear of both edges is left alone.
void ForgeWindow::draw_grown_field(SDL_Surface* surface, Rect box, Rect room) const {
  if (!surf || room.w <= box.w || box.w <= FIELD_EDGE + 1) return;
  const int edge = box.x + box.w - FIELD_EDGE;   // the art's right edge starts here
  const int end = room.x + room.w - FIELD_EDGE;  // and the grown box's here
  const SDL_Rect inside{edge - 1, box.y, 1, box.h};
  for (int x = edge; x < end; ++x) gfx::blit_rect(surf, inside, surface, rect.x + x, rect.y + box.y);
  gfx::blit_rect(surf, SDL_Rect{edge, box.y, FIELD_EDGE, box.h}, surface, rect.x + end, rect.y + box.y);
}

std::string ForgeWindow::title() const {
  const std::string trade = _trade();
  if (!line || trade.empty()) return std::string(TITLE);
  return forging::line_label(trade, *line);
}

std::vector<std::int64_t> ForgeWindow::_all_stock() const {
  const std::string trade = _trade();
  if (trade.empty()) return {};
  try {
    // The rules may throw for a trade or line they cannot list; the window then shows an empty
    // grid instead of failing in the middle of a frame.
    return forging::line_stock(trade, _level(), line);
  } catch (const std::exception& e) {
    log()->warn("the forge window cannot list the {} trade: {}", trade, e.what());
    return {};
  }
}

int ForgeWindow::pages() const {
  const auto n = static_cast<int>(_all_stock().size());
  // The division rounds up: at 24 pieces a page, 49 pieces need 3 pages. An empty stock still has
  // one page, so pages() - 1 is a valid page index, and the count stops at the number of page
  // tabs.
  return std::max(1, std::min(static_cast<int>(bag::PAGE_TABS.size()), (n + PAGE_PIECES - 1) / PAGE_PIECES));
}

std::vector<Listing> ForgeWindow::stock() const {
  const auto all = _all_stock();
  // The page is clamped for reading only. If the list shrinks while a later page is open, the last
  // remaining page is shown and page_state keeps its number.
  const int shown = std::min(page_state.page, pages() - 1);
  std::vector<Listing> out;
  for (std::size_t i = static_cast<std::size_t>(shown) * PAGE_PIECES;
       i < all.size() && i < static_cast<std::size_t>(shown + 1) * PAGE_PIECES; ++i) {
    out.push_back({all[i], all[i], 0});
  }
  return out;
}

// The cell is an index into the page shown, so a piece that is picked but stands on another page
// gives nothing.
std::optional<int> ForgeWindow::picked_cell() const {
  if (!picked_type) return std::nullopt;
  const auto listed = stock();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].type == *picked_type) return static_cast<int>(i);
  }
  return std::nullopt;
}

void ForgeWindow::_keep_pick() {
  if (!picked_type) return;
  const auto all = _all_stock();
  // Pieces beyond the last page tab cannot be shown, so they do not count as listed: with 4 pages
  // of 24, a pick at index 100 is dropped.
  const std::size_t shown = std::min(all.size(), static_cast<std::size_t>(pages()) * PAGE_PIECES);
  if (std::find(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown), *picked_type) ==
      all.begin() + static_cast<std::ptrdiff_t>(shown)) {
    picked_type.reset();
  }
}

// Costs and EXP follow the level the picked piece is made at, not the character's. With no pick,
// or a piece the rules cannot place, the character's own level stands in, so the lower panel has
// figures to show before anything is picked.
std::int64_t ForgeWindow::_picked_level() const {
  if (picked_type) {
    try {
      if (const auto at = forging::craft_level_of(*picked_type)) return at->second;
    } catch (const std::exception& e) {
      log()->warn("the forge window cannot place item {}: {}", *picked_type, e.what());
    }
  }
  return _level();
}

forging::Cost ForgeWindow::_cost() const {
  return forging::craft_cost(_picked_level());
}

std::tuple<std::int64_t, std::int64_t, std::int64_t> ForgeWindow::_ore() const {
  const forging::Cost c = _cost();
  const std::int64_t held = bag::held_count(contents(), [&c](std::int64_t type) { return type == c.stone; });
  return {c.stone, c.stones, held};
}

void ForgeWindow::_confirm() {
  // The session may have changed since the last frame, so the pick is checked again before it is
  // sent. The sound plays only once the request has gone out.
  _keep_pick();
  if (!picked_type) return;
  auto* s = reach::real_session(app);
  if (s == nullptr || !s->forge_request(forging::CRAFT, npc_id, *picked_type)) return;
  play_effect(app, "Button01");
}

void ForgeWindow::answered(const ServiceAnswer&) {
  // An answer leaves a listed pick in place, so the same piece can be crafted again without
  // picking it anew.
  _keep_pick();
}

tooltip::ItemTip ForgeWindow::listing_tip(const Listing& l) const {
  tooltip::ItemTip tip;
  tip.item_type = l.type;
  return tip;
}

// The design's `set_page` with its own step: a page change drops the picked piece.
bool ForgeWindow::handle_event(const Event& event) {
  const int before = page_state.page;
  const bool used = BuyWindow::handle_event(event);
  if (page_state.page != before) picked_type.reset();
  return used;
}

bool ForgeWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_action = action_at(pos);
    const auto listed = stock();
    tooltip = hot && static_cast<std::size_t>(*hot) < listed.size()
                  ? item_hover(item_cards(app), listing_tip(listed[static_cast<std::size_t>(*hot)]))
                  : nullptr;
    return false;
  }
  if (action_click(event, pos) == std::optional<std::string>("confirm")) {
    _confirm();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  // Presses on the action buttons are used up here, so they do not go on to the grid.
  if (action_at(pos)) return true;
  const auto cell = bag::grid_at(pos);
  if (!cell) return false;
  const auto listed = stock();
  // A press on an empty cell is used up but leaves the pick as it was.
  if (static_cast<std::size_t>(*cell) < listed.size()) {
    picked_type = listed[static_cast<std::size_t>(*cell)].type;
    play_effect(app, "Button02");
  }
  return true;
}

void ForgeWindow::draw_content(SDL_Surface* surface) {
  // A craft is no purchase: the title names the line forged, not the shop. It is lettered
  // on every frame, as the trade comes with the session's pushes.
  label(surface, label_pos().x, label_pos().y, title(), text::GOLD, text::SIZE_BODY);
  // This must run before the pick's cell and costs are read, or the panel could show the price of
  // a piece that is gone from the grid.
  _keep_pick();
  const auto listed = stock();
  const auto pick = picked_cell();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    if (static_cast<std::size_t>(i) >= listed.size()) break;
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    _draw_slot(surface, r, static_cast<std::uint32_t>(listed[static_cast<std::size_t>(i)].type), 1);
    // The selection box wins over the hover glow when both fall on one cell.
    if (pick == i) {
      select_box(surface, r);
    } else if (hot == i) {
      _brighten(surface, r, CELL_GLOW);
    }
  }
  const std::string trade = _trade();
  const auto [ore, wanted, held] = _ore();
  const std::string ore_name = rules::items::get(ore)->name;
  const auto field_at = [&](Rect box, const std::string& s, Colour colour) {
    const Rect low = bag::low(box);
    const Rect room = field_room(low, s);
    draw_grown_field(surface, low, room);
    value(surface, room, s, colour, "left", text::SIZE_SMALL);
  };
  // The count is written only above one: 3 ore reads as "3" and the name, 1 as the name alone.
  field_at(PRICE, wanted > 1 ? std::to_string(wanted) + " " + ore_name : ore_name, text::WHITE);
  field_at(QTY, std::to_string(held), held >= wanted ? text::WHITE : text::RED);
  field_at(TOTAL, exp_text(), text::WHITE);
  const int lx = bag::LAYOUT.lower_x, ly = bag::LAYOUT.lower_y;
  if (!trade.empty()) {
    const forging::Cost c = _cost();
    label(surface, lx + LAST_LABEL.x, ly + LAST_LABEL.y, "Gold", text::GOLD, text::SIZE_SMALL);
    const net::Session* s = session_of(app);
    const std::uint64_t purse = s ? s->gold : 0;
    // The sign is tested before the cast, as a negative cost would turn into a huge unsigned
    // number. Red is only a sign to the player; _confirm does not look at it.
    const bool enough = c.gold <= 0 || purse >= static_cast<std::uint64_t>(c.gold);
    field_at(GOLD, _fmt(c.gold), enough ? text::WHITE : text::RED);
  } else {
    label(surface, lx + LAST_LABEL.x, ly + LAST_LABEL.y, "Rank", text::GOLD, text::SIZE_SMALL);
    field_at(GOLD, "No trade", text::WHITE);
  }
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
