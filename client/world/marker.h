// The click-to-walk marker: a small pulsing ring on the ground where the player clicked.
// A click plays one cycle (four frames, two movement ticks each) and vanishes; while the
// button is held the pulse loops and follows the cursor's ground point; on release the
// running cycle finishes first.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "core/seam.h"

namespace ks2::client::world {

class ClickMarker {
 public:
  static constexpr std::string_view MARKER_MDA = "mda/point.MDA";
  // The sheet's frames in playback order.
  static constexpr std::array<int, 4> SEQUENCE = {1, 0, 2, 3};
  static constexpr int TICKS_PER_FRAME = 2;

  // Takes the four frames from the store (decoded with the interface palette); when any
  // of them fails the marker keeps none and never shows (logged once).
  explicit ClickMarker(assets::loader::AssetStore* assets);

  void press(double x, double y);
  void hold_at(double x, double y);
  void release();
  void step_tick();
  void draw(SDL_Surface* surface, int cam_x, int cam_y) const;
  // Where draw puts the frame shown now on a field whose corner is at (cam_x, cam_y):
  // nothing while none shows.
  std::optional<SDL_Rect> drawn_box(int cam_x, int cam_y) const;

  bool active = false;

  KS2_TEST_SEAM bool has_frames() const { return !_frames.empty(); }
  KS2_TEST_SEAM bool holding() const { return _holding; }
  KS2_TEST_SEAM std::pair<double, double> pos() const { return _pos; }
  int seq() const { return _seq; }
  // The sheet frame shown now.
  KS2_TEST_SEAM int frame_number() const { return SEQUENCE[static_cast<std::size_t>(_seq)]; }

 private:
  std::vector<assets::loader::HeldFrame> _frames;
  bool _holding = false;
  std::pair<double, double> _pos{0.0, 0.0};
  int _seq = 0;
  int _tick = 0;
};

}  // namespace ks2::client::world
