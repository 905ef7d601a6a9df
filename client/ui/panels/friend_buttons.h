// The labels painted into the friend windows' art (Confirm, Cancel, Next mail, Reply ...)
// made clickable: a window holds one FriendButtons over its table of boxes. It follows the
// label under the pointer and the label the left button went down on, reports a click
// (press and release on the same label) by the label's name with the click sound, and
// shows feedback only as an additive glow over the label's box. Main thread only.
#pragma once

#include <SDL.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/shell/events.h"
#include "client/ui/panels/friends.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

class FriendButtons {
 public:
  // design name: _btn_setup (the labels given, `hot` and `pressed` none).
  explicit FriendButtons(std::span<const PaintedLabel> labels = {}) : labels_(labels) {}

  // The first label (in table order) whose box holds the window-local point.
  std::optional<std::string_view> hit(Point pos) const;  // design name: _btn_hit
  // Motion sets `hot`, a left press sets `pressed`, a left release ends the hold and
  // answers the label when it lands on the held one ("Button01" plays through the
  // window's audio). Anything else changes nothing. Answers the clicked label or nothing.
  // design name: _btn_event
  std::optional<std::string_view> event(Window& window, const Event& event, Point pos);
  // Whether a window's content_event took the event: a click, or a press on a label.
  bool took(const Event& event, Point pos, const std::optional<std::string_view>& clicked) const;
  // The glow: the held label, else the hovered one; drawn last over the window's values.
  void draw(const Window& window, SDL_Surface* surface) const;  // design name: _btn_draw
  void reset() { hot.reset(), pressed.reset(); }

  std::optional<std::string_view> hot;
  std::optional<std::string_view> pressed;

 private:
  std::span<const PaintedLabel> labels_;
};

// The click sound of the interface, when the application has audio.
void play_click(App& app);
// The first label of `labels` whose box holds the window-local point.
std::optional<std::string_view> label_at(std::span<const PaintedLabel> labels, Point pos);
// The additive glow over the label named `name` (nothing for nothing).
void glow_label(const Window& window, SDL_Surface* surface, std::span<const PaintedLabel> labels,
                const std::optional<std::string_view>& name);
// Appends a typed text to a line of at most `limit` characters: every character must be
// printable (the plain space is, a tab is not); a text of several is cut where the line
// is full. False when nothing went in.
bool type_printable(std::string& line, std::string_view typed, std::size_t limit);

}  // namespace ks2::client::ui::panels
