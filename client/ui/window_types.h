// The window registry: the one table from window key (a short lower-case word) to the
// window class that the key names. The window manager looks a key up here the first
// time it is asked for that window; nothing else builds these windows.
//
// The table is filled in one place, window_types() in window_types.cpp, the first time
// it is asked for (never during static initialisation). Adding a window: write the class
// (its WindowTraits key equal to the table key) and put `built<YourWindow>` in its entry;
// the registry test then checks that the class's key, MODAL and CLOSABLE agree with the
// entry.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/ui/window.h"
#include "core/seam.h"

namespace ks2::client::ui {

struct WindowType {
  using Make = std::function<std::unique_ptr<Window>(App&, const Character&)>;
  std::string_view key;
  std::string_view class_name;  // the window class the key names
  bool modal = false;           // the class's MODAL and CLOSABLE, as the table states them
  bool closable = true;
  Make make;  // builds the window
};

class WindowTypes {
 public:
  explicit WindowTypes(std::vector<WindowType> entries) : entries_(std::move(entries)) {}
  // The entry of `key`, or null for a key the table does not hold (not an error).
  const WindowType* find(std::string_view key) const;
  KS2_TEST_SEAM const std::vector<WindowType>& entries() const { return entries_; }

 private:
  std::vector<WindowType> entries_;
};

// The game's table (its 51 windows), filled on first use
// and never changed.
const WindowTypes& window_types();

}  // namespace ks2::client::ui
