// The transitions between the world and a fight. Every one keeps the same protocol:
// built with its frames, `update(dt)` advances it and answers true on the update where
// it completes, `draw(surface)` paints its current picture at the surface's top-left.
//
//   SpeckleWipe   a random-pixel dissolve in two halves: the right half speckles over in
//                 the first SPECKLE_T / 2 seconds, the left half in the next. Every fight
//                 opens with one; the exit may close with one.
//   DiamondWipe   slightly turned square stamps of the world pile up over the live
//                 battle until it is covered (exit only).
//   MosaicTransition  the world's block dissolve behind the same protocol.
//
// The frames handed in are copied: a wipe never reads its caller's surfaces after the
// constructor. With an odd width the right half is one column wider, so the last column
// dissolves with it instead of being left out.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/gfx/surface.h"
#include "client/world/battle/clocks.h"
#include "client/world/mosaic.h"
#include "core/random.h"

namespace ks2::client::world::battle {

inline constexpr int SPECKLE_LEVELS = 12;
inline constexpr int DIAMOND_STAMPS = 220;
inline constexpr int STAMP_MIN = 40;
inline constexpr int STAMP_GROW_FROM = 55;
inline constexpr int STAMP_GROW = 35;
inline constexpr double STAMP_TURN = 20.0;  // degrees either way

class Transition {
 public:
  virtual ~Transition() = default;
  virtual bool update(double dt) = 0;
  virtual void draw(SDL_Surface* surface) = 0;
  virtual bool done() const = 0;
};

class SpeckleWipe final : public Transition {
 public:
  static constexpr int GRAIN = 3;

  // `gen` draws the noise once; each wipe gets a fresh one from entropy unless given.
  SpeckleWipe(SDL_Surface* old_frame, SDL_Surface* new_frame, std::optional<core::Pcg64> gen = std::nullopt);

  bool update(double dt) override;
  void draw(SDL_Surface* surface) override;
  bool done() const override { return t >= SPECKLE_T; }

  // Half 0 is the right half, 1 the left. Its reveal level for a progress `frac`: the
  // progress rounded to the nearest twelfth (halves to even), at most 1.
  static double level_of(double frac);
  // The half's pixel mask (1: the new frame shows) for progress `frac`; nothing at or
  // below 0. Rebuilt only when the rounded level changes.
  const std::vector<std::uint8_t>* _half_mask(int half, double frac);
  // The columns a half covers: [x0, x0 + width).
  int half_x0(int half) const { return half == 0 ? w / 2 : 0; }
  int half_w(int half) const { return half == 0 ? w - w / 2 : w / 2; }

  double t = 0.0;
  int w = 0;
  int h = 0;
  std::array<std::vector<double>, 2> _noise;  // gw x gh per half, column-major by row
  std::array<int, 2> _gw{};
  int _gh = 0;
  std::array<std::vector<std::uint8_t>, 2> _masks;
  std::array<double, 2> _levels{-1.0, -1.0};
  // How many times a half's mask was built (the performance contract: at most 13).
  std::array<int, 2> builds{};

 private:
  gfx::Surface old_;
  gfx::Surface new_;
  gfx::Surface canvas_;
};

class DiamondWipe final : public Transition {
 public:
  // `rng` is the generator the stamps are drawn from (the program's shared one unless
  // given); it must outlive the wipe.
  explicit DiamondWipe(SDL_Surface* dest, core::Pcg64* rng = nullptr);

  bool update(double dt) override;
  void draw(SDL_Surface* surface) override;
  bool done() const override { return t >= DIAMOND_T; }
  void _spawn(double frac);

  double t = 0.0;
  int w = 0;
  int h = 0;
  int _spawned = 0;
  gfx::Surface dest;
  gfx::Surface _stamps;

 private:
  core::Pcg64* rng_;
};

// A square patch of `side` pixels turned by `degrees` (counter-clockwise on screen) into
// its bounding box of floor(side * (|cos| + |sin|)) pixels a side, nearest-neighbour;
// what falls outside the turned square takes `fill`. Opaque.
gfx::Surface turn_stamp(SDL_Surface* patch, double degrees, gfx::Rgba fill);

// The world's block dissolve as a transition; it owns a copy of the new frame.
class MosaicTransition final : public Transition {
 public:
  MosaicTransition(SDL_Surface* old_frame, SDL_Surface* new_frame, double duration);
  bool update(double dt) override { return wipe_->update(dt); }
  void draw(SDL_Surface* surface) override { wipe_->draw(surface); }
  bool done() const override { return wipe_->done(); }

 private:
  gfx::Surface new_;
  std::unique_ptr<MosaicWipe> wipe_;
};

}  // namespace ks2::client::world::battle
