#include "client/ui/panels/system.h"

#include "client/app.h"
#include "client/gfx/surface.h"
#include "client/ui/manager.h"

namespace ks2::client::ui::panels {

void ExitWindow::setup() {
  hot.reset();
  pressed.reset();
  for (const Button& b : BUTTONS) art[std::string(b.name)] = {sheet_frame(SHEET, b.hover_frame), sheet_frame(SHEET, b.pressed_frame)};
}

std::optional<std::string> ExitWindow::_hit(Point pos) const {
  for (const Button& b : BUTTONS) {
    const auto it = art.find(b.name);
    if (it == art.end() || !it->second.first) continue;
    const SDL_Surface* over = it->second.first;
    if (Rect{b.anchor.x, b.anchor.y, over->w, over->h}.contains(pos)) return std::string(b.name);
  }
  return std::nullopt;
}

bool ExitWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = _hit(pos);
    return false;
  }
  if (event.button != SDL_BUTTON_LEFT) return false;
  if (event.type == EventType::MOUSEBUTTONDOWN) {
    pressed = _hit(pos);
    return pressed.has_value();
  }
  if (event.type == EventType::MOUSEBUTTONUP) {
    const std::optional<std::string> released = std::move(pressed);
    pressed.reset();
    if (released && _hit(pos) == released) _activate(*released);
    return released.has_value();
  }
  return false;
}

void ExitWindow::_activate(const std::string& name) {
  const bool leaving = name == "quit" || name == "reselect" || name == "logoff";
  if (manager) {
    // Leaving the world takes every window off the screen through its close path (an
    // uncommitted settings preview is restored, every close hook runs); Resume closes
    // only the menu.
    if (leaving)
      manager->close_all();
    else
      manager->close(TRAITS.key);
  }
  if (name == "quit")
    app.running = false;
  else if (name == "reselect")
    app.reselect_character();
  else if (name == "logoff")
    app.log_off();
}

void ExitWindow::draw_content(SDL_Surface* surface) {
  for (const Button& b : BUTTONS) {
    const auto it = art.find(b.name);
    if (it == art.end()) continue;
    SDL_Surface* over = nullptr;
    if (pressed == b.name && hot == b.name)
      over = it->second.second;
    else if (hot == b.name && !pressed)
      over = it->second.first;
    if (!over) continue;
    const Rect at = rect_at(b.anchor.x, b.anchor.y, 0, 0);
    gfx::blit_blend(over, surface, at.x, at.y);
  }
}

}  // namespace ks2::client::ui::panels
