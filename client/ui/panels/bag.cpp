/*
 * Draws a character's bag as a window of composited sheet art, with one page of item icons, stack
 * counts and page tabs, and shows a hover card for the stack under the pointer. Items are read
 * from the live session through contents() at each draw and hover, so the panel keeps no copy of
 * the bag. setup() builds the card sources and empties the icon cache, and has to run before a
 * card is drawn, because the hover cards share cards_. page_state links input to drawing: pointer
 * motion and tab presses change its hot cell and page, and draw_content() turns the page into
 * slots.
 */
#include "client/ui/panels/bag.h"

#include <algorithm>
#include <string>

#include "client/app.h"
#include "client/assets/loader.h"
#include "client/events.h"
#include "client/net/session.h"
#include "client/services.h"
#include "client/ui/panels/common.h"
#include "rules/items.h"

namespace ks2::client::ui::panels {

namespace {

// contents() returns a reference, so its no-session answer needs an object that outlives the call.
const bag::Bag EMPTY_BAG;

// The card rows until the item card's rules are built: the catalog's name and its
// description.
std::vector<tooltip::Row> catalog_rows(const tooltip::ItemTip& tip) {
  const auto entry = rules::items::get(tip.item_type);
  std::vector<tooltip::Row> rows{{entry->name, tooltip::WHITE, std::nullopt}};
  if (!entry->desc.empty()) {
    for (std::string& line : text::wrap(entry->desc, tooltip::TEXT_W)) rows.push_back({line, tooltip::GREEN, {}});
  }
  if (tip.price) rows.push_back({"Price", tooltip::WHITE, std::to_string(*tip.price)});
  return rows;
}

// Holds a share of the cards and its own copy of the tip, so a card on show can still be drawn
// after setup() replaces cards_ or the bag changes.
class ItemHover final : public HoverCard {
 public:
  ItemHover(std::shared_ptr<tooltip::Cards> cards, tooltip::ItemTip tip) : cards_(std::move(cards)), tip_(std::move(tip)) {}
  void draw_at(SDL_Surface* surface, App&, Point pointer) const override {
    cards_->draw_at(surface, tip_, {pointer.x, pointer.y});
  }

