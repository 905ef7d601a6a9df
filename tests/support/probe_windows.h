// Windows for the window framework's tests: a ProbeWindow whose constants are given and
// whose hooks record what reached them, a drag source and a drop target, and a registry
// of them for a window manager.
//
//   auto log = std::make_shared<ks2::test::ProbeLog>();
//   client::ui::WindowManager wm(*app, {}, nullptr, ks2::test::probe_types(log));
//   wm.open("a");
//   auto& a = ks2::test::probe(wm, "a");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/manager.h"
#include "client/ui/window.h"
#include "client/ui/window_types.h"

namespace ks2::test {

using client::Event;
using client::EventType;
using client::Point;
using client::ui::Rect;
using client::ui::WindowTraits;

// Calls in order, as "open:a", "close:a", "update:a", "content:a:<kind>", "key:a".
struct ProbeLog {
  std::vector<std::string> calls;
  std::size_t count(const std::string& call) const;
};

class ProbeWindow : public client::ui::Window {
 public:
  ProbeWindow(client::App& app, const client::ui::Character& character, WindowTraits traits,
              std::shared_ptr<ProbeLog> log);
  const WindowTraits& traits() const override { return traits_; }

  void on_open() override;
  void on_close() override;
  void update(double dt) override;
  bool wants_keys() const override { return wants; }
  std::pair<int, int> scroll_extent() const override { return extent; }

  // Knobs.
  bool consume_press = false;  // content_event takes left presses
  bool consume_right = false;  // content_event takes right presses (with content_right)
  bool keep_right = false;     // keeps_right_click answers true
  bool wants = false;
  bool consume_keys = true;
  std::pair<int, int> extent{0, 0};
  std::function<void()> close_hook;  // runs inside on_close
  std::function<void()> press_hook;  // runs when content_event gets a left press
  // What reached content_event.
  std::vector<std::pair<EventType, Point>> content;
  int key_events = 0;

 protected:
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  bool keeps_right_click(Point) const override { return keep_right; }
  void setup() override { setup_actions(); }

  WindowTraits traits_;
  std::shared_ptr<ProbeLog> log_;
};

class CarryWindow final : public ProbeWindow, public client::ui::DragSource {
 public:
  using ProbeWindow::ProbeWindow;
  std::optional<client::ui::Carry> carrying() override { return carry; }
  void cancel_carry() override {
    carry.reset();
    ++cancels;
  }
  std::optional<client::ui::Carry> carry;
  int cancels = 0;
};

class DropWindow final : public ProbeWindow, public client::ui::DropTarget {
 public:
  using ProbeWindow::ProbeWindow;
  bool accept_drop(const client::ui::Carry& payload, Point pos) override {
    drops.emplace_back(payload, pos);
    return answer;
  }
  bool answer = true;
  std::vector<std::pair<client::ui::Carry, Point>> drops;
};

// Traits of a probe window at `pos` on MapMenu frame `frame` (240 x 160 for frame 0,
// with its close box, title band and arrows as window_art.h paints them).
WindowTraits probe_traits(std::string_view key, Point pos, int frame = 0, bool modal = false);

// A key too long to live inside a string object: a window under it catches a key read
// after its string was freed.
inline constexpr std::string_view LONG_KEY = "a-window-whose-key-is-longer-than-a-short-string";

// The registry of the manager tests: "a", "b", "c" (frame 0 at (40, 40), (120, 100),
// (200, 160)), "modal" (frame 1 at (320, 250), MODAL, not closable), "modal2" (likewise at
// (340, 270)), "src" (a CarryWindow at (20, 300)), "dst" (a DropWindow at (400, 300)) and
// "inert" (a plain window at (400, 60), no drop hook) and one under LONG_KEY at (520, 380).
const client::ui::WindowTypes& probe_types(std::shared_ptr<ProbeLog> log);

template <class T = ProbeWindow>
T& probe(client::ui::WindowManager& wm, std::string_view key) {
  return dynamic_cast<T&>(*wm.get(key));
}

Event press(Point pos, int button = 1);
Event release(Point pos, int button = 1);
Event motion(Point pos);
Event wheel(int y);
Event key(std::int32_t code);

}  // namespace ks2::test
