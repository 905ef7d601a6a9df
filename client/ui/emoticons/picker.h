// The face picker: a panel of every face over the chat bar, nine to a row in typed-code
// order, each face playing on the one face clock. Faces are scaled by their typical body
// (not their box) so that they all read about the same size, and centred on their cell by
// the middle of that body; whatever reaches past a cell is cut 2 pixels outside it. The
// picker answers which code lies under a point and draws; it changes nothing else.
#pragma once

#include <SDL.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"

namespace ks2::client::ui::emoticons {

class EmoticonPicker {
 public:
  static constexpr int COLS = 9;
  static constexpr int ICON = 36;
  static constexpr int GAP = 4;
  static constexpr int PAD = 6;
  static constexpr int BODY_H = 29;
  static constexpr double MAX_UP = 1.5;
  static constexpr gfx::Rgba FILL{8, 12, 48, 236};
  static constexpr gfx::Rgba RIM{58, 66, 128, 255};
  static constexpr gfx::Rgba HOVER{240, 208, 120, 255};

  // The panel's bottom-left corner stands at `anchor`.
  explicit EmoticonPicker(std::pair<int, int> anchor);

  SDL_Rect _cell_rect(int k) const;
  // The factor face n is drawn at: its body scaled to BODY_H, no wider than a cell and
  // its gap, never enlarged past MAX_UP.
  static double scale(int n);
  // The middle of face n's body in its box, at the art's own pixels.
  std::pair<double, double> _body_mid(int n);
  // The code of the cell under `pos`; nothing in a margin, a gap or outside. Code 0 is a
  // code like any other.
  std::optional<int> at(std::pair<int, int> pos) const;
  void draw(SDL_Surface* surface, std::optional<std::pair<int, int>> hover = std::nullopt,
            std::optional<std::uint64_t> ticks = std::nullopt);

  std::vector<int> codes;
  int rows = 0;
  SDL_Rect rect{};

 private:
  std::map<int, std::pair<double, double>> _mids;
};

}  // namespace ks2::client::ui::emoticons
