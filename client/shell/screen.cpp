#include "client/shell/screen.h"

#include <utility>

#include "client/shell/app.h"

namespace ks2::client::screens {

void Screen::set_hover(std::optional<std::string> name) {
  if (name && name != hover && app && app->audio) app->audio->play_effect("ButtonHover");
  hover = std::move(name);
}

}  // namespace ks2::client::screens
