/*
 * Implements the bag window that other windows build on, together with the free helpers that make
 * item tips, hover cards and icons. Data runs from the session's inventory and per-slot records
 * through bag_tip() into an ItemTip, which a TipHover draws with the cards shared across the app.
 * Input passes through handle_event() first, which takes item use and tab presses, then the base
 * window, with hover handled in content_event(). Both input and drawing go through page_state, so
 * a cell maps to the same slot in each. setup() must run before hover cards are drawn, since it
 * fetches the shared cards.
 */
#include "client/ui/panels/bag/bag.h"

#include <algorithm>
#include <set>
#include <string>

#include "client/assets/loader.h"
#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/tooltip/pet.h"
#include "client/ui/tooltip/rows.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/holy/lines.h"
#include "rules/items/bonus.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/pets/crystals.h"
#include "rules/shapeshift/card.h"

namespace ks2::client::ui::panels {

namespace {

const bag::Bag EMPTY_BAG;

// Owns a share of the cards and a copy of the tip, so it does not depend on the panel that made it
// or on the bag entry it describes.
class TipHover final : public HoverCard {
 public:
  TipHover(std::shared_ptr<tooltip::Cards> cards, tooltip::Tip tip)
      : cards_(std::move(cards)), tip_(std::move(tip)) {}
  void draw_at(SDL_Surface* surface, App&, Point pointer) const override {
    cards_->draw_at(surface, tip_, {pointer.x, pointer.y});
  }

