/*
 * Turns press, hold and release calls into a frame index that step_tick advances and draw reads.
 * Releasing only clears the holding flag; the ring goes on showing until step_tick wraps the
 * sequence and finds the flag down. drawn_box settles both whether a frame shows and where, and
 * draw relies on it for both.
 */
#include "client/world/marker.h"

#include <algorithm>
#include <cmath>

#include "client/assets/vexa/vexa.h"
#include "core/log.h"

namespace ks2::client::world {

ClickMarker::ClickMarker(assets::loader::AssetStore* assets) {
  if (assets == nullptr) return;
  try {
    for (int number : SEQUENCE) {
      _frames.push_back(assets::loader::HeldFrame::anchored(*assets, std::string(MARKER_MDA), number,
                                                            assets::vexa::UI_HUE_ROTATION));
    }
  } catch (const std::exception& e) {
    // A failure part-way would leave fewer frames than SEQUENCE has entries, and _seq could index
    // past them; with none, press never activates the marker.
    _frames.clear();
    core::log::get("ks2.world")
        ->warn("the click marker {} does not load -- clicks show no marker: {}", MARKER_MDA, e.what());
  }
}

void ClickMarker::press(double x, double y) {
  active = !_frames.empty();
  _holding = true;
  _pos = {x, y};
  _seq = 0;
  _tick = 0;
}

void ClickMarker::hold_at(double x, double y) {
  if (_holding) _pos = {x, y};
}

void ClickMarker::release() {
  _holding = false;
}

void ClickMarker::step_tick() {
  if (!active) return;
  if (++_tick < TICKS_PER_FRAME) return;
  _tick = 0;
  if (++_seq < static_cast<int>(SEQUENCE.size())) return;
  _seq = 0;
  if (!_holding) active = false;
}

std::optional<SDL_Rect> ClickMarker::drawn_box(int cam_x, int cam_y) const {
  if (!active || _frames.empty()) return std::nullopt;
  const auto [frame, anchor] = _frames[static_cast<std::size_t>(_seq)].get();
  if (!frame) return std::nullopt;
  // Positions far off any map land far off the surface (and are clipped).
  auto whole = [](double v) {
    // std::clamp passes NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(v)) return 0LL;
    return static_cast<long long>(std::trunc(std::clamp(v, -1e8, 1e8)));
  };
  // The anchor pixel lands on the ground point: x 500.7, camera 100 and anchor 12 give 388.
  return SDL_Rect{static_cast<int>(whole(_pos.first) - cam_x - anchor.first),
                  static_cast<int>(whole(_pos.second) - cam_y - anchor.second), frame->w, frame->h};
}

void ClickMarker::draw(SDL_Surface* surface, int cam_x, int cam_y) const {
  const std::optional<SDL_Rect> box = drawn_box(cam_x, cam_y);
  if (!box) return;
  SDL_Rect at{box->x, box->y, 0, 0};
  SDL_BlitSurface(_frames[static_cast<std::size_t>(_seq)].get().first, nullptr, surface, &at);
}

}  // namespace ks2::client::world