 private:
  std::shared_ptr<tooltip::Cards> cards_;
  tooltip::ItemTip tip_;
};

}  // namespace

const bag::Bag& BagPanel::contents() const {
  if (!app.session) return EMPTY_BAG;
  net::Session* s = app.session->real();
  return s == nullptr ? EMPTY_BAG : s->inventory;
}

SDL_Surface* BagPanel::_load() {
  SDL_Surface* top = sheet_frame(*traits().sheet, traits().frame);
  if (top == nullptr) return nullptr;
  SDL_Surface* lower = sheet_frame(*traits().sheet, lower_frame());
  const bag::Layout& l = bag::LAYOUT;
  // The lower panel sits at an offset and may reach past the top frame: a top 280 wide with a
  // lower panel 290 wide at x 10 needs 300. Without a lower panel the height stops at lower_y.
  const int w = lower ? std::max(top->w, l.lower_x + lower->w) : top->w;
  const int h = lower ? l.lower_y + lower->h : l.lower_y;
  composite_ = gfx::make_surface({w, h}, true);
  gfx::blit_blend(top, composite_.get(), 0, 0);
  if (lower != nullptr) gfx::blit_blend(lower, composite_.get(), l.lower_x, l.lower_y);
  if (const auto word_frame = label_frame()) {
    if (SDL_Surface* word = sheet_frame(*traits().sheet, *word_frame)) {
      // A given centre wins over label_pos().x: centre 140 with a word 60 wide puts the word at x
      // 110.
      const int x = label_centre_x() ? *label_centre_x() - word->w / 2 : label_pos().x;
      gfx::blit_blend(word, composite_.get(), x, label_pos().y);
    }
  }
  return composite_.get();
}

void BagPanel::setup() {
  page_state.count = pages();
  icons_.clear();
  tooltip::Sources sources;
  sources.lines_for = catalog_rows;
  sources.exists = [](std::int64_t t) { return rules::items::exists(t); };
  sources.icon_of = [](std::int64_t t) { return rules::items::icon(t); };
  App* a = &app;
  sources.frame = [a](std::string_view sheet, int frame) -> SDL_Surface* {
    auto* store = a->assets ? a->assets->store() : nullptr;
    return store == nullptr ? nullptr : store->frame(sheet, frame, assets::vexa::UI_HUE_ROTATION);
  };
  cards_ = std::make_shared<tooltip::Cards>(std::move(sources));
}

bool BagPanel::set_page(int page) {
  // pages() is virtual, so the count is refreshed before the page is tried. The card is dropped
  // after a successful change because it describes a slot of the page just left.
  page_state.count = pages();
  if (!page_state.set_page(page)) return false;
  tooltip.reset();
  return true;
}

bool BagPanel::scroll_by(int rows) {
  // Only the sign matters: a scroll of 3 rows still asks for the next page, not the third one on.
  if (rows == 0) return false;
  return set_page(rows > 0 ? page_state.page + 1 : page_state.page - 1);
}

// The result is cached even when loading failed, so a missing icon is not tried again until
// setup() clears the map. The map owns the surface; callers must not free it or keep it past that
// point.
SDL_Surface* BagPanel::icon(std::uint32_t item_type) {
  if (const auto it = icons_.find(item_type); it != icons_.end()) return it->second.get();
  gfx::Surface made;
  try {
    auto* store = app.assets ? app.assets->store() : nullptr;
    SDL_Surface* frame =
        store ? store->frame(ITEM_ICONS, static_cast<int>(rules::items::icon(item_type)), assets::vexa::UI_HUE_ROTATION)
              : nullptr;
    if (frame != nullptr) made = gfx::copy_surface(frame);
  } catch (const std::exception&) {
    made.reset();
  }
  // A clear pixel stands in for a missing icon, so draw_content() can read the width and height
  // without a null check.
  if (!made) made = gfx::make_surface({1, 1}, true);
  return icons_.emplace(item_type, std::move(made)).first->second.get();
}

void BagPanel::field(SDL_Surface* surface, Rect box, std::string_view digits, bool focused, Colour colour) const {
  std::string shown(digits);
  if (focused) shown += "|";
  value(surface, bag::low(box), shown, colour);
}

std::shared_ptr<const HoverCard> BagPanel::card_for(std::uint32_t slot) const {
  const auto& bag = contents();
  const auto it = bag.find(slot);
  if (it == bag.end()) return nullptr;
  tooltip::ItemTip tip{it->second.first, std::nullopt, {}, std::nullopt, ""};
  if (app.session) {
    if (net::Session* s = app.session->real()) {
      if (const auto g = s->bag_gems.find(slot); g != s->bag_gems.end()) {
        tip.seated.assign(g->second.begin(), g->second.end());
      }
    }
  }
  return std::make_shared<ItemHover>(cards_, std::move(tip));
}

bool BagPanel::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    const auto cell = bag::grid_at(pos);
    // The card is built on entering a cell, not on each motion event within it.
    if (cell != page_state.hot) {
      page_state.hot = cell;
      const auto slot = bag::slot_of(cell, page_state.page);
      tooltip = slot ? card_for(static_cast<std::uint32_t>(*slot)) : nullptr;
    }
    return cell.has_value();
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && paged()) {
    if (const auto tab = bag::page_at(pos, pages())) {
      set_page(*tab);
      return true;
    }
  }
  return false;
}

void BagPanel::draw_content(SDL_Surface* surface) {
  const auto& bag = contents();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const auto slot = bag::slot_of(i, page_state.page);
    const auto it = bag.find(static_cast<std::uint32_t>(*slot));
    if (it == bag.end()) continue;
    SDL_Surface* art = icon(it->second.first);
    gfx::blit_blend(art, surface, r.x + (r.w - art->w) / 2, r.y + (r.h - art->h) / 2);
    if (it->second.second > 1) draw_stack_count(surface, r, it->second.second);
    if (page_state.hot == i) _brighten(surface, r);
  }
  if (pages() > 1) {
    for (int t = 0; t < pages(); ++t) {
      const Rect local = bag::tab_rect(t);
      const Rect r = rect_at(local.x, local.y, local.w, local.h);
      if (t == page_state.page) highlight(surface, r);
      // The modulo keeps the label index in range when there are more pages than labels.
      text::blit_in(surface, r.sdl(), bag::PAGE_TABS[static_cast<std::size_t>(t) % bag::PAGE_TABS.size()],
                    t == page_state.page ? text::GOLD : text::WHITE, text::SIZE_BODY, "center", 0);
    }
  }
}

}  // namespace ks2::client::ui::panels