 private:
  std::shared_ptr<tooltip::Cards> cards_;
  tooltip::Tip tip_;
};

const net::Session* session_of(App& app) {
  return reach::real_session(app);
}

}  // namespace

// A line's key is an index into LINE_KEYS, so the range check must come before the lookup. A stone
// of grade 3 with one line of key 1 and value 20, and a perfect of 1, becomes grade 3, lines
// [[LINE_KEYS[1], 20]], perfect true.
core::Json stone_record(const net::session::SavedStone& stone) {
  core::Json lines = core::Json::array();
  for (const auto& line : stone.lines) {
    if (line.key < rules::petres::LINE_KEYS.size()) {
      lines.push_back(core::Json::array({rules::petres::LINE_KEYS[line.key], line.value}));
    }
  }
  return core::Json{{"grade", stone.grade}, {"lines", std::move(lines)}, {"perfect", stone.perfect != 0}};
}

// Hands out the session's own inventory, not a copy, so callers see later changes and should fetch
// it again instead of keeping the reference.
const bag::Bag& BagPanel::contents() const {
  const net::Session* s = session_of(app);
  return s == nullptr ? EMPTY_BAG : s->inventory;
}

SDL_Surface* BagPanel::_load() {
  SDL_Surface* top = sheet_frame(*traits().sheet, traits().frame);
  // The top frame is required, while a missing lower panel or title word is merely left out of the
  // composite.
  if (top == nullptr) return nullptr;
  SDL_Surface* lower = sheet_frame(*traits().sheet, lower_frame());
  const bag::Layout& l = bag::LAYOUT;
  const int w = lower ? std::max(top->w, l.lower_x + lower->w) : top->w;
  const int h = lower ? l.lower_y + lower->h : l.lower_y;
  composite_ = gfx::make_surface({w, h}, true);
  gfx::blit_blend(top, composite_.get(), 0, 0);
  if (lower != nullptr) gfx::blit_blend(lower, composite_.get(), l.lower_x, l.lower_y);
  if (const auto word_frame = label_frame()) {
    if (SDL_Surface* word = sheet_frame(*traits().sheet, *word_frame)) {
      const int x = label_centre_x() ? *label_centre_x() - word->w / 2 : label_pos().x;
      gfx::blit_blend(word, composite_.get(), x, label_pos().y);
    }
  }
  return composite_.get();
}

void BagPanel::setup() {
  page_state.count = pages();
  icons_.clear();
  cards_ = item_cards(app);
}

// Builds the cards on the first call and returns the same object afterwards. kept refers to the
// app's own holder, so assigning to it is what makes the result last. The source callbacks hold a
// plain pointer to app, which therefore has to outlive the cards.
std::shared_ptr<tooltip::Cards> item_cards(App& app) {
  std::shared_ptr<tooltip::Cards>& kept = reach::cards(app);
  if (kept) return kept;
  tooltip::Sources sources;
  App* owner = &app;
  sources.lines_for = [owner](const tooltip::ItemTip& tip) {
    return tooltip::lines_for(tip, reach::quest_log(*owner));
  };
  sources.exists = [](std::int64_t t) { return rules::items::exists(t); };
  sources.icon_of = [](std::int64_t t) { return rules::items::icon(t); };
  App* a = &app;
  sources.frame = [a](std::string_view sheet, int frame) -> SDL_Surface* {
    // The store is looked up at each request, not captured, so cards built before the assets are
    // ready find their art later.
    auto* store = reach::assets(*a) ? reach::assets(*a)->store() : nullptr;
    return store == nullptr ? nullptr : store->frame(sheet, frame, assets::vexa::UI_HUE_ROTATION);
  };
  sources.pet_frame = [a](std::int64_t sheet) -> SDL_Surface* {
    auto* store = reach::assets(*a) ? reach::assets(*a)->store() : nullptr;
    if (store == nullptr) return nullptr;
    const std::string rel = tooltip::pet_sheet_path(sheet);
    const auto& pick = tooltip::pet_stand_picker();
    // Without a stand picker the pet is drawn from frame 0 of its sheet.
    const int index = pick ? pick(*store, rel) : 0;
    return store->frame_anchored(rel, index, assets::vexa::UI_HUE_ROTATION).first;
  };
  // A quest item's treasure mark changes with the log's spots; no other card reads the log.
  sources.spots_key = [owner](std::int64_t t) -> std::string {
    const QuestLogApi* log = reach::quest_log(*owner);
    if (log == nullptr) return {};
    const auto entry = rules::items::get(t);
    return entry && entry->quest ? log->treasure_key() : std::string();
  };
  kept = std::make_shared<tooltip::Cards>(std::move(sources));
  return kept;
}

std::shared_ptr<const HoverCard> tip_hover(std::shared_ptr<tooltip::Cards> cards, tooltip::Tip tip) {
  return std::make_shared<TipHover>(std::move(cards), std::move(tip));
}

void draw_centred(SDL_Surface* art, SDL_Surface* surface, Rect r, bool dim) {
  if (art == nullptr) return;
  // Declared outside the branch because art points into it until the blit below. The copy is
  // needed since multiply() changes pixels in place and would darken the caller's picture for
  // good.
  gfx::Surface copy;
  if (dim) {
    copy = gfx::copy_surface(art);
    gfx::multiply(copy.get(), {110, 110, 110, 255});
    art = copy.get();
  }
  // Each half is rounded on its own: a box 36 wide and art 33 wide give 18 - 16 = 2, where halving
  // the difference would give 1.
  gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
}

std::shared_ptr<const HoverCard> item_hover(std::shared_ptr<tooltip::Cards> cards, tooltip::ItemTip tip) {
  return tip_hover(std::move(cards), std::move(tip));
}

bool BagPanel::set_page(int page) {
  // A subclass can change pages(), so the count is brought up to date before the page is tried.
  // When the change is refused, the current card stays.
  page_state.count = pages();
  if (!page_state.set_page(page)) return false;
  tooltip.reset();
  return true;
}

bool BagPanel::scroll_by(int rows) {
  // The size of the scroll is ignored: 3 or 1 both ask for the next page, -3 for the previous one.
  if (rows == 0) return false;
  return set_page(rows > 0 ? page_state.page + 1 : page_state.page - 1);
}

// Loads an item type once and keeps the result, placeholder included, until setup() clears the
// map. The returned surface belongs to the map.
SDL_Surface* BagPanel::icon(std::uint32_t item_type) {
  if (const auto it = icons_.find(item_type); it != icons_.end()) return it->second.get();
  return icons_.emplace(item_type, load_icon(app, item_type)).first->second.get();
}

// A missing store, an item without an icon frame, a null frame and a thrown std::exception all end
// in the same placeholder, so the result can be measured and drawn without a check.
gfx::Surface load_icon(App& app, std::int64_t item_type) {
  gfx::Surface made;
  try {
    auto* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
    const std::optional<int> index = rules::items::icon_frame(item_type);
    SDL_Surface* frame =
        store && index ? store->frame(ITEM_ICONS, *index, assets::vexa::UI_HUE_ROTATION) : nullptr;
    // Copied so that the caller owns its icon apart from the store's frame.
    if (frame != nullptr) made = gfx::copy_surface(frame);
  } catch (const std::exception&) {
    made.reset();
  }
  if (!made) {
    // Logged once per item type; the slot then shows nothing.
    static std::set<std::int64_t> missing;
    // insert() reports true for a new type only, which keeps the log quiet on later calls. The set
    // is static, so it is shared by every window for the life of the process.
    if (missing.insert(item_type).second)
      core::log::get("ks2.ui")->info("no icon for item {}: drawn as nothing", item_type);
    made = gfx::make_surface({1, 1}, true);
  }
  return made;
}

void BagPanel::field(SDL_Surface* surface, Rect box, std::string_view digits, bool focused,
                     Colour colour) const {
  std::string shown(digits);
  if (focused) shown += "|";
  value(surface, bag::low(box), shown, colour);
}

std::shared_ptr<const HoverCard> BagPanel::card_for(std::uint32_t slot) const {
  const auto& bag = contents();
  const auto it = bag.find(slot);
  if (it == bag.end()) return nullptr;
  return std::make_shared<TipHover>(cards_, tip_for(slot, it->second.first));
}

namespace {

// No slot, no session and no gems for the slot all give an empty list, so callers need not tell
// them apart.
std::vector<std::int64_t> seated_of(const net::Session* s, std::optional<std::uint32_t> slot) {
  if (!slot || s == nullptr) return {};
  const auto it = s->bag_gems.find(*slot);
  if (it == s->bag_gems.end()) return {};
  return {it->second.begin(), it->second.end()};
}

// Returning nullptr here produces a JSON null, the same answer as for a slot without a record.
core::Json holy_of(const net::Session* s, std::optional<std::uint32_t> slot) {
  if (!slot || s == nullptr) return nullptr;
  const auto it = s->bag_holy.find(*slot);
  return it == s->bag_holy.end() ? core::Json() : it->second;
}

core::Json stone_of(const net::Session* s, std::optional<std::uint32_t> slot) {
  if (!slot || s == nullptr) return nullptr;
  const auto it = s->bag_stones.find(*slot);
  return it == s->bag_stones.end() ? core::Json() : stone_record(it->second);
}

core::Json mark_of(const net::Session* s, std::optional<std::uint32_t> slot) {
  if (!slot || s == nullptr) return nullptr;
  // scroll_marks is looked up with a signed 64-bit slot, unlike the maps above, hence the cast.
  const auto it = s->scroll_marks.find(static_cast<std::int64_t>(*slot));
  if (it == s->scroll_marks.end()) return nullptr;
  return core::Json{{"map", it->second.map}, {"x", it->second.x}, {"y", it->second.y}};
}

}  // namespace

// The records are found by slot alone and item_type is taken as given. The caller must pass the
// type that is really in that slot, or the tip would show one item with another's gems and lines.
tooltip::ItemTip bag_tip(App& app, std::uint32_t slot, std::uint32_t item_type,
                         std::optional<std::int64_t> price) {
  const net::Session* s = session_of(app);
  tooltip::ItemTip tip;
  tip.item_type = item_type;
  tip.price = price;
  tip.seated = seated_of(s, slot);
  tip.holy = holy_of(s, slot);
  tip.stone = stone_of(s, slot);
  tip.mark = mark_of(s, slot);
  return tip;
}

tooltip::ItemTip BagPanel::tip_for(std::uint32_t slot, std::uint32_t item_type,
                                   std::optional<std::int64_t> price) const {
  return bag_tip(app, slot, item_type, price);
}

std::vector<std::int64_t> BagPanel::_seated(std::optional<std::uint32_t> slot) const {
  return seated_of(session_of(app), slot);
}

core::Json BagPanel::_holy(std::optional<std::uint32_t> slot) const {
  return holy_of(session_of(app), slot);
}

core::Json BagPanel::_stone(std::optional<std::uint32_t> slot) const {
  return stone_of(session_of(app), slot);
}

core::Json BagPanel::_mark(std::optional<std::uint32_t> slot) const {
  return mark_of(session_of(app), slot);
}

// Does not consult tab_rect(), so a subclass that moves its tabs there has to override this as
// well, or presses would miss the drawn boxes.
std::optional<int> BagPanel::page_at(Point pos) const {
  return bag::page_at(pos, pages());
}

// One hook serves all bag panels. It is returned by reference so that assigning to the result
// installs it, and it is created on first use, so it can be set before a panel exists.
std::function<bool(std::int64_t slot)>& BagPanel::use_hook() {
  static std::function<bool(std::int64_t)> hook;
  return hook;
}

// The order matters: item use, then tabs, then the base window. A right press on an empty cell, or
// one the hook answers with false, is not consumed here and goes on to the base window.
bool BagPanel::handle_event(const Event& event) {
  // A right press on a stack of the plain bag uses it (tickets and scrolls open their box).
  if (key() == "bag" && event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_RIGHT &&
      event.pos && covers(*event.pos) && use_hook()) {
    if (const auto slot = bag::slot_of(bag::grid_at(local(*event.pos)), page_state.page)) {
      const bag::Bag& held = contents();
      if (held.contains(static_cast<std::uint32_t>(*slot)) && use_hook()(*slot)) return true;
    }
  }
  if (paged() && event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && event.pos &&
      covers(*event.pos)) {
    if (const auto tab = page_at(local(*event.pos))) {
      // set_page() is evaluated first, so the page changes even without audio. Pressing the tab
      // already shown makes no sound but is still consumed.
      if (set_page(*tab) && reach::audio(app)) reach::audio(app)->play_effect("Button02");
      return true;
    }
  }
  return Window::handle_event(event);
}

bool BagPanel::keeps_right_click(Point pos) const {
  if (bag::grid_at(pos)) return true;
  // The spans do not own their boxes, so an override of kept_boxes() must point them at storage
  // that outlives its call, not at local arrays.
  const KeptBoxes kept = kept_boxes();
  for (const auto list : {kept.gift_slots, kept.gift_qty, kept.my_slots, kept.my_qty, kept.their_slots}) {
    for (const Rect& box : list) {
      // The boxes are in lower-panel coordinates while pos is window-local; bag::low() converts
      // between them.
      if (bag::low(box).contains(pos)) return true;
    }
  }
  return kept.qty && bag::low(*kept.qty).contains(pos);
}

bool BagPanel::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    const auto cell = bag::grid_at(pos);
    // Motion inside one cell keeps the existing card; a new one is made when the cell changes, and
    // leaving the grid clears it.
    if (cell != page_state.hot) {
      page_state.hot = cell;
      const auto slot = bag::slot_of(cell, page_state.page);
      tooltip = slot ? card_for(static_cast<std::uint32_t>(*slot)) : nullptr;
    }
    return cell.has_value();
  }
  return false;
}

