// The window registry: the one table from window key (a short lower-case word) to the
// window class that the key names. The window manager looks a key up here the first
// time it is asked for that window; nothing else builds these windows.
//
// The table is filled in one place, window_types() in window_types.cpp, the first time
// it is asked for (never during static initialisation). A key whose window is not built
// yet stands with a placeholder window, a plain box that says so. Adding or finishing a
// window: write the class (its WindowTraits key equal to the table key) and put
// `make_window<YourWindow>` in its entry; the registry test then checks that the class's
// key, MODAL and CLOSABLE agree with the entry.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/ui/window.h"

namespace ks2::client::ui {

struct WindowType {
  using Make = std::function<std::unique_ptr<Window>(App&, const Character&)>;
  std::string_view key;
  std::string_view class_name;  // the window class the key names
  bool modal = false;           // the class's MODAL and CLOSABLE, as the table states them
  bool closable = true;
  Make make;                    // builds the window (a placeholder while it is not built)
  bool placeholder = false;
};

class WindowTypes {
 public:
  explicit WindowTypes(std::vector<WindowType> entries) : entries_(std::move(entries)) {}
  // The entry of `key`, or null for a key the table does not hold (not an error).
  const WindowType* find(std::string_view key) const;
  const std::vector<WindowType>& entries() const { return entries_; }

 private:
  std::vector<WindowType> entries_;
};

// The game's table (its 51 windows and the bag panel under "bag"), filled on first use
// and never changed.
const WindowTypes& window_types();

// What a player calls the window of `key` ("The skill window"), or "This window".
std::string_view player_name(std::string_view key);

// The window that stands in for a class not built yet: a fallback box centred on the
// interface, titled in the player's words ("The skill window") and "is not built yet.",
// never with a class name, with the entry's key,
// MODAL and CLOSABLE (a modal stand-in closes on any click, so it cannot trap the player).
class PlaceholderWindow final : public Window {
 public:
  inline static const std::string_view NOT_BUILT = "is not built yet.";
  inline static const std::string_view CLICK_TO_CLOSE = "(a click closes this)";
  PlaceholderWindow(App& app, const Character& character, const WindowType& type);
  const WindowTraits& traits() const override { return traits_; }
  bool handle_event(const Event& event) override;
  std::string_view class_name() const { return class_name_; }
  std::string_view player_name() const { return player_name_; }

 protected:
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  WindowTraits traits_;
  std::string_view class_name_;
  std::string_view player_name_;
};

}  // namespace ks2::client::ui
