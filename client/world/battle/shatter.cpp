// A killed monster's burst into its own pixels (see effects.h), and the scene's maker of
// one, which keeps the number of live bursts bounded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/world/battle/effects.h"
#include "core/log.h"
#include "core/random.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

// The pixels of an ARGB8888 surface, row after row (its pitch taken out).
std::vector<std::uint32_t> argb_pixels(SDL_Surface* src) {
  // Reads from a private copy, so the caller's surface is never locked. Rows are copied one at a
  // time because the pitch may exceed width x 4, and the result can then be indexed as y * w + x.
  gfx::Surface copy = gfx::copy_surface(src);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(copy->w) * static_cast<std::size_t>(copy->h));
  SDL_LockSurface(copy.get());
  for (int y = 0; y < copy->h; ++y) {
    std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(copy->w),
                static_cast<const std::uint8_t*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch,
                static_cast<std::size_t>(copy->w) * 4);
  }
  SDL_UnlockSurface(copy.get());
  return out;
}

}  // namespace

PixelShatter::PixelShatter(SDL_Surface* frame, int fx, int fy) {
  const int w = frame ? frame->w : 0;
  const int h = frame ? frame->h : 0;
  // A piece moves at most one spread from its pixel and the margin is about two, with 6 as the
  // minimum for tiny frames. A null frame gives a 12 x 12 image with no pieces.
  const int pad_x = std::max(6, trunc_int(w * SHATTER_SPREAD * 2));
  const int pad_y = std::max(6, trunc_int(h * SHATTER_SPREAD * 2));
  const int iw = w + 2 * pad_x;
  const int ih = h + 2 * pad_y;
  // Moving the origin back by the margin keeps the frame's own top left pixel at (fx, fy).
  x = fx - pad_x;
  y = fy - pad_y;

  // The pieces, column by column: every pixel above opacity 8.
  struct Piece {
    int x, y;
    std::uint32_t argb;
  };
  std::vector<Piece> pieces;
  if (frame) {
    const std::vector<std::uint32_t> px = argb_pixels(frame);
    for (int cx = 0; cx < w; ++cx) {
      for (int cy = 0; cy < h; ++cy) {
        const std::uint32_t p = px[static_cast<std::size_t>(cy) * static_cast<std::size_t>(w) + cx];
        // A kept pixel is made fully opaque, so an edge pixel of opacity 9 becomes 255.
        if ((p >> 24) > 8) pieces.push_back({cx, cy, p | 0xFF000000u});
      }
    }
  }

  // The same frame always breaks the same way: offsets across, then down, then ranks.
  core::Pcg64 rng(pieces.size());
  const double sx = w * SHATTER_SPREAD;
  const double sy = h * SHATTER_SPREAD;
  std::vector<double> off_x(pieces.size()), off_y(pieces.size()), rank(pieces.size());
  for (double& v : off_x) v = rng.uniform(-sx, sx);
  for (double& v : off_y) v = rng.uniform(-sy, sy);
  for (double& v : rank) v = rng.random();

  std::vector<std::size_t> place(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The margin is added before truncating, and the clamp keeps the index inside the image, which
    // the raw writes below rely on.
    const int px = std::clamp(trunc_int(pieces[i].x + off_x[i] + pad_x), 0, iw - 1);
    const int py = std::clamp(trunc_int(pieces[i].y + off_y[i] + pad_y), 0, ih - 1);
    place[i] = static_cast<std::size_t>(py) * static_cast<std::size_t>(iw) + static_cast<std::size_t>(px);
  }

  // Each stage written straight into its image: the pieces whose rank reaches it.
  for (int k = 0; k < SHATTER_STAGES; ++k) {
    // Ranks are fixed, so each stage holds a subset of the one before, with the pieces in the same
    // places. Stage 0 keeps them all; with 4 stages, stage 2 would keep ranks from 0.5 up.
    const double floor_rank = static_cast<double>(k) / SHATTER_STAGES;
    gfx::Surface s = gfx::make_surface({iw, ih}, true);
    SDL_LockSurface(s.get());
    auto* base = static_cast<std::uint8_t*>(s->pixels);
    const auto pitch = static_cast<std::size_t>(s->pitch);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (rank[i] < floor_rank) continue;
      const std::size_t row = place[i] / static_cast<std::size_t>(iw);
      const std::size_t col = place[i] % static_cast<std::size_t>(iw);
      // Where two pieces share a place, the later one in the list overwrites the earlier.
      std::memcpy(base + row * pitch + col * 4, &pieces[i].argb, 4);
    }
    SDL_UnlockSurface(s.get());
    stages[static_cast<std::size_t>(k)] = std::move(s);
  }
}

bool PixelShatter::update(double dt) {
  // A NaN, infinite or negative step is ignored, so the clock never runs back or becomes unusable.
  // The result is false once the burst has run its time.
  if (std::isfinite(dt) && dt > 0.0) t += dt;
  return t < DEATH_SHATTER_T;
}

int PixelShatter::stage() const {
  // The clamp holds the last stage when the clock has reached or passed the end, so draw always
  // has a valid index.
  return std::clamp(trunc_int(t / DEATH_SHATTER_T * SHATTER_STAGES), 0, SHATTER_STAGES - 1);
}

void PixelShatter::draw(SDL_Surface* surface, int cam) {
  SDL_Surface* s = stages[static_cast<std::size_t>(stage())].get();
  if (s) gfx::blit_blend(s, surface, x - cam, y);
}

std::unique_ptr<FieldEffect> BattleScene::_death_burst(const ShownFrame& frame, int x, int y) {
  // At the cap the caller gets null and must go on without a burst; nothing is added to the list
  // here.
  if (shatters_.size() >= MAX_DEATH_BURSTS) {
    logger()->info("{} death bursts are already playing; this death leaves the field without one",
                   shatters_.size());
    return nullptr;
  }
  return std::make_unique<PixelShatter>(frame.image, x, y);
}

}  // namespace ks2::client::world::battle
