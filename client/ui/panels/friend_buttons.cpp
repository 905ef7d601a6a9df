/*
 * Turns pointer events into clicks on named boxes and draws the glow that answers them. The event
 * method keeps two names, the label under the pointer and the one the left button went down on,
 * and draw lights the held one before the hovered one. A window passes an event to event first,
 * acts on the name it answers, then gives that answer to took to learn whether the event was
 * consumed.
 */
#include "client/ui/panels/friend_buttons.h"

#include "client/shell/reach.h"
#include "core/text.h"

namespace ks2::client::ui::panels {

void play_click(App& app) {
  if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
}

std::optional<std::string_view> label_at(std::span<const PaintedLabel> labels, Point pos) {
  for (const PaintedLabel& l : labels)
    if (l.box.contains(pos)) return l.name;
  return std::nullopt;
}

void glow_label(const Window& window, SDL_Surface* surface, std::span<const PaintedLabel> labels,
                const std::optional<std::string_view>& name) {
  if (!name) return;
  for (const PaintedLabel& l : labels)
    if (l.name == *name)
      return Window::_brighten(surface, window.rect_at(l.box.x, l.box.y, l.box.w, l.box.h));
}

// The whole text is checked before anything is appended, so one unprintable character refuses all
// of it. The limit counts characters, not bytes: with a limit of 5, "abcd" and a typed "xy" give
// "abcdx" and true.
bool type_printable(std::string& line, std::string_view typed, std::size_t limit) {
  const std::u32string cps = core::text::to_u32(typed);
  if (cps.empty()) return false;
  for (const char32_t c : cps)
    if (!core::text::is_printable(c)) return false;
  bool took = false;
  for (const char32_t c : cps) {
    if (core::text::length(line) >= limit) break;
    line += core::text::from_code_point(c);
    took = true;
  }
  return took;
}

std::optional<std::string_view> FriendButtons::hit(Point pos) const {
  return label_at(labels_, pos);
}

std::optional<std::string_view> FriendButtons::event(Window& window, const Event& e, Point pos) {
  switch (e.type) {
    case EventType::MOUSEMOTION:
      hot = hit(pos);
      return std::nullopt;
    case EventType::MOUSEBUTTONDOWN:
      if (e.button == 1) pressed = hit(pos);
      return std::nullopt;
    case EventType::MOUSEBUTTONUP: {
      if (e.button != 1) return std::nullopt;
      // The hold is cleared before the test below, so a release away from the label ends it too.
      const std::optional<std::string_view> held = std::exchange(pressed, std::nullopt);
      if (!held || hit(pos) != held) return std::nullopt;
      play_click(window.app);
      return held;
    }
    default:
      return std::nullopt;
  }
}

bool FriendButtons::took(const Event& e, Point pos, const std::optional<std::string_view>& clicked) const {
  if (clicked) return true;
  return e.type == EventType::MOUSEBUTTONDOWN && hit(pos).has_value();
}

void FriendButtons::draw(const Window& window, SDL_Surface* surface) const {
  glow_label(window, surface, labels_, pressed ? pressed : hot);
}

}  // namespace ks2::client::ui::panels
