// The server screen: this client's one server in an ornate panel (tabs, load legend, the
// selected slot with its load bar and name, a note), with Back and Next at the bottom
// right. Back (or Escape) returns to the information pages; Next (or Return) opens the
// connection inside a five-second window and moves on to the login screen once the
// server has answered the handshake on a live connection.
//
// The connect window: Next puts up a held "Connecting to server..." and asks the shell to
// connect in the background. An attempt that ends without a standing connection is tried
// again RETRY_PAUSE later while the window is open; a hanging one is waited for. When the
// window runs out, whatever is out is dropped and "Server is offline, please try again
// later!" is held until any mouse button or key. Everything runs on the main thread.
#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/gfx/surface.h"
#include "client/screens/effects.h"
#include "client/screens/front.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"
#include "client/ui/toast.h"

namespace ks2::client::screens::server {

using front::Rect;

inline constexpr std::string_view BG = "system/c1meu005c.jpg";
inline constexpr std::string_view UI_SHEET = "system/c1meu010.MDA";

inline constexpr int F_PANEL = 0;
inline constexpr int F_BACK = 5;
inline constexpr int F_NEXT = 6;
inline constexpr int F_LOW = 8;
inline constexpr std::array<int, 5> LEGEND_FRAMES{8, 9, 10, 11, 12};
inline constexpr Point PANEL_TL{66, 82};
inline constexpr int LEGEND_X = 43;
inline constexpr std::array<int, 5> LEGEND_Y{78, 118, 157, 197, 235};
inline constexpr gfx::Size LEGEND_BAR_SIZE{33, 8};

struct Tab {
  std::string_view label;
  int frame;
  bool active;
  Point centre;
};
inline constexpr std::array<Tab, 4> TABS{{
    {"SERVER I-V", 1, true, {207, 100}},
    {"Wonder", 2, false, {312, 99}},
    {"Dynasty", 3, false, {409, 99}},
    {"Battle", 4, false, {508, 99}},
}};

inline constexpr Point SERVER_BAR_C{232, 133};
inline constexpr gfx::Size SERVER_BAR_SIZE{32, 8};
inline constexpr Rect SEL_BOX{180, 122, 104, 40};
inline constexpr Point SERVER_NAME_C{232, 150};
inline constexpr std::string_view SERVER_NAME = "Thessil";
inline constexpr Point BOTTOM_NOTE_C{232, 300};
inline constexpr Point BACK_C{726, 500};
inline constexpr Point NEXT_C{726, 557};
inline constexpr Point BACK_STAR{772, 500};
inline constexpr Point NEXT_STAR{772, 557};
inline constexpr double HOVER_SPEED = 14.0;
inline constexpr gfx::Rgba GOLD{232, 200, 128, 255};
inline constexpr gfx::Rgba SEL_YELLOW{250, 226, 96, 255};

// The connect window.
inline constexpr double CONNECT_WINDOW = 5.0;
inline constexpr double RETRY_PAUSE = 0.4;
inline constexpr std::string_view CONNECTING_LINE = "Connecting to server...";
inline constexpr std::string_view OFFLINE_LINE = "Server is offline, please try again later!";
inline constexpr gfx::Rgba BOX_INK = SEL_YELLOW;
// A retried attempt is never bounded below this.
inline constexpr double MIN_ATTEMPT = 0.2;

class ServerScreen : public Screen {
 public:
  using Screen::Screen;

  ScreenKind kind() const override { return ScreenKind::Server; }
  void on_enter() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;

  gfx::Surface _load_bg(std::string_view rel);
  SDL_Surface* _ui(int index, double hue);
  SDL_Surface* _ui(int index);
  Rect _rect(int frame, Point center);
  std::optional<std::string> _hit(Point pos);
  void _activate(std::string_view name);
  void _draw_server(SDL_Surface* surface, double t);
  static gfx::Surface _pop(SDL_Surface* surf, double h, double pop = 1.07);

  // ---- The connect window
  bool connecting() const { return _connect_since.has_value(); }
  void _begin_connect();
  void _tick_connect();
  void _go_back();
  void _cancel();
  void _give_up();
  void _dismiss();
  // The session has answered the handshake on a connection that is still up.
  bool _can_login() const;

  std::shared_ptr<ui::MixedFont> font;
  std::shared_ptr<ui::MixedFont> font_note;
  std::optional<std::string> _pressed;
  std::map<std::string, double, std::less<>> anim;  // button name to its hover level
  gfx::Surface bg;
  std::optional<effects::SpriteAnim> back_star, back_starglow, back_glowbar;
  std::optional<effects::SpriteAnim> next_star, next_starglow, next_glowbar;
  std::optional<effects::SpriteAnim> srv_star;
  std::unique_ptr<ui::Toast> box;
  std::optional<double> _connect_since;
  std::optional<double> _retry_at;
  bool offline = false;

  // The monotonic clock in seconds and the window's length, which tests replace.
  std::function<double()> clock;
  double connect_window = CONNECT_WINDOW;
};

}  // namespace ks2::client::screens::server
