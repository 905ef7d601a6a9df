// The fight's skill list: a drawn panel from which a fighter (the character, or the pet
// with "Alt+2" as its hotkey) picks the skill to cast next. It is not the world's Skill
// window. The battle gives it every event first and then reads what it answers: `rebind`
// (a right-clicked row to become the default skill), `closed`, and `chosen` (a row picked
// with the left button). Affordability is shown by colour alone: a row whose cost is above
// the caster's MP is drawn dim red and picked like any other.
//
// The list shows at most MAX_SHOWN rows (the panel has no scrolling); only drawn rows can
// be hovered or picked, and a skill past them stays reachable by its hotkey.
//
// Main thread only; the fonts come from the shared font cache.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/events.h"
#include "client/ui/font.h"
#include "rules/skills/row.h"

namespace ks2::client::world {

struct PickerRect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool holds(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  friend bool operator==(const PickerRect&, const PickerRect&) = default;
};

class SkillPicker {
 public:
  using Row = rules::skills::SkillRow;

  static constexpr PickerRect PANEL{323, 30, 142, 460};
  static constexpr int PAD = 8;
  static constexpr int HEAD_H = 64;
  static constexpr int ROW_TOP = 97;
  static constexpr int ROW_H = 18;
  static constexpr int NAME_H = 20;
  // Rows whose bottom stays within the panel above the name band: 0 to 18.
  static constexpr int MAX_SHOWN = (PANEL.h - NAME_H - ROW_TOP) / ROW_H;
  static constexpr ui::Colour FILL{38, 52, 130};
  static constexpr ui::Colour HEAD_FILL{30, 42, 108};
  static constexpr ui::Colour BORDER{150, 175, 235};
  static constexpr ui::Colour TEXT{240, 240, 250};
  static constexpr ui::Colour TEXT_MP{232, 226, 150};
  static constexpr ui::Colour SELECT{214, 62, 190};
  static constexpr ui::Colour ACCENT{236, 120, 214};
  static constexpr ui::Colour DEAR{236, 130, 130};
  static constexpr ui::Colour TIP_FILL{18, 18, 26};
  static constexpr std::string_view TIP = "Right-click to set default skill, {hotkey} to use";

  SkillPicker(std::vector<Row> rows, std::int64_t current_mp, std::string caster, std::int64_t bound = 0,
              std::string hotkey = "Alt+1");

  // True when the picker consumed the event.
  bool handle_event(const Event& event);
  void draw(SDL_Surface* surface);
  bool covers(Point pos) const { return PANEL.holds(pos); }

  // The short name (when it has one) and the rank's numeral, "P.Chaos II".
  static std::string title(const Row& row);
  // "Level: 5   Targets: 3".
  static std::string reach_line(const Row& row);
  // What one cast reaches: the row's own count, else the skill rules' count for its
  // rank and level.
  static std::int64_t targets_of(const Row& row);
  // The tooltip's lines: the turns and poison lines when the skill has them, then TIP.
  std::vector<std::string> tip_lines(const Row* row) const;

  PickerRect _row_rect(int i) const;
  // The drawn row under the point, or -1.
  int _row_at(Point pos) const;
  int _text(SDL_Surface* surface, int x, int y, std::string_view s, ui::Colour colour,
            ui::Font* font = nullptr);
  void _tooltip(SDL_Surface* surface, const PickerRect& rect, const Row* row);

  std::vector<Row> rows;
  std::int64_t current_mp = 0;
  std::string caster;
  std::int64_t bound = 0;
  std::string hotkey;
  int selected = -1;
  int hover = -1;
  bool closed = false;
  std::optional<Row> chosen;
  std::optional<Row> rebind;
  std::shared_ptr<ui::Font> font;
  std::shared_ptr<ui::Font> tip_font;
};

}  // namespace ks2::client::world
