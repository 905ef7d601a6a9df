/*
 * Two of the wipes here split their work differently between update and draw. The speckle wipe
 * only moves its clock in update; draw works out each half's progress from that clock, lays the
 * old frame on a canvas and copies the new frame's pixels in where a noise mask allows. The
 * diamond wipe does its painting in update, adding stamps to a layer that is never cleared, and
 * draw merely lays that layer over the live picture. The mosaic wipe is wrapped together with a
 * copy of the new frame that it is handed.
 */
#include "client/world/battle/wipes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ks2::client::world::battle {

namespace {

// An ARGB8888 copy of `src` on a canvas of `w` x `h` (black where `src` does not reach).
gfx::Surface copy_sized(SDL_Surface* src, int w, int h) {
  gfx::Surface out = gfx::make_surface({std::max(1, w), std::max(1, h)}, false);
  if (src) gfx::blit_copy(src, out.get(), 0, 0);
  return out;
}

// The pitch counts bytes, so the row offset is added before the cast to 32-bit pixels. This holds
// only for surfaces with four bytes a pixel.
Uint32* row_of(SDL_Surface* s, int y) {
  return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

}  // namespace

// ---- SpeckleWipe ---------------------------------------------------------------------------

SpeckleWipe::SpeckleWipe(SDL_Surface* old_frame, SDL_Surface* new_frame, std::optional<core::Pcg64> gen) {
  // The new frame sets the size, then the old one, and with neither the wipe is a single pixel.
  // Both copies get this same size, so draw can walk them and the canvas with the same
  // coordinates.
  w = new_frame ? new_frame->w : (old_frame ? old_frame->w : 1);
  h = new_frame ? new_frame->h : (old_frame ? old_frame->h : 1);
  old_ = copy_sized(old_frame, w, h);
  new_ = copy_sized(new_frame, w, h);
  canvas_ = gfx::make_surface({std::max(1, w), std::max(1, h)}, false);
  core::Pcg64 rng = gen ? *gen : core::Pcg64::from_entropy();
  // Rounded up, so a partial grain at the edge still has a cell: a half 401 columns wide needs
  // (401 + 2) / 3 = 134 cells.
  _gh = (h + GRAIN - 1) / GRAIN;
  for (int half = 0; half < 2; ++half) {
    const auto hi = static_cast<std::size_t>(half);
    _gw[hi] = (half_w(half) + GRAIN - 1) / GRAIN;
    _noise[hi].resize(static_cast<std::size_t>(_gw[hi]) * static_cast<std::size_t>(_gh));
    // The noise is fixed for the whole wipe. As the level rises a cell can only switch from old to
    // new, so no grain flickers back.
    for (double& v : _noise[hi]) v = rng.random();
  }
}

bool SpeckleWipe::update(double dt) {
  // A negative, zero or non-finite step is ignored, so the clock never runs back or turns into
  // NaN.
  if (std::isfinite(dt) && dt > 0.0) t += dt;
  return t >= SPECKLE_T;
}

double SpeckleWipe::level_of(double frac) {
  // A progress of 0.3 gives 3.6, rounded to 4, so the level is 4/12. The cap matters for the right
  // half, whose progress goes on past 1 while the left half dissolves.
  return std::min(1.0, std::nearbyint(frac * SPECKLE_LEVELS) / SPECKLE_LEVELS);
}

const std::vector<std::uint8_t>* SpeckleWipe::_half_mask(int half, double frac) {
  if (!(frac > 0.0)) return nullptr;
  const auto hi = static_cast<std::size_t>(half);
  const double level = level_of(frac);
  // Exact comparison works because equal steps give the identical double. The starting level of -1
  // is never produced, so the first call always builds.
  if (_levels[hi] != level) {
    const int hw = half_w(half);
    const int gw = _gw[hi];
    std::vector<std::uint8_t> cells(_noise[hi].size());
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = _noise[hi][i] < level ? 1 : 0;
    auto& mask = _masks[hi];
    mask.assign(static_cast<std::size_t>(hw) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      // Dividing by GRAIN lets a block of 3 x 3 pixels share one cell: pixels 0 to 2 read cell 0,
      // pixels 3 to 5 read cell 1.
      const std::size_t cell_row = static_cast<std::size_t>(y / GRAIN) * static_cast<std::size_t>(gw);
      for (int x = 0; x < hw; ++x) {
        mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(hw) + static_cast<std::size_t>(x)] =
            cells[cell_row + static_cast<std::size_t>(x / GRAIN)];
      }
    }
    _levels[hi] = level;
    ++builds[hi];
  }
  return &_masks[hi];
}

void SpeckleWipe::draw(SDL_Surface* surface) {
  // The canvas starts from the old frame on each draw, so the masks must describe everything
  // revealed so far, not just what is new.
  gfx::copy_shown(old_.get(), canvas_.get());
  constexpr double half_t = SPECKLE_T / 2.0;
  for (int half = 0; half < 2; ++half) {
    // Half 1 starts half_t later, so its progress is zero or less, and its mask null, until the
    // right half has had its time.
    const double frac = (t - half * half_t) / half_t;
    const auto* mask = _half_mask(half, frac);
    if (!mask) continue;
    const int x0 = half_x0(half);
    const int hw = half_w(half);
    // At full level the half is copied whole, without testing each pixel.
    if (_levels[static_cast<std::size_t>(half)] >= 1.0) {
      gfx::copy_shown(new_.get(), canvas_.get(), SDL_Rect{x0, 0, hw, h});
      continue;
    }
    for (int y = 0; y < h; ++y) {
      const Uint32* src = row_of(new_.get(), y) + x0;
      Uint32* dst = row_of(canvas_.get(), y) + x0;
      const std::uint8_t* m = mask->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(hw);
      for (int x = 0; x < hw; ++x) {
        if (m[x]) dst[x] = src[x];
      }
    }
  }
  gfx::blit_copy(canvas_.get(), surface, 0, 0);
}

