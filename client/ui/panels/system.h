// The system windows of the world: the Settings window (fourteen checkboxes, the volume
// wedge, Save / Help / Discuss / Quit) and the Exit Game menu (reselect a character, log
// off, quit, or resume play).
//
// The Settings window is transactional: edits live in the window and the audio ones are
// heard at once, but only Save commits them (the application's settings, the settings
// file, the server's three social preferences); every other way out restores the last
// committed state, audio included.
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
#include "core/json.h"
#include "rules/install/settings.h"

namespace ks2::client::ui::panels {

class SettingsWindow final : public Window {
 public:
  // The board's checkboxes, where the install paints them (rules/install/settings.h).
  using Check = rules::install::settings::Check;
  struct TextButton {
    std::string_view name;
    int x, y;
    int normal, hover, pressed;
  };
  static constexpr std::string_view SHEET = rules::install::settings::SHEET;
  static constexpr Point BOX{20, 20};
  static constexpr const std::array<Check, 14>& CHECKS = rules::install::settings::CHECKS;
  // Every key but these starts ticked when nothing is saved for it (design name: DEFAULTS,
  // the 11 keys ticked by default, held here as the three that are not).
  static constexpr std::array<std::string_view, 3> NOT_DEFAULT{"full_mode", "recording", "refuse_msg"};
  static constexpr Rect VOL_MINUS{143, 142, 20, 18};
  static constexpr Rect VOL_PLUS{289, 142, 21, 18};
  static constexpr Point VOL_FILL_AT{171, 133};
  static constexpr int VOL_FILL_FRAME = 1;
  static constexpr int VOL_STEPS = 10;
  static constexpr int VOL_BAR_PITCH = 11;
  // What Help and Discuss say: neither has a page of its own in the world.
  static constexpr std::string_view HELP_LINE =
      "Help is on the information pages, after Start on the main menu.";
  static constexpr std::string_view DISCUSS_LINE = "This server has no forum: talk to players on the chat.";
  static constexpr std::array<TextButton, 4> BUTTONS{{
      {"save", 37, 365, 8, 9, 10},
      {"help", 226, 365, 11, 12, 13},
      {"discuss", 36, 404, 14, 15, 16},
      {"quit", 221, 402, 17, 18, 19},
  }};
  static constexpr WindowTraits TRAITS{.sheet = SHEET,
                                       .frame = 0,
                                       .key = "settings",
                                       .pos = {204, 59},
                                       .close = {332, 29, 32, 32},
                                       .drag_h = 65};

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  static bool is_default(std::string_view key);
  // {"flags": {...}, "volume": step}, a copy of the window's state.
  core::Json _snapshot() const;
  // Adopts the flags and volume of a settings mapping and pushes the audio ones.
  void _apply(const core::Json& values);
  // Commits: the application's settings, the settings file, the baseline, the server.
  void _persist();
  std::optional<std::string> _hit(Point pos) const;
  void _activate(const std::string& name);

  void on_open() override;
  void on_close() override;

  std::map<std::string, bool, std::less<>> flags;
  int volume = 8;
  std::optional<std::string> hot;
  std::optional<std::string> pressed;
  core::Json _committed;
  SDL_Surface* tick = nullptr;
  SDL_Surface* vol_fill = nullptr;
  std::map<std::string, std::array<SDL_Surface*, 3>, std::less<>> btn_art;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  void _read_flags(const core::Json& values);
  void _push_audio() const;
};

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
