#include "client/ui/panels/world_asks.h"

#include "client/shell/app.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/window.h"

namespace ks2::client::ui {

WorldAsks* world_asks(const Window& window) {
  if (window.manager && window.manager->world) {
    if (auto* asks = dynamic_cast<WorldAsks*>(window.manager->world)) return asks;
  }
  return dynamic_cast<WorldAsks*>(window.app.active.get());
}

Toast* notice_box(const Window& window) {
  if (window.manager && window.manager->world) return window.manager->world->toast();
  auto* world = dynamic_cast<screens::WorldScreenBase*>(window.app.active.get());
  return world ? world->toast() : nullptr;
}

}  // namespace ks2::client::ui
