/*
 * Plays the two animated switches between screens. Each constructor notifies the screens and the
 * audio layer at once, so the incoming screen is already entered before the first frame is drawn.
 * After that, update only moves the clock t, and draw derives the mix, opacities and flare from t
 * without changing it. The flash renders both screens live while they cross-fade, whereas the fade
 * renders the outgoing one once and keeps that picture.
 */
#include "client/shell/transitions.h"

#include <algorithm>
#include <cmath>

#include "client/shell/app.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client {

namespace {

// The integer part of a non-negative real, as the blends take it.
int whole(double x) {
  return static_cast<int>(std::trunc(x));
}

}  // namespace

// ---- Flash ---------------------------------------------------------------------------------

FlashTransition::FlashTransition(App& app, std::shared_ptr<screens::Screen> from,
                                 std::shared_ptr<screens::Screen> to)
    : Transition(std::move(to)), app_(app), from_screen_(std::move(from)) {
  // A flash from a screen to itself skips the leave but still enters it again.
  if (from_screen_ && from_screen_ != to_screen_) from_screen_->on_leave();
  to_screen_->on_enter();
  app_.audio->screen_changed(*to_screen_);
  t = 0.0;
  buf_ = gfx::make_surface(app_.field_size, false);
  white_ = gfx::make_surface(app_.field_size, false);
  gfx::fill(white_.get(), WHITE);
  try {
    flare_ = app_.services.flare ? app_.services.flare->burst_flare(FlareApi::DEFAULT_SIZE) : nullptr;
    if (flare_ && flare_->format->format != SDL_PIXELFORMAT_ARGB8888) {
      // The service shares its surface, so the conversion makes a separate copy; release() hands
      // that copy to the shared_ptr, which frees it with SDL_FreeSurface.
      flare_ = std::shared_ptr<SDL_Surface>(gfx::copy_surface(flare_.get()).release(), SDL_FreeSurface);
    }
  } catch (const std::exception& e) {
    core::log::get("ks2.client.app")->debug("flash without its starburst: {}", e.what());
    flare_.reset();
  }
}

bool FlashTransition::update(double dt) {
  t += dt;
  return t >= T_END;
}

double FlashTransition::_mix() const {
  if (t <= XFADE0) return 0.0;
  if (t >= XFADE1) return 1.0;
  // Linear between the two times: t = 0.275 gives 0.125 / 0.25 = 0.5.
  return (t - XFADE0) / (XFADE1 - XFADE0);
}

int FlashTransition::_white_alpha() const {
  if (t < WHITE_RAMP0) return 0;
  if (t < T_PEAK0) return whole(WHITE_PEAK * (t - WHITE_RAMP0) / (T_PEAK0 - WHITE_RAMP0));
  if (t < T_PEAK1) return WHITE_PEAK;
  // Falls from the peak to 0 at T_END: t = 0.62 gives f = 0.5 and an alpha of 92. The max holds it
  // at 0 when a long frame carries t past the end.
  const double f = (t - T_PEAK1) / (T_END - T_PEAK1);
  return whole(WHITE_PEAK * std::max(0.0, 1.0 - f));
}

void FlashTransition::draw(SDL_Surface* surface) {
  const double mix = _mix();
  if (mix <= 0) {
    app_.render(*from_screen_, surface);
  } else if (mix >= 1) {
    app_.render(*to_screen_, surface);
  } else {
    app_.render(*from_screen_, surface);
    app_.render(*to_screen_, buf_.get());
    gfx::blit_opacity(buf_.get(), surface, whole(255 * mix));
  }
  _draw_flare(surface, mix);
  if (const int a = _white_alpha(); a > 0) gfx::blit_opacity(white_.get(), surface, a);
}

std::optional<FlashTransition::FlareShot> FlashTransition::_flare_shot(double mix) const {
  double scale = 0, intensity = 0;
  if (t < T_PEAK0) {
    const double p = t / T_PEAK0;
    // Growth ends at 0.15 + 1.05 = 1.2, where the second branch starts, so the size does not jump
    // at T_PEAK0.
    scale = 0.15 + 1.05 * p;
    intensity = std::min(1.0, 1.5 * p);
  } else {
    const double rp = (t - T_PEAK0) / (T_END - T_PEAK0);
    scale = 1.2 + 0.4 * rp;
    intensity = std::max(0.0, 1.0 - rp);
  }
  // With the gain at 0.5, v never exceeds 127.
  intensity *= FLARE_GAIN;
  if (intensity <= 0.01) return std::nullopt;
  const double s = app_.ui_scale;
  FlareShot shot;
  shot.cx = (DOORWAY_CENTER[0] + (HALL_CENTER[0] - DOORWAY_CENTER[0]) * mix) * s;
  shot.cy = (DOORWAY_CENTER[1] + (HALL_CENTER[1] - DOORWAY_CENTER[1]) * mix) * s;
  shot.side = std::max(1, whole(FLARE_BASE * scale * s));
  shot.v = std::clamp(whole(255 * intensity), 0, 255);
  return shot;
}

void FlashTransition::_draw_flare(SDL_Surface* surface, double mix) {
  if (!flare_) return;
  const std::optional<FlareShot> shot = _flare_shot(mix);
  if (!shot) return;
  if (!flare_scaled_ || flare_scaled_->w != shot->side) {
    flare_scaled_ = gfx::make_surface({shot->side, shot->side}, true);
  }
  // Rescaled from flare_ on every draw, even at an unchanged side, because the next call dims the
  // scaled pixels in place.
  gfx::scale_smooth_into(flare_.get(), flare_scaled_.get());
  gfx::premultiply_and_dim(flare_scaled_.get(), shot->v);
  // The centre to the nearest pixel: the picture's top-left corner lies half a side before it.
  const int x = static_cast<int>(std::floor(shot->cx - shot->side / 2.0 + 0.5));
  const int y = static_cast<int>(std::floor(shot->cy - shot->side / 2.0 + 0.5));
  gfx::add_onto(flare_scaled_.get(), surface, x, y);
}

// ---- Fade ----------------------------------------------------------------------------------

FadeTransition::FadeTransition(App& app, screens::Screen& from, std::shared_ptr<screens::Screen> to,
                               double dur_)
    : Transition(std::move(to)), dur(dur_), app_(app) {
  // Written as a negation so that NaN is refused too. It runs before any screen is notified, and
  // _snap_alpha divides by dur.
  if (!(dur > 0)) throw core::ValueError("a fade needs a positive length");
  if (&from != to_screen_.get()) from.on_leave();
  to_screen_->on_enter();
  app_.audio->screen_changed(*to_screen_);
  snap_ = gfx::make_surface(app_.field_size, false);
  // The last use of from, which is not kept; later frames need only the snapshot.
  app_.render(from, snap_.get());
  t = 0.0;
}

bool FadeTransition::update(double dt) {
  t += dt;
  return t >= dur;
}

int FadeTransition::_snap_alpha() const {
  // With dur = 0.3, t = 0.15 gives 127.
  return whole(255 * std::max(0.0, 1.0 - t / dur));
}

void FadeTransition::draw(SDL_Surface* surface) {
  app_.render(*to_screen_, surface);
  if (const int a = _snap_alpha(); a > 0) gfx::blit_opacity(snap_.get(), surface, a);
}

}  // namespace ks2::client
