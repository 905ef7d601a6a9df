// The window manager: one per world screen. It builds each window by key from the
// registry on first use and keeps it for its own life (so a window remembers where it
// was dragged and what was selected; a closed one lets go of its frame), keeps the stack
// of open windows with modal windows in front, routes input to them, takes off the screen
// the windows that ask to close, updates and draws the open windows and the frontmost
// window's hover card, and carries an item dragged out of one window and released over
// another.
//
// Keys are its vocabulary: the HUD, the world screen's keys and flows and the windows
// themselves say open("inventory"), toggle("worldmap"), get("confirm"). Every way off
// the screen goes through one exit, which runs the window's on_close and plays
// "Button03"; coming on screen plays "Button01" and runs on_open.
//
// Routing (handle_event; true when a window consumed the event, which the world then
// ignores):
//   key press     the frontmost window typing into a field, else nobody
//   motion        every open window (never consumed)
//   press/release/wheel while a modal window is open: that window, wherever the pointer is
//   wheel         the frontmost window under the pointer
//   left release  first a cross-window drop, then as a press
//   press/release front to back until a window consumes it; a press raises the window
//                 that took it (above the windows open before the press, below any the
//                 press itself opened); a click on a window that it did not use is still
//                 consumed
//
// Hooks may open and close windows while they run: every loop runs over a copy of the
// stack, and closing a window that is no longer open does nothing, so no on_close runs
// twice. Main thread only.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/events.h"
#include "client/ui/window.h"
#include "client/ui/window_types.h"
#include "core/seam.h"

namespace ks2::client::screens {
class WorldScreenBase;
}

namespace ks2::client::ui {

class WindowManager {
 public:
  // `types` is the registry to build from (the game's table unless a test gives its own).
  WindowManager(App& app, Character character, screens::WorldScreenBase* world = nullptr,
                const WindowTypes& types = window_types());
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // The window of `key`, built and kept on first use; never opens it. Null for a key the
  // registry does not hold (nothing is built or kept).
  Window* get(std::string_view key);
  bool is_open(std::string_view key) const;
  bool any_open() const { return !order_.empty(); }
  // The frontmost open modal window's key.
  std::optional<std::string> modal() const;
  // Some open window covers the interface point.
  bool covers(Point pos) const;
  // Some open window is typing into a field.
  bool wants_keys() const;
  // Every open window lets go of its typed field.
  void blur();

  // Puts the window on screen ("Button01", on_open), or raises an open one silently
  // (behind any modal window; on_open runs again). A modal window coming on screen ends
  // every drag in progress: carried items go back and dragged windows stay where they are.
  void open(std::string_view key);
  // Moves an open window to the front (behind any modal window) without running its
  // on_open; nothing for a key that is not open.
  void raise(std::string_view key);
  // Takes the window off the screen if it is open.
  void close(std::string_view key);
  void toggle(std::string_view key);
  // Closes the frontmost window; false when none was open.
  bool close_top();
  void close_all();

  bool handle_event(const Event& event);
  // Per-frame update of the open windows, then the reaping of closed ones.
  void update(double dt);
  // The open windows back to front, then at most one hover card (the frontmost one's).
  KS2_TEST_SEAM void draw(SDL_Surface* surface);
  // The two halves of draw, for a screen that draws boxes of its own over the windows:
  // the hover card goes over them too, never cut by their edges.
  void draw_windows(SDL_Surface* surface) { _draw_windows(surface); }
  void draw_tip(SDL_Surface* surface);

  // The open windows' keys, back to front.
  const std::vector<std::string>& order() const { return order_; }
  // The bag slots the open windows hold staged (Window::staged_slots).
  std::set<std::int64_t> staged_slots() const;
  App& app;
  Character character;
  screens::WorldScreenBase* world;
  // Where the pointer is now, in interface coordinates (the wheel and the hover card
  // read it). By default SDL's mouse state mapped through App::ui_pos.
  std::function<Point()> pointer;

 private:
  // Takes the key by value: callers pass entries of the stack it erases from.
  void _drop(std::string key);
  void _float_modals();
  bool _cross_drop(Point pos);
  void _reap();
  void _draw_windows(SDL_Surface* surface);
  Window* _open_window(const std::string& key) const;
  // Ends every drag in progress (a modal box took the pointer).
  void _interrupt_drags();

  const WindowTypes& types_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> built_;
  std::vector<std::string> order_;
};

}  // namespace ks2::client::ui
