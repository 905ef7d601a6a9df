/*
 * Looks up the world behind a window, trying its manager first and the application's active screen
 * second.
 */
#include "client/ui/panels/world_asks.h"

#include "client/shell/reach.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/window.h"

namespace ks2::client::ui {

WorldAsks* world_asks(const Window& window) {
  if (window.manager && window.manager->world) {
    // A manager's world that fails this cast falls through to the active screen.
    if (auto* asks = dynamic_cast<WorldAsks*>(window.manager->world)) return asks;
  }
  return dynamic_cast<WorldAsks*>(reach::active(window.app));
}

Toast* notice_box(const Window& window) {
  // Here the manager's world is final.
  if (window.manager && window.manager->world) return window.manager->world->toast();
  auto* world = dynamic_cast<screens::WorldScreenBase*>(reach::active(window.app));
  return world ? world->toast() : nullptr;
}

}  // namespace ks2::client::ui