// ---- DiamondWipe ---------------------------------------------------------------------------

DiamondWipe::DiamondWipe(SDL_Surface* dest_frame, core::Pcg64* rng) : rng_(rng ? rng : &core::shared_rng()) {
  w = dest_frame ? dest_frame->w : 1;
  h = dest_frame ? dest_frame->h : 1;
  dest = copy_sized(dest_frame, w, h);
  _stamps = gfx::make_surface({std::max(1, w), std::max(1, h)}, true);
}

bool DiamondWipe::update(double dt) {
  if (std::isfinite(dt) && dt > 0.0) t += dt;
  const double frac = std::min(1.0, t / DIAMOND_T);
  // The count grows with the square of progress, so stamps fall slowly at first: 13 at a quarter
  // of the time, 55 at half, 220 at the end. After a long step the loop adds all the stamps that
  // are due at once.
  const int want = static_cast<int>(DIAMOND_STAMPS * frac * frac);
  while (_spawned < want) {
    _spawn(frac);
    ++_spawned;
  }
  return t >= DIAMOND_T;
}

gfx::Surface turn_stamp(SDL_Surface* patch, double degrees, gfx::Rgba fill) {
  const int side = patch->w;
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(a);
  const double s = std::sin(a);
  // The side of the box that holds the turned square: 60 pixels at 20 degrees give 60 * (0.940 +
  // 0.342), floored to 76.
  const int n = std::max(1, static_cast<int>(std::floor(side * (std::abs(c) + std::abs(s)))));
  gfx::Surface out = gfx::make_surface({n, n}, true);
  const Uint32 fill_px = (Uint32{255} << 24) | (Uint32{fill.r} << 16) | (Uint32{fill.g} << 8) | fill.b;
  const double half_out = n / 2.0;
  const double half_in = side / 2.0;
  for (int j = 0; j < n; ++j) {
    Uint32* dst = row_of(out.get(), j);
    // Offsets run from pixel centre to box centre, which keeps the turn symmetric for odd and even
    // sizes.
    const double dy = j + 0.5 - half_out;
    for (int i = 0; i < n; ++i) {
      const double dx = i + 0.5 - half_out;
      // The inverse turn: where this pixel came from in the upright patch.
      const double sx = dx * c - dy * s + half_in;
      const double sy = dx * s + dy * c + half_in;
      // Floor, not a plain cast: a cast would turn -0.3 into 0 and smear the patch's edge pixels
      // outward instead of giving the fill.
      const int px = static_cast<int>(std::floor(sx));
      const int py = static_cast<int>(std::floor(sy));
      if (px < 0 || py < 0 || px >= side || py >= patch->h) {
        dst[i] = fill_px;
      } else {
        // Alpha is forced to full, since the patch is made without an alpha channel and its top
        // byte cannot be relied on.
        dst[i] = row_of(patch, py)[px] | 0xFF000000u;
      }
    }
  }
  return out;
}

void DiamondWipe::_spawn(double frac) {
  // The upper size bound grows from 55 to 90 with progress, so later stamps tend to be larger. The
  // generator is asked for side, centre and angle in this order; changing the order changes the
  // picture a given seed produces.
  const int top = STAMP_GROW_FROM + static_cast<int>(STAMP_GROW * std::clamp(frac, 0.0, 1.0));
  const int side = static_cast<int>(rng_->integers(STAMP_MIN, top));
  const int cx = static_cast<int>(rng_->integers(0, w));
  const int cy = static_cast<int>(rng_->integers(0, h));
  // Keeps the patch inside the frame: in a frame 800 wide, a side of 60 centred at 790 starts at
  // 740. The inner max keeps clamp's bounds in order when the frame is smaller than the stamp.
  const int x = std::clamp(cx - side / 2, 0, std::max(0, w - side));
  const int y = std::clamp(cy - side / 2, 0, std::max(0, h - side));
  gfx::Surface patch = gfx::make_surface({side, side}, false);
  gfx::blit_rect(dest.get(), SDL_Rect{x, y, side, side}, patch.get(), 0, 0);
  const double degrees = rng_->uniform(-STAMP_TURN, STAMP_TURN);
  gfx::Surface turned = turn_stamp(patch.get(), degrees, gfx::pixel(patch.get(), 0, 0));
  // The turned stamp is centred where its patch was cut, so each shows its own part of the world,
  // slightly askew.
  const int mx = x + side / 2;
  const int my = y + side / 2;
  gfx::blit_copy(turned.get(), _stamps.get(), mx - turned->w / 2, my - turned->h / 2);
}

void DiamondWipe::draw(SDL_Surface* surface) {
  // Random stamps need not cover every pixel and are tilted, so the finished wipe shows the
  // straight frame itself.
  if (t >= DIAMOND_T) {
    gfx::blit_copy(dest.get(), surface, 0, 0);
    return;
  }
  gfx::blit_blend(_stamps.get(), surface, 0, 0);
}

// ---- MosaicTransition ----------------------------------------------------------------------

MosaicTransition::MosaicTransition(SDL_Surface* old_frame, SDL_Surface* new_frame, double duration)
    : new_(gfx::copy_surface(new_frame)),
      wipe_(std::make_unique<MosaicWipe>(old_frame, new_.get(), duration)) {}

}  // namespace ks2::client::world::battle
