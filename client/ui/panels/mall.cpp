#include "client/ui/panels/mall.h"

#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"

namespace ks2::client::ui::panels {

namespace items = rules::items;

void ItemMallWindow::setup() {
  tab = 0;
  page = 0;
  selected.reset();
  hot.reset();
  hot_tab.reset();
  hot_buy = false;
  icons.clear();
  greyed.clear();
  stock = items::mall_stock(0);
  tab_art = load_tabs(SHEET, TAB_FRAMES);
  cards_ = item_cards(app);
  if (surf != nullptr) {
    // The frame's Silver Ingots row is painted over with the frame's own ink; the asset
    // store's surface stays as it is.
    own_frame_ = gfx::copy_surface(surf);
    const gfx::Rgba ink = gfx::pixel(own_frame_.get(), SILVER_INK.x, SILVER_INK.y);
    SDL_Rect r = SILVER_ROW.sdl();
    SDL_FillRect(own_frame_.get(), &r, SDL_MapRGBA(own_frame_->format, ink.r, ink.g, ink.b, ink.a));
    surf = own_frame_.get();
  }
}

Rect ItemMallWindow::_tab_rect(int i) {
  return {TAB0.x + TAB_PITCH * i, TAB0.y, TAB_SIZE.x, TAB_SIZE.y};
}

Rect ItemMallWindow::_slot_rect(int i) {
  return {GRID_ORIGIN.x + GRID_PITCH.x * (i % COLS), GRID_ORIGIN.y + GRID_PITCH.y * (i / COLS), SLOT.x,
          SLOT.y};
}

void ItemMallWindow::set_tab(int t) {
  tab = t;
  page = 0;
  selected.reset();
  hot.reset();
  stock = items::mall_stock(t);
}

int ItemMallWindow::_pages() const {
  return std::max<int>(1, static_cast<int>((stock.size() + PAGE_SLOTS - 1) / PAGE_SLOTS));
}

bool ItemMallWindow::set_page(int p) {
  const int clamped = std::clamp(p, 0, _pages() - 1);
  if (clamped == page) return false;
  page = clamped;
  selected.reset();
  hot.reset();
  return true;
}

bool ItemMallWindow::scroll_by(int rows) {
  if (rows == 0) return false;
  return set_page(rows > 0 ? page + 1 : page - 1);
}

std::optional<int> ItemMallWindow::_index(std::optional<int> slot) const {
  if (!slot) return std::nullopt;
  const std::int64_t idx = std::int64_t{page} * PAGE_SLOTS + *slot;
  if (idx < 0 || idx >= static_cast<std::int64_t>(stock.size())) return std::nullopt;
  return static_cast<int>(idx);
}

std::optional<ItemMallWindow::Row> ItemMallWindow::selected_row() const {
  if (!selected || *selected < 0 || *selected >= static_cast<int>(stock.size())) return std::nullopt;
  return stock[static_cast<std::size_t>(*selected)];
}

void ItemMallWindow::_buy() {
  const auto picked = selected_row();
  if (!picked) return;
  if (picked->second.soon) {
    if (Toast* toast = notice_box(*this)) toast->show(SOON);
    return;
  }
  WorldAsks* world = world_asks(*this);
  if (world && world->ask_mall_currency(tab, picked->first) && reach::audio(app))
    reach::audio(app)->play_effect("Button02");
}

SDL_Surface* ItemMallWindow::_icon(items::ItemType t) {
  if (const auto it = icons.find(t); it != icons.end()) return it->second.get();
  return icons.emplace(t, load_icon(app, t)).first->second.get();
}

SDL_Surface* ItemMallWindow::_grey(items::ItemType t) {
  if (const auto it = greyed.find(t); it != greyed.end()) return it->second.get();
  gfx::Surface g = gfx::grey(_icon(t));
  // The whole copy at alpha 130 of 255, kept per pixel so every blit honours it.
  for (int y = 0; y < g->h; ++y) {
    for (int x = 0; x < g->w; ++x) {
      gfx::Rgba c = gfx::pixel(g.get(), x, y);
      c.a = static_cast<std::uint8_t>(c.a * GREY_ALPHA / 255);
      gfx::set_pixel(g.get(), x, y, c);
    }
  }
  return greyed.emplace(t, std::move(g)).first->second.get();
}

bool ItemMallWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot.reset();
    for (int i = 0; i < PAGE_SLOTS && !hot; ++i)
      if (_slot_rect(i).contains(pos)) hot = i;
    hot_tab.reset();
    for (int i = 0; i < static_cast<int>(TAB_NAMES.size()) && !hot_tab; ++i)
      if (_tab_rect(i).contains(pos)) hot_tab = i;
    hot_buy = BUY.contains(pos);
    if (const auto idx = _index(hot)) {
      tooltip::ItemTip tip;
      tip.item_type = stock[static_cast<std::size_t>(*idx)].first;
      tooltip = item_hover(cards_, std::move(tip));
    } else {
      tooltip.reset();
    }
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  for (int i = 0; i < static_cast<int>(TAB_NAMES.size()); ++i) {
    if (_tab_rect(i).contains(pos)) {
      set_tab(i);
      return true;
    }
  }
  if (BUY.contains(pos)) {
    _buy();
    return true;
  }
  for (const auto& [plate, step] : {std::pair{PAGE_PREV, -1}, std::pair{PAGE_NEXT, 1}}) {
    if (!plate.contains(pos)) continue;
    if (set_page(page + step) && reach::audio(app)) reach::audio(app)->play_effect("Button02");
    return true;
  }
  for (int i = 0; i < PAGE_SLOTS; ++i) {
    if (_slot_rect(i).contains(pos)) {
      selected = _index(i);
      return true;
    }
  }
  return false;
}

