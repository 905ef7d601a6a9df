#include "client/ui/panels/friend_buttons.h"

#include "client/app.h"

namespace ks2::client::ui::panels {

void play_click(App& app) {
  if (app.audio) app.audio->play_effect("Button01");
}

std::optional<std::string_view> FriendButtons::hit(Point pos) const {
  for (const PaintedLabel& l : labels_)
    if (l.box.contains(pos)) return l.name;
  return std::nullopt;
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
  for (const PaintedLabel& l : labels_) {
    const bool lit = pressed ? *pressed == l.name : hot == l.name;
    if (lit) Window::_brighten(surface, window.rect_at(l.box.x, l.box.y, l.box.w, l.box.h));
  }
}

}  // namespace ks2::client::ui::panels
