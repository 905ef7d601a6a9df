// The Forge window (key "forge"): the shop's buy window re-dressed for a craft, titled
// with the race line it lists ("Female Mage Weapon"), or "Forge" when it lists every line,
// in place of the buy window's word. The grid
// lists every piece the character's forging trade makes at its level and below (its own
// level first, three levels a page, at most four pages), the lower panel shows what one
// craft of the picked piece takes (the ore, how many the bag holds, the Forging EXP it
// pays, the gold) and Confirm asks the forger to craft it (0x04/0x40). The window checks
// nothing before sending and recomputes everything from the session on every frame.
//
// The pick is the piece's item type, not its cell: a re-list after a level push keeps the
// piece picked wherever it now stands on the page shown, and drops it when it is gone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/ui/panels/shop/buy.h"
#include "rules/forging/costs.h"
#include "rules/forging/trade.h"

namespace ks2::client::ui::panels {

class ForgeWindow : public BuyWindow, public AnsweredWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BuyWindow::TRAITS;
    t.key = "forge";
    t.content_right = false;
    return t;
  }();
  // Lower-panel boxes and points.
  static constexpr std::array<Rect, 1> REPAINT{{{8, 8, 54, 104}}};
  static constexpr std::array<std::tuple<int, int, std::string_view>, 3> LABELS{
      {{12, 14, "Ore"}, {12, 40, "Held"}, {12, 67, "EXP"}}};
  static constexpr Point LAST_LABEL{12, 94};
  // The room a value run on past its box keeps from the window's right edge.
  static constexpr int PANEL_MARGIN = 8;
  // The inset a field's value is lettered at (text::blit_in's), and the columns of a
  // field box's right edge in the art (its rule and what shades it).
  static constexpr int FIELD_INSET = 5;
  static constexpr int FIELD_EDGE = 3;
  // The window's title when it lists every line (or the character has no trade), lettered
  // where the buy window lays its "Shop" word.
  static constexpr std::string_view TITLE = "Forge";
  // A page holds three forging levels of every race line.
  static constexpr int PAGE_PIECES =
      static_cast<int>(rules::forging::PAGE_LEVELS * rules::forging::LINES.size());

  using BuyWindow::BuyWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  bool paged() const override { return true; }
  int pages() const override;  // design name: _pages
  bool qty_clicks() const override { return false; }

  void open_for(std::int64_t npc, std::optional<core::Json> line);
  void open_for(const NpcService& s) override { open_for(s.npc_id, s.line); }
  void answered(const ServiceAnswer& answer) override;

  // The session's forging state (the design's `_state`, read a field at a time): the trade
  // word (empty: none), the level (1 when missing or 0) and the balance.
  std::string _trade() const;
  std::int64_t _level() const;
  std::int64_t _balance() const;
  // The title: the label of the line shown for the character's trade, else TITLE.
  std::string title() const;
  std::vector<std::int64_t> _all_stock() const;
  std::vector<Listing> stock() const override;
  // The cell of the page shown that holds the picked piece, or nothing.
  std::optional<int> picked_cell() const;
  std::int64_t _picked_level() const;
  rules::forging::Cost _cost() const;
  // The EXP field's text: "+" and the EXP a craft pays, two blanks, the balance, then " / "
  // and the next level's threshold while there is a next level.
  std::string exp_text() const;
  // Where a lower-panel value `s` is lettered, window-local: its box, or, where `s` cannot
  // read whole in the box, the box run on over the empty panel to its right as far as the
  // value needs (at most to the panel's margin), so that the value starts where its box
  // does and is not cut.
  Rect field_room(Rect box, std::string_view s) const;
  // A box grown to `room`: the frame's own art of the box drawn wider, its inside carried
  // on from a column of its own and its right edge moved to the room's end, so that no
  // edge of the art runs through the value.
  void draw_grown_field(SDL_Surface* surface, Rect box, Rect room) const;
  // (ore item, wanted, held in the bag).
  std::tuple<std::int64_t, std::int64_t, std::int64_t> _ore() const;
  void _confirm() override;
  bool wants_keys() const override { return false; }
  bool handle_event(const Event& event) override;

  std::int64_t npc_id = 0;
  std::optional<rules::forging::Line> line;
  // The picked piece's item type.
  std::optional<std::int64_t> picked_type;

 protected:
  SDL_Surface* _load() override;
  std::optional<int> label_frame() const override { return std::nullopt; }
  void setup() override;
  void on_open() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event&) override { return false; }
  void draw_content(SDL_Surface* surface) override;
  tooltip::ItemTip listing_tip(const Listing& l) const override;
  // Drops a pick that the stock no longer lists.
  void _keep_pick();
};

}  // namespace ks2::client::ui::panels
