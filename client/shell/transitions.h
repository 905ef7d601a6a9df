// Screen transitions: the white flash (login to character selection, into the world,
// back to the character selection) and the fade (every other switch before and after
// the world). Building one enters the incoming screen and tells the audio layer; the
// main loop advances it, lets it draw the frame, and makes its to_screen active when it
// reports done.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>

#include "client/gfx/surface.h"
#include "client/shell/screen.h"
#include "core/seam.h"

namespace ks2::client {

class App;

class Transition {
 public:
  virtual ~Transition() = default;
  // Advances by `dt` seconds; true when done.
  virtual bool update(double dt) = 0;
  // Draws the whole frame onto `surface` (of the window's size).
  virtual void draw(SDL_Surface* surface) = 0;
  const std::shared_ptr<screens::Screen>& to_screen() const { return to_screen_; }

 protected:
  explicit Transition(std::shared_ptr<screens::Screen> to) : to_screen_(std::move(to)) {}
  std::shared_ptr<screens::Screen> to_screen_;
};

class FlashTransition final : public Transition {
 public:
  // Times in seconds from the start of the flash.
  static constexpr double WHITE_RAMP0 = 0.09;
  static constexpr double T_PEAK0 = 0.2;
  static constexpr double T_PEAK1 = 0.42;
  static constexpr double T_END = 0.82;
  static constexpr int WHITE_PEAK = 185;
  static constexpr double XFADE0 = 0.15;
  static constexpr double XFADE1 = 0.4;
  static constexpr double FLARE_GAIN = 0.5;
  static constexpr double FLARE_BASE = 470;
  static constexpr double DOORWAY_CENTER[2] = {400, 405};
  static constexpr double HALL_CENTER[2] = {400, 300};
  static constexpr gfx::Rgba WHITE{250, 251, 255, 255};

  FlashTransition(App& app, std::shared_ptr<screens::Screen> from, std::shared_ptr<screens::Screen> to);

  bool update(double dt) override;
  void draw(SDL_Surface* surface) override;

  // 0 all outgoing, 1 all incoming.
  double _mix() const;
  // Opacity of the white wash, 0 to 185.
  int _white_alpha() const;

  // Where and how the starburst is drawn at this moment; nothing when it is not drawn.
  struct FlareShot {
    double cx = 0, cy = 0;  // centre, window pixels
    int side = 0;           // scaled side, window pixels
    int v = 0;              // brightness, 0..255
  };
  std::optional<FlareShot> _flare_shot(double mix) const;
  void _draw_flare(SDL_Surface* surface, double mix);

  double t = 0.0;
  // The screen being left, drawn under the flash's first half.
  KS2_BY_DESIGN const std::shared_ptr<screens::Screen>& from_screen() const { return from_screen_; }
  KS2_TEST_SEAM bool has_flare() const { return flare_ != nullptr; }

 private:
  App& app_;
  std::shared_ptr<screens::Screen> from_screen_;
  gfx::Surface buf_;
  gfx::Surface white_;
  std::shared_ptr<SDL_Surface> flare_;
  gfx::Surface flare_scaled_;  // reused while the side holds
};

class FadeTransition final : public Transition {
 public:
  static constexpr double DEFAULT_DUR = 0.3;

  FadeTransition(App& app, screens::Screen& from, std::shared_ptr<screens::Screen> to,
                 double dur = DEFAULT_DUR);

  bool update(double dt) override;
  void draw(SDL_Surface* surface) override;
  // Opacity of the outgoing picture now.
  int _snap_alpha() const;

  double t = 0.0;
  double dur;

 private:
  App& app_;
  gfx::Surface snap_;
};

}  // namespace ks2::client
