// The colours the development world's windows are drawn in (lettering, gold, steel labels,
// the pale rim round every frame, the panels' blue, the wells' near black, the close
// cross's red), and the plain rimmed panel most windows start from (a value well is
// detail::well, devworld_parts.h). A window of its own colours names them beside these.
#pragma once

#include <SDL.h>

#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::palette {

inline constexpr sketch::Rgba INK{255, 255, 255};
inline constexpr sketch::Rgba GOLD{240, 208, 120};
inline constexpr sketch::Rgba STEEL{70, 90, 130};
inline constexpr sketch::Rgba RIM{200, 190, 150};
inline constexpr sketch::Rgba PANEL{24, 32, 64};
inline constexpr sketch::Rgba WELL{12, 14, 28};
inline constexpr sketch::Rgba CROSS{240, 90, 80};

// A w x h panel: PANEL inside the rim, nothing on it.
inline sketch::Surface panel(int w, int h) {
  sketch::Surface s = sketch::canvas(w, h);
  sketch::button(s.get(), {0, 0, w, h}, PANEL, RIM, "");
  return s;
}

}  // namespace ks2::devkit::world::palette
