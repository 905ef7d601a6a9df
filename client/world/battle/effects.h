// The effects that play over the battle field on top of the fighters: rising numbers
// (damage, heal, mana, a status's turns), drifting words (MISS!, FULL!, DANGER!), frame
// runs pinned to a fighter (the hit burst, the capture net) and the pixel burst of a
// monster that dies. Each follows the scene's effect list protocol (FieldEffect): it
// keeps its own clock, answers from update(dt) whether it lives on, and draws itself with
// the field camera's offset.
//
// Shared art (the damage digits, the hit and net frames) is borrowed, never changed: a
// faded blit sets the glyph's alpha modulation for that one blit and sets it back. The
// words are drawn from the effect's own copy. Additive blits go through gfx::add_onto.
//
// Also here: the length of a sound blob read off its RIFF/WAVE chunk headers, and the
// seam through which the spell-effect module gives the restore sparkle.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

// The longest a sound blob counts for when it chains the next one: a blob that declares
// more (a 4 GB "data" chunk) is read as this, so a bad sheet cannot hold back the cues
// behind it for the rest of the fight.
inline constexpr double WAVE_SECONDS_MAX = 10.0;
// The seconds the RIFF/WAVE image `blob` plays, from its "fmt " byte rate and its "data"
// chunk's declared size; 0.0 when they cannot be read. Never throws.
double _wave_seconds(std::string_view blob);

// Where an effect stands each frame: pinned to a fighter (it keeps the offset from the
// fighter's ground point it was born with and moves with the camera) or, without one, a
// fixed point of the screen.
class Marker : public FieldEffect {
 public:
  const Unit* anchor = nullptr;
  double x = 0.0;
  double y = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  double t = 0.0;

  // The effect's point on the drawing surface this frame.
  std::pair<int, int> _at(int cam) const;
  const Unit* anchored_to() const override { return anchor; }

 protected:
  void _anchor(const Unit* anchor, double x, double y);
};

// A number rising from its bottom centre (x, y) and fading over the end of NUMBER_T, drawn
// from a borrowed set of ten digit glyphs overlapping by FLOAT_GLYPH_OVERLAP; characters
// that are not digits are skipped.
class FloatingNumber final : public Marker {
 public:
  FloatingNumber(const std::array<gfx::Surface, 10>& digits, double x, double y, std::string text,
                 const Unit* anchor = nullptr, double rise_t = NUMBER_RISE_T);
  bool update(double dt) override;
  void draw(SDL_Surface* surface, int cam) override;

  // The climb and the opacity at the current clock.
  double rise() const;
  int opacity() const;

  std::string text;
  double rise_t = NUMBER_RISE_T;

 private:
  const std::array<gfx::Surface, 10>& digits_;
};

// One picture climbing `rise` pixels over its life with its centre on the point, fading
// over its last FLOAT_SPRITE_FADE_T seconds; it owns the surface it fades.
inline constexpr double FLOAT_SPRITE_FADE_T = 0.25;
class FloatingSprite final : public Marker {
 public:
  FloatingSprite(gfx::Surface surf, double x, double y, double life = 0.9, double rise = 26.0,
                 const Unit* anchor = nullptr);
  bool update(double dt) override;
  void draw(SDL_Surface* surface, int cam) override;
  int opacity() const;

  gfx::Surface surf;
  double life = 0.9;
  double rise = 26.0;
};

// A run of anchored frames played once, evenly, over its life, each frame's anchor on the
// point; added onto the field (black adds nothing) or alpha-blended. The frames are
// borrowed from the scene's art.
class TimedSprite final : public Marker {
 public:
  TimedSprite(std::vector<const Anchored*> frames, double x, double y, double life, bool flip = false,
              bool additive = true, const Unit* anchor = nullptr);
  bool update(double dt) override;
  void draw(SDL_Surface* surface, int cam) override;
  // The frame shown at the current clock.
  std::size_t index() const;

  std::vector<const Anchored*> frames;
  double life = 0.0;
  bool flip = false;
  bool additive = true;
};

// A monster bursting into its own pixels: made once from the frame it showed, every
// opaque pixel flung at once up to SHATTER_SPREAD of the frame's size, then thinned in
// SHATTER_STAGES prepared images over DEATH_SHATTER_T.
class PixelShatter final : public FieldEffect {
 public:
  // `x`, `y`: the field point of the frame's top-left corner.
  PixelShatter(SDL_Surface* frame, int x, int y);
  bool update(double dt) override;
  void draw(SDL_Surface* surface, int cam) override;
  // The stage drawn at the current clock.
  int stage() const;

  int x = 0;
  int y = 0;
  double t = 0.0;
  std::array<gfx::Surface, SHATTER_STAGES> stages;
};
// At most this many bursts live at once; a death past it leaves without one (a burst of
// a 400-pixel frame holds some 29 MB of images).
inline constexpr std::size_t MAX_DEATH_BURSTS = 10;

// The restore sparkle over a fighter standing at the field point (x, y), drawn at
// `scale` (the spell effects' `heal_effect`): the spell-effect module installs its maker;
// until then there is none.
using SparkleMaker = std::function<std::unique_ptr<FieldEffect>(assets::loader::AssetStore&, double x,
                                                                double y, double scale)>;
SparkleMaker& heal_sparkle_maker();

}  // namespace ks2::client::world::battle
