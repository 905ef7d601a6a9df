// The Vault window (key "vault"): the Bank's 72 Vault slots as a 6 x 6 grid on two tabs,
// the saved gold, the withdraw and Save Money buttons and the Sort label, for the
// character's own Vault or the guild's. Stacks move between the Vault and the Equipment
// window's bag by dragging across (the window manager's cross-window drop). The window
// changes nothing itself: every action goes to the bank visit (VaultFlow, the bank
// teller flow), which asks for counts, sends the requests and says the refusals; what is
// drawn is the bank state the visit exposes, read afresh each frame.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/net/session/mirror.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

// The bank visit the Vault serves (the teller flow implements it).
class VaultFlow {
 public:
  virtual ~VaultFlow() = default;
  // The store of the visit's mode (nothing before its first push); whether it is the guild's.
  virtual const net::session::Vault* vault_state() const = 0;
  virtual bool guild_mode() const = 0;
  virtual void put(std::int64_t bag_slot) = 0;
  virtual void take(std::int64_t vault_slot) = 0;
  virtual void ask_gold(bool deposit) = 0;
  virtual void sort() = 0;
  // The Vault left the screen: the visit ends (once; a second call sends nothing).
  virtual void vault_closed() = 0;
};

class VaultWindow final : public Window, public DragSource, public DropTarget, public VaultTaker {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t;
    t.frame = 34;
    t.key = "vault";
    t.pos = {16, 72};
    t.close = {250, 5, 30, 28};
    t.drag_h = 40;
    return t;
  }();
  static constexpr Point GRID_ORIGIN{22, 76};
  static constexpr Point GRID_PITCH{40, 40};
  static constexpr Point SLOT{36, 36};
  static constexpr int COLS = 6;
  static constexpr int ROWS = 6;
  static constexpr int SLOTS = 72;
  static constexpr std::array<Rect, 2> TABS{{{20, 48, 43, 27}, {67, 48, 44, 27}}};
  static constexpr std::array<std::pair<int, int>, 2> TAB_ART{{{128, 129}, {130, 131}}};
  static constexpr Rect DEPOSIT{88, 348, 160, 18};
  static constexpr std::array<std::pair<std::string_view, Rect>, 2> BUTTONS{
      {{"withdraw", {40, 390, 80, 26}}, {"save", {156, 390, 92, 26}}}};
  static constexpr int DRAG_PX = 6;
  static constexpr Rect SORT{196, 51, 62, 22};
  static constexpr Rect TITLE_BLANK{190, 9, 36, 18};
  static constexpr Rect TITLE_INK{96, 9, 84, 18};
  static constexpr Rect GUILD_TITLE{60, 9, 172, 18};

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // The Vault shown: the visit's store, or the session's own bank without a visit.
  const net::session::Vault* state() const;
  bool guild() const { return flow != nullptr && flow->guild_mode(); }

  bool scroll_by(int rows) override;
  void on_close() override;
  std::optional<Carry> carrying() override;
  void cancel_carry() override;
  bool accept_drop(const Carry& payload, Point pos) override;
  bool has_flow() const override { return flow != nullptr; }
  void take(std::int64_t slot) override {
    if (flow) flow->take(slot);
  }

  static Rect _slot_rect(int i);
  static std::optional<int> _grid_at(Point pos);
  std::optional<int> _slot(std::optional<int> cell) const;

  int page = 0;
  std::optional<int> hot;
  std::optional<std::string> hot_button;
  bool hot_sort = false;
  std::optional<std::string> pressed;
  std::optional<std::pair<int, Point>> _press;
  std::optional<int> _drag_slot;
  Point pointer{};
  VaultFlow* flow = nullptr;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  SDL_Surface* _icon(std::uint32_t item_type);
  void _draw_guild_label(SDL_Surface* surface);
  std::optional<std::string> _button_at(Point pos) const;
  void _sound(std::string_view name) const;

  std::map<std::uint32_t, gfx::Surface> icons_;
  std::shared_ptr<SortArt> _sort_cache;
  bool text_logged_ = false;
};

}  // namespace ks2::client::ui::panels