void ItemMallWindow::draw_content(SDL_Surface* surface) {
  std::array<Point, TAB_NAMES.size()> anchors{};
  for (int i = 0; i < static_cast<int>(anchors.size()); ++i)
    anchors[static_cast<std::size_t>(i)] = {TAB0.x + TAB_PITCH * i, TAB0.y};
  draw_tab_strip(surface, tab_art, anchors, tab, hot_tab);
  // A table read again at an opening can leave the view past its end: pulled back here.
  page = std::clamp(page, 0, _pages() - 1);
  if (selected && !selected_row()) selected.reset();

  for (int i = 0; i < PAGE_SLOTS; ++i) {
    const auto idx = _index(i);
    if (!idx) continue;
    const Rect local = _slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const auto& [t, row] = stock[static_cast<std::size_t>(*idx)];
    SDL_Surface* art = row.soon ? _grey(t) : _icon(t);
    gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
    draw_gem_level(surface, r, t);
    if (selected == idx) {
      select_box(surface, r);
    } else if (hot == i) {
      _brighten(surface, r, SLOT_GLOW);
    }
  }
  const Rect pb = rect_at(PAGE_BOX.x, PAGE_BOX.y, PAGE_BOX.w, PAGE_BOX.h);
  text::blit_in(surface, pb.sdl(), "Page " + std::to_string(page + 1) + " / " + std::to_string(_pages()),
                text::WHITE, text::SIZE_SMALL, "center");
  const net::Session* s = reach::real_session(app);
  value(surface, F_GOLD, _fmt(s ? std::int64_t{s->ingots.gold} : 0));
  if (hot_buy) _brighten(surface, rect_at(BUY.x, BUY.y, BUY.w, BUY.h));

  const auto picked = selected_row();
  if (!picked) return;
  const auto& [t, row] = *picked;
  const items::EntryPtr item = items::get(t);
  value(surface, F_PRICE, row.gold > 0 ? _fmt(row.gold) : std::string("-"));
  value(surface, F_QUOTA, std::to_string(items::max_stack(t)));
  label(surface, DESC.x + 8, DESC.y + 8, item ? item->name : std::string(), text::YELLOW);
  std::vector<std::pair<std::string, Colour>> lines;
  if (row.soon) lines.emplace_back(std::string(SOON), text::DIM);
  if (item && !item->desc.empty())
    for (auto& l : text::wrap(item->desc, DESC.w - 16)) lines.emplace_back(std::move(l), text::WHITE);
  for (int j = 0; j < DESC_LINES && j < static_cast<int>(lines.size()); ++j) {
    const auto& [line, ink] = lines[static_cast<std::size_t>(j)];
    label(surface, DESC.x + 8, DESC.y + 28 + 15 * j, line, ink);
  }
}

}  // namespace ks2::client::ui::panels