// Painted from back to front: the icon first, then the gem level and stack count, which would
// otherwise be covered.
void BagPanel::_draw_slot(SDL_Surface* surface, Rect r, std::uint32_t item_type, std::uint32_t qty) {
  SDL_Surface* art = icon(item_type);
  gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
  draw_gem_level(surface, r, item_type);
  if (qty > 1) draw_stack_count(surface, r, qty);
}

// The entries may come from somewhere other than contents(), but the slots looked up are those of
// the page in page_state.
void BagPanel::_draw_grid(SDL_Surface* surface, const bag::Bag& entries,
                          const std::function<bool(std::uint32_t)>& outlined, std::optional<int> hot,
                          bool glow) {
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(i, page_state.page));
    const auto it = entries.find(slot);
    if (it == entries.end()) continue;
    _draw_slot(surface, r, it->second.first, it->second.second);
    // outlined may be empty, and calling an empty std::function throws, so it is tested first. A
    // chosen slot gets the outline and no glow, even under the pointer.
    if (outlined && outlined(slot)) {
      select_box(surface, r);
    } else if (glow && hot == i) {
      _brighten(surface, r, {26, 26, 18});
    }
  }
}

void BagPanel::draw_content(SDL_Surface* surface) {
  const auto& bag = contents();
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows; ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const auto slot = bag::slot_of(i, page_state.page);
    const auto it = bag.find(static_cast<std::uint32_t>(*slot));
    if (it == bag.end()) continue;
    _draw_slot(surface, r, it->second.first, it->second.second);
    // An empty hot never equals a cell index, so nothing is brightened while the pointer is off
    // the grid.
    if (page_state.hot == i) _brighten(surface, r);
  }
}

void BagPanel::draw(SDL_Surface* surface) {
  // The base draws frame and content first; tabs painted earlier would end up underneath.
  Window::draw(surface);
  if (pages() <= 1) return;
  for (int i = 0; i < pages(); ++i) {
    const Rect local = tab_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    // The index wraps round the label table: with 4 labels, a sixth tab would reuse the second.
    const std::string_view label = bag::PAGE_TABS[static_cast<std::size_t>(i) % bag::PAGE_TABS.size()];
    const int w = text::text_width(label, text::SIZE_SMALL);
    const bool current = i == page_state.page;
    text::blit(surface, r.x + r.w / 2 - w / 2, r.y + 5, label, current ? text::YELLOW : text::WHITE,
               text::SIZE_SMALL, true);
    if (current) select_box(surface, r);
  }
}

}  // namespace ks2::client::ui::panels
