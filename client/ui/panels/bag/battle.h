// The fight's bag (key "battle_bag", not a window manager's window): the character's bag
// on the compact bag art under its "Inventory" title, a short plate beneath with Use and
// the name of whoever is to use the item. A click selects a stack; Use, or a second click
// on the same stack within DOUBLE_CLICK_MS, hands the selected bag slot to `battle_pick`.
// The slot is read again at the pick: a stack that left the bag, or a slot that now holds
// another item, is not handed on. The
// battle scene builds a new one at each opening, routes its events and draws it; whether
// a pick is taken is the scene's decision.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/ui/panels/bag/bag.h"

namespace ks2::client::ui::panels {

// The Use button at (118, 224) (design name: USE_AT), frames 86 and 87.
inline constexpr Action BATTLE_BAG_ACTIONS[] = {{"use", {118, 224}, {86, 87}}};

class BattleBagWindow final : public BagPanel {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "battle_bag";
    t.pos = {450, 150};
    t.actions = BATTLE_BAG_ACTIONS;
    return t;
  }();
  static constexpr std::pair<int, int> BAND{42, 47};
  static constexpr int BAND_REPEAT = 4;
  static constexpr int TAIL_FRAME = 25;
  static constexpr std::pair<int, int> TAIL_ROWS{127, 158};
  static constexpr Point NAME_AT{18, 6};
  static constexpr Colour NAME_COLOUR{206, 112, 255};
  static constexpr std::uint64_t DOUBLE_CLICK_MS = 350;

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }
  std::optional<int> label_frame() const override { return 32; }
  Point label_pos() const override { return {91, 13}; }

  void on_open() override;
  void on_close() override { tooltip.reset(); }

  bool _double(std::uint32_t slot);
  void _use();

  std::function<void(std::int64_t slot)> battle_pick;
  std::string actor;
  std::optional<std::uint32_t> selected;
  // The item type the selected slot held when it was picked.
  std::uint32_t selected_type = 0;
  std::pair<std::optional<std::uint32_t>, std::uint64_t> _last_click{std::nullopt, 0};
  // The millisecond clock (SDL's by default).
  std::function<std::uint64_t()> ticks;

 protected:
  SDL_Surface* _load() override;
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  gfx::Surface art_;
};

}  // namespace ks2::client::ui::panels
