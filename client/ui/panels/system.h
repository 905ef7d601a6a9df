// The system windows of the world: the Exit Game menu (reselect a character, log off,
// quit, or resume play).
//
// The menu is one authored panel (frame 3 of "system/c1meu074.MDA") with the four labels
// painted in; frames 4 to 11 are each button's hover and pressed overlays. It draws no
// text of its own. Leaving the world from it closes every open window through the
// window manager first, so that every window's close hook runs before the world goes.
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/ui/window.h"

namespace ks2::client::ui::panels {

class ExitWindow final : public Window {
 public:
  struct Button {
    std::string_view name;
    Point anchor;
    int hover_frame;
    int pressed_frame;
  };
  static constexpr std::string_view SHEET = "system/c1meu074.MDA";
  static constexpr std::array<Button, 4> BUTTONS{{
      {"reselect", {14, 64}, 4, 5},
      {"logoff", {40, 106}, 6, 7},
      {"quit", {40, 145}, 8, 9},
      {"resume", {40, 210}, 10, 11},
  }};
  static constexpr WindowTraits TRAITS{.sheet = SHEET,
                                       .frame = 3,
                                       .key = "exit",
                                       .pos = {(SCREEN_W - 326) / 2, (SCREEN_H - 254) / 2},
                                       .drag_h = 58,
                                       .closable = false};

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // The button whose overlay box holds the window-local point (first in BUTTONS wins).
  std::optional<std::string> _hit(Point pos) const;
  // Carries out a button: closes the menu (every window, for the three ways out of the
  // world), then acts.
  void _activate(const std::string& name);

  std::optional<std::string> hot;
  std::optional<std::string> pressed;
  std::map<std::string, std::pair<SDL_Surface*, SDL_Surface*>, std::less<>> art;

  // A press held when the menu leaves the screen is forgotten: a release elsewhere
  // never reaches the menu, and must not fire a button when it is opened again.
  void on_close() override { pressed.reset(); }

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

}  // namespace ks2::client::ui::panels
