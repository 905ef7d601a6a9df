// The Give window (key "give"): up to three bag stacks handed to an NPC in one request,
// or up to three stacks and an amount of gold to another player. The bag on top, the
// give panel below with three gift plates, a count box under each, the character's own
// gold, the Gold field (a player only), the receiver's name and Confirm. A click stages
// a bag slot (count 1); Confirm re-reads the bag, drops a row whose stack changed (with a
// notice; nothing is sent for it), sends the rest and closes the window once the request
// went out. The server decides and answers; the world screen shows its answer.
//
// The gem and holy-set windows derive from it and replace _stage, _qty_at and _confirm,
// which the routing of hover, clicks and Confirm reaches through the object.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>

#include "client/ui/npc_window.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/bag/offer.h"
#include "core/seam.h"

namespace ks2::client::ui::panels {

inline constexpr Action GIVE_ACTIONS[] = {{"confirm", {181, 317}, {27, 28}}};

class GiveWindow : public BagPanel, public NpcWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "give";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 375) / 2};
    t.content_right = true;
    t.actions = GIVE_ACTIONS;
    return t;
  }();
  static constexpr std::array<Rect, 3> GIFT_SLOTS{{{21, 24, 34, 34}, {61, 24, 34, 34}, {101, 24, 34, 34}}};
  static constexpr std::array<Rect, 3> GIFT_QTY{{{24, 63, 28, 15}, {64, 63, 28, 15}, {104, 63, 28, 15}}};
  static constexpr Rect MY_GOLD{157, 19, 102, 19};
  static constexpr Rect GOLD{158, 63, 100, 19};
  static constexpr Rect TO{18, 107, 120, 19};
  static constexpr int DIGITS = 2;
  static constexpr int GOLD_DIGITS = 9;
  static constexpr int FOCUS_GOLD = -1;

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }

  // Aims the window at an NPC (rows, gold and focus cleared).
  void open_for(std::int64_t npc, std::string name = {});
  void open_for(const NpcService& service) override { open_for(service.npc_id, service.npc_name); }
  // Aims it at a player.
  void open_for_player(std::int64_t char_id, std::string name = {});
  bool to_player() const { return player_id > 0; }

  void on_open() override;
  void on_close() override;
  bool wants_keys() const override { return focus_field.has_value(); }
  std::set<std::int64_t> staged_slots() const override;
  void blur() override { focus_field.reset(); }
  KeptBoxes kept_boxes() const override { return {GIFT_SLOTS, GIFT_QTY, {}, {}, {}, {}}; }

  // The gift row that holds bag slot `slot`, or nothing (a thin alias of the rows' own).
  KS2_BY_DESIGN std::optional<int> _staged(std::uint32_t slot) const { return gifts.staged(slot); }
  std::optional<int> _gift_at(Point pos) const { return bag::box_at(GIFT_SLOTS, pos); }
  virtual void _stage(std::uint32_t slot);
  virtual std::optional<int> _qty_at(Point pos) const { return bag::box_at(GIFT_QTY, pos); }
  virtual void _confirm();

  std::int64_t npc_id = 0;
  std::string npc_name;
  std::int64_t player_id = 0;
  std::string gold;
  bag::OfferRows gifts;
  // Nothing, a row index, or FOCUS_GOLD.
  std::optional<int> focus_field;
  std::optional<int> hot;
  std::optional<int> hot_gift;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;

  void _hover(Point pos);
  bool _left_press(Point pos);
  bool _right_press(Point pos);
  // The rows re-read against the bag; a dropped row is named in the notice box.
  std::vector<std::pair<std::int64_t, std::int64_t>> _checked_gifts();
  // After a count step on a row (one more, a bundle, the whole stack): when it changed a
  // row, the typing focus goes and "Button02" plays; a step that changed nothing is silent.
  void _counted(bool changed);
  void _sound(std::string_view name) const;
};

}  // namespace ks2::client::ui::panels
