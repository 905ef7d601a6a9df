// The information pages: seven short articles chosen by gold tabs down the right, the
// selected one word-wrapped into a panel on the left and scrolled by two arrows or the
// wheel. Next (or Return) leads to the server screen, Escape back to the menu. Help on the
// menu opens them on Getting Started.
//
// The articles are fixed English texts shown as written in every language.
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/effects.h"
#include "client/screens/front.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"

namespace ks2::client::screens::info {

using front::Rect;

inline constexpr std::string_view BG = "system/c1meu005c.jpg";
inline constexpr std::string_view UI_SHEET = "system/c1meu005c.MDA";
inline constexpr int F_PANEL = 0;
inline constexpr int F_NEXT = 8;
inline constexpr int F_UP = 9;
inline constexpr int F_DOWN = 12;

struct Tab {
  std::string_view title;
  int frame;
  std::string_view key;
  int cy;
};
inline constexpr std::array<Tab, 7> TABS{{
    {"News", 1, "news", 161},
    {"Terms of Use", 2, "terms", 206},
    {"Getting Started", 3, "getting", 258},
    {"Announcement", 4, "announce", 306},
    {"Strategy Guide", 5, "strategy", 356},
    {"Game Forum", 6, "forum", 404},
    {"FAQ", 7, "faq", 453},
}};

inline constexpr int TAB_RIGHT_X = 756;
inline constexpr int TAB_STAR_X = 786;
inline constexpr Point NEXT_CENTER{726, 560};
inline constexpr Point NEXT_STAR{772, 560};
inline constexpr Point PANEL_TL{64, 86};
inline constexpr Rect TEXT_RECT{PANEL_TL.x + 26, PANEL_TL.y + 30, 290, 316};
inline constexpr Point ARROW_UP_C{PANEL_TL.x + 250, PANEL_TL.y + 372};
inline constexpr Point ARROW_DN_C{PANEL_TL.x + 286, PANEL_TL.y + 372};
inline constexpr double HOVER_SPEED = 14.0;
inline constexpr int LINE_H = 17;
inline constexpr gfx::Rgba WHITE{232, 230, 220, 255};
inline constexpr gfx::Rgba RED{206, 96, 96, 255};
inline constexpr gfx::Rgba GOLD{232, 200, 128, 255};

// One paragraph: kind "h" (heading), "r" (subheading) or "" (body), and its text.
struct Paragraph {
  std::string_view kind;
  std::string_view text;
};
// The article of `key` (empty for a key that names none).
const std::vector<Paragraph>& CONTENT(std::string_view key);
bool has_article(std::string_view key);

class InfoScreen : public Screen {
 public:
  using Screen::Screen;

  struct Row {
    std::string kind;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Level {
    double hover = 0.0;
  };

  ScreenKind kind() const override { return ScreenKind::Info; }
  void on_enter() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;

  gfx::Surface _load_bg(std::string_view rel);
  SDL_Surface* _ui(int index);
  void _rewrap();
  int _max_scroll() const;
  Rect _tab_rect(int frame, int cy);
  Rect _next_rect();
  static Rect _arrow_rect(Point center);
  std::optional<std::string> _hit(Point pos);
  void _activate(std::string_view name);

  void _draw_tab(SDL_Surface* surface, std::string_view key, int frame, int cy);
  void _draw_arrows(SDL_Surface* surface, double t);
  void _draw_text(SDL_Surface* surface);
  static gfx::Surface _pop(SDL_Surface* surf, double h, double pop = 1.06);

  std::shared_ptr<ui::MixedFont> font;
  std::shared_ptr<ui::MixedFont> font_h;
  std::string active;
  std::optional<std::string> _pressed;
  int scroll = 0;
  // Kept in the order the tabs, then "next", "up" and "down".
  std::vector<std::pair<std::string, Level>> anim;
  gfx::Surface bg;
  std::vector<Row> _wrapped;
  std::map<std::string, effects::SpriteAnim, std::less<>> stars;
  std::map<std::string, effects::SpriteAnim, std::less<>> starglows;
  std::map<std::string, effects::SpriteAnim, std::less<>> glowbars;
  std::optional<effects::SpriteAnim> next_star;
  std::optional<effects::SpriteAnim> next_starglow;
  std::optional<effects::SpriteAnim> next_glowbar;

  // The hover level of a control (0 for a name that is none of them).
  double level(std::string_view name) const;
};

}  // namespace ks2::client::screens::info
