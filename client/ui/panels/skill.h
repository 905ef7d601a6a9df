// The Skill window and its "Set your hotkey" prompt.
//
// The Skill window lists the character's skill table as the server pushed it (name,
// level, the talent it holds, its hotkey) with a description well for the selected skill,
// the unspent talent and what one click of Upgrade Skill costs. A left click selects a
// row (on its Hot Keys cell it also opens the prompt), a right click puts the skill on
// the Alt+1 default or takes it off, and Upgrade Skill sends one upgrade a click, again
// while held. The server owns every number; the window predicts nothing and reads the
// session's upgrade answers once a frame while it is open.
//
// The hotkey prompt is the one-line prompt box with other contents: it takes Alt plus a
// letter or digit for the skill's own key (the skill hotkey rules of
// client/ui/skillkeys) and saves it on Enter or Confirm. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/net/session/mirror.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

class SkillWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 21,
                                       .key = "skill",
                                       .pos = {0, 78},
                                       .close = {332, 36, 32, 32},
                                       .drag_h = 72,
                                       .up = Rect{330, 225, 20, 21},
                                       .down = Rect{330, 250, 20, 21},
                                       .content_right = true};
  static constexpr Rect LIST{16, 102, 304, 168};
  static constexpr int ROW_TOP = 103, ROW_H = 18;
  static constexpr int COL_NAME = 17, COL_LEVEL = 160, COL_HOTKEY = 245;
  static constexpr int INVESTED_DX = 22;
  static constexpr int HOTKEY_PAD = 8;
  static constexpr Rect DESC{16, 281, 334, 86};
  static constexpr int DESC_PAD = 4, DESC_LINE = 14;
  static constexpr Rect TALENT{111, 384, 109, 18};
  static constexpr Rect UPGRADE{111, 418, 109, 18};
  static constexpr Rect UPGRADE_BTN{232, 399, 121, 21};
  static constexpr std::string_view HOTKEY = "Alt+1";
  static constexpr double HOLD_EVERY = 0.15;
  static constexpr std::string_view PICK_FIRST = "Pick a skill first.";
  using Message = std::pair<std::string, Colour>;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override {
    return {static_cast<int>(skills().size()), _rows_visible()};
  }

  const std::vector<net::session::SkillRow>& skills() const;
  net::Session* _session() const;
  // The row of the selected skill in the current table; nothing when it is not there.
  std::optional<net::session::SkillRow> selected_row() const;
  std::int64_t _cap() const;
  static constexpr int _rows_visible() { return LIST.h / ROW_H; }
  std::optional<int> _row_at(Point pos) const;
  HoldRepeat& _hold();
  void _upgrade();
  bool _held_upgrade();
  void _bind(const net::session::SkillRow& row);
  void _ask_hotkey(const net::session::SkillRow& row);
  std::string hotkey_text(const net::session::SkillRow& row, std::uint32_t bound);
  void _report_level(const net::session::SkillAck& answer);
  // The description well's lines, as _draw_desc draws them.
  std::vector<Message> desc_lines(const std::optional<net::session::SkillRow>& row, std::uint32_t bound);

  // The skill of the selected row, by id: a new table that moves or drops it never turns
  // a held Upgrade Skill onto another skill.
  std::optional<std::uint32_t> selected;
  bool hot_upgrade = false;
  std::optional<Message> message;
  std::optional<HoldRepeat> _holding;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool keeps_right_click(Point pos) const override { return _row_at(pos).has_value(); }
  void draw_content(SDL_Surface* surface) override;
  void _draw_desc(SDL_Surface* surface, const std::optional<net::session::SkillRow>& row,
                  std::uint32_t bound);
};

class SkillHotkeyWindow final : public GuildNameWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "skillhotkey");
  static constexpr PromptTraits PROMPT{"Set your hotkey", 1};
  using GuildNameWindow::GuildNameWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  // Points the box at `skill_id` (0 for none), showing the key it holds now.
  void open_for(std::int64_t skill_id);
  void open_for(const NpcService&) override { open_for(std::int64_t{0}); }
  // Saves the key (an empty field takes the skill's key off) and closes.
  void _confirm() override;
  bool content_key(const Event& event) override;

  std::int64_t skill_id = 0;
  std::string label_key;
  std::string refused;

 protected:
  void setup() override;
  void draw_content(SDL_Surface* surface) override;
};

}  // namespace ks2::client::ui::panels
