/*
 * Compares new hover names and interface parts with the previous ones.
 */
#include "client/shell/screen.h"

#include <utility>

#include "client/gfx/surface.h"
#include "client/shell/app.h"

namespace ks2::client::screens {

void Screen::set_hover(std::optional<std::string> name) {
  // Must run before the assignment below, which overwrites the name compared against.
  if (name && name != hover && app && app->audio) app->audio->play_effect("ButtonHover");
  hover = std::move(name);
}

std::optional<std::vector<SDL_Rect>> changed_parts(const std::vector<UiPart>& was,
                                                   const std::vector<UiPart>& now) {
  if (was.size() != now.size()) return std::nullopt;
  std::vector<SDL_Rect> out;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (was[i].key == now[i].key) continue;
    // The union also covers the place left: x 0 to 10 moved to 20 to 30 gives 0 to 30.
    const SDL_Rect area = gfx::rect_union(was[i].area, now[i].area);
    if (area.w > 0 && area.h > 0) out.push_back(area);
  }
  return out;
}

}  // namespace ks2::client::screens
