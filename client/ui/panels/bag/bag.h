// The bag panel: the compact bag of "system/MapMenu.MDA" (frame 24) over one of its
// lower panels (frame 25 by default) with the title word (frame 6), a 6 x 4 grid showing
// one of the character's four bags a page, page tabs, the wheel, and the hover card of
// the piece under the pointer. The give, trade, shop, storage and crafting windows are
// built on it; it keeps the base key and is never opened by key itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/ui/panels/bag/grid.h"
#include "client/ui/tooltip.h"
#include "client/ui/window.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::ui::panels {

// The lower-panel boxes of a window built on the bag panel over which a right press keeps
// the window open (boxes in lower-panel coordinates; a window lists only what it has).
struct KeptBoxes {
  std::span<const Rect> gift_slots;
  std::span<const Rect> gift_qty;
  std::span<const Rect> my_slots;
  std::span<const Rect> my_qty;
  std::span<const Rect> their_slots;
  std::optional<Rect> qty;
};

// The item cards of the catalog, their icons through the asset store of `app`.
std::shared_ptr<tooltip::Cards> item_cards(App& app);
// An item's icon, a copy of its frame of ITEM_ICONS; a fully transparent 1 x 1 surface
// when the frame cannot be had.
gfx::Surface load_icon(App& app, std::int64_t item_type);
// The hover tip of the piece in bag slot `slot`: the session's seated gems, holy lines,
// saved stone and scroll mark for the slot.
tooltip::ItemTip bag_tip(App& app, std::uint32_t slot, std::uint32_t item_type,
                         std::optional<std::int64_t> price = std::nullopt);
// A saved stone as the card reads it: {"grade", "lines": [[key, amount], ...], "perfect"};
// a line whose key the resistance rules do not know is left out.
core::Json stone_record(const net::session::SavedStone& stone);
// The hover card that draws `tip` (an item, a pet or a plain card) through `cards`.
std::shared_ptr<const HoverCard> tip_hover(std::shared_ptr<tooltip::Cards> cards, tooltip::Tip tip);
// `art` centred on the screen rectangle `r`; dimmed, a copy with red, green and blue
// scaled by 110/255 (a pet that cannot be offered). Nothing for no art.
void draw_centred(SDL_Surface* art, SDL_Surface* surface, Rect r, bool dim = false);
// The hover card that draws an item's `tip` through `cards`.
std::shared_ptr<const HoverCard> item_hover(std::shared_ptr<tooltip::Cards> cards, tooltip::ItemTip tip);

class BagPanel : public Window {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t;
    t.frame = 24;
    t.pos = {20, 60};
    t.close = {244, 12, 32, 32};
    t.drag_h = 50;
    return t;
  }();
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // The lower panel, the title word and where it goes (a subclass re-dresses these).
  virtual int lower_frame() const { return 25; }
  virtual std::optional<int> label_frame() const { return 6; }
  virtual Point label_pos() const { return {22, 22}; }
  virtual std::optional<int> label_centre_x() const { return std::nullopt; }
  virtual bool paged() const { return true; }
  virtual int pages() const { return paged() ? bag::NUM_BAGS : 1; }
  // The window-local box of page tab `i`, and the first tab under `pos` (or nothing).
  virtual Rect tab_rect(int i) const { return bag::tab_rect(i); }
  virtual std::optional<int> page_at(Point pos) const;
  // The boxes that keep a right press (none on the plain bag).
  virtual KeptBoxes kept_boxes() const { return {}; }

  // The session's bag (empty without a session or a dump).
  const bag::Bag& contents() const;
  // The page shown, its hover cell and the card (cleared by a page change).
  bag::Pages page_state;
  bool set_page(int page);
  bool scroll_by(int rows) override;
  // The icon of an item type, cached for the window's life (a 1 x 1 clear surface for
  // one that will not load).
  SDL_Surface* icon(std::uint32_t item_type);
  // A count, amount or price field in the lower-panel box `box` (the design's `_field`): its
  // digits, then the caret "|" while it is typed into.
  void field(SDL_Surface* surface, Rect box, std::string_view digits, bool focused,
             Colour colour = text::WHITE) const;

  // What a right press on a stack of the plain bag does with its slot (the world screen's
  // item use installs it); true when the slot was used. Empty: nothing.
  static std::function<bool(std::int64_t slot)>& use_hook();
  // The frame and content, then the page tabs over them.
  void draw(SDL_Surface* surface) override;
  // A left press on a page tab shows that page ("Button02" when it changed) and goes no
  // further; everything else goes to the base window.
  bool handle_event(const Event& event) override;
  // One item in the screen rectangle `r` of a cell or slot: its icon centred, the gem
  // level over a gem or diamond, the count of a stack of more than one.
  void _draw_slot(SDL_Surface* surface, Rect r, std::uint32_t item_type, std::uint32_t qty);
  // The 24 cells of the page shown from `entries` (slot -> (type, quantity)): each stack
  // drawn, then the gold outline where `outlined(slot)`, else the (26, 26, 18) glow on the
  // cell `hot` (only while `glow`). Empty cells draw nothing.
  void _draw_grid(SDL_Surface* surface, const bag::Bag& entries,
                  const std::function<bool(std::uint32_t)>& outlined, std::optional<int> hot,
                  bool glow = true);
  // What the session holds for the piece in bag slot `slot` (nothing: no piece): its
  // seated gems (empty when none), its holy lines, its saved stone and its scroll mark
  // (null when none). A tip reads the last two through bag_tip.
  KS2_TEST_SEAM std::vector<std::int64_t> _seated(std::optional<std::uint32_t> slot) const;
  core::Json _holy(std::optional<std::uint32_t> slot) const;
  KS2_BY_DESIGN core::Json _stone(std::optional<std::uint32_t> slot) const;
  KS2_BY_DESIGN core::Json _mark(std::optional<std::uint32_t> slot) const;
  // The hover tip of bag slot `slot` at `price` (the session's records for the slot).
  tooltip::ItemTip tip_for(std::uint32_t slot, std::uint32_t item_type,
                           std::optional<std::int64_t> price = std::nullopt) const;

 protected:
  SDL_Surface* _load() override;
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
  // Grid cells, then the kept boxes: a right press there does not close the window.
  bool keeps_right_click(Point pos) const override;
  // The card of the piece in bag slot `slot`, or nothing for an empty slot.
  std::shared_ptr<const HoverCard> card_for(std::uint32_t slot) const;

 private:
  gfx::Surface composite_;
  std::map<std::uint32_t, gfx::Surface> icons_;
  std::shared_ptr<tooltip::Cards> cards_;
};

}  // namespace ks2::client::ui::panels
