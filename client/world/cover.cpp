/*
 * Fades and shades sprites that stand under cover. CoverLayer::tick stores the time step and drops
 * the fades of entities that are gone; level then moves one entity's fade by that step, so it
 * should be called once per entity after each tick. shade turns a level into a surface with the
 * factors of the current look, and caches copies for full cover only.
 */
#include "client/world/cover.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "client/gfx/surface.h"
#include "client/world/frame_copies.h"

namespace ks2::client::world::cover {

namespace {

std::size_t g_look = 0;

// The shade cache: (frame, colour factor, alpha factor) -> the shaded copy.
using ShadeKey = std::tuple<SDL_Surface*, int, int>;
FrameCopies<ShadeKey, std::shared_ptr<SDL_Surface>>& shaded() {
  static FrameCopies<ShadeKey, std::shared_ptr<SDL_Surface>> cache(SHADED_MAX, SHADED_BYTES);
  return cache;
}

std::shared_ptr<SDL_Surface> owned(gfx::Surface s) {
  return std::shared_ptr<SDL_Surface>(s.release(), SDL_FreeSurface);
}

}  // namespace

std::string_view look() {
  return LOOKS[g_look];
}

std::string_view cycle_look() {
  g_look = (g_look + 1) % LOOKS.size();
  return LOOKS[g_look];
}

// Level 0 leaves both factors at 255. At level 0.5 in the look "both", colour is 255 * (1 - 0.5 *
// 0.4) = 204 and alpha is 255 * (1 - 0.5 * 0.45), rounded to 198.
std::pair<int, int> shade_factors(double level) {
  level = std::min(level, 1.0);
  int m = 255, a = 255;
  const std::string_view l = look();
  if (l == "both" || l == "darkened")
    m = static_cast<int>(std::nearbyint(255 * (1 - level * (1 - COVER_DARKEN))));
  if (l == "both" || l == "translucent")
    a = static_cast<int>(std::nearbyint(255 * (1 - level * (1 - COVER_ALPHA))));
  return {m, a};
}

std::shared_ptr<SDL_Surface> shade(SDL_Surface* frame, double level, bool keep) {
  // This pointer does not own the frame: its deleter does nothing, so the caller must keep the
  // frame alive while using it.
  auto itself = [frame] { return std::shared_ptr<SDL_Surface>(frame, [](SDL_Surface*) {}); };
  if (!(level > 0)) return itself();
  level = std::min(level, 1.0);
  const auto [m, a] = shade_factors(level);
  if (m == 255 && a == 255) return itself();
  // Part-way levels pass quickly and would fill the cache with copies that are hardly used again.
  const bool cacheable = keep && level == 1.0;
  auto& cache = shaded();
  const ShadeKey key{frame, m, a};
  if (cacheable) {
    if (const auto* hit = cache.find(key)) return *hit;
  }
  auto copy = owned(gfx::copy_surface(frame));
  gfx::multiply(copy.get(), {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m),
                             static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(a)});
  if (cacheable) cache.keep(key, frame, copy, pixel_bytes(copy.get()));
  return copy;
}

CoverLayer::CoverLayer(std::optional<CoverMask> mask) : mask_(std::move(mask)) {}

void CoverLayer::tick(double dt) {
  // A negative, zero or non-finite time step freezes the fades instead of corrupting them.
  dt_ = std::isfinite(dt) && dt > 0 ? dt : 0.0;
  std::erase_if(fades_, [](const auto& entry) { return entry.first.expired(); });
}

bool CoverLayer::covered(double px, double py) const {
  return mask_ && mask_->covered(px, py);
}

double CoverLayer::level(const std::shared_ptr<const void>& key, double px, double py) {
  const double want = covered(px, py) ? 1.0 : 0.0;
  auto it = fades_.find(key);
  // An entity seen for the first time starts at its target, so it does not fade in on arrival.
  double cur = it == fades_.end() ? want : it->second;
  const double step = FADE_SECONDS > 0 ? dt_ / FADE_SECONDS : 1.0;
  // The clamp lands exactly on the target, which shade's test for level 1.0 relies on. A tick of
  // 0.05 s moves 0.2, so 0.9 becomes 1.0, not 1.1.
  if (cur < want) cur = std::min(want, cur + step);
  if (cur > want) cur = std::max(want, cur - step);
  if (it == fades_.end()) {
    fades_.emplace(key, cur);
  } else {
    it->second = cur;
  }
  return cur;
}

bool CoverLayer::fading() const {
  return std::any_of(fades_.begin(), fades_.end(),
                     [](const auto& e) { return e.second > 0.0 && e.second < 1.0; });
}

namespace testing {
void reset() {
  g_look = 0;
  shaded().clear();
}
std::size_t shaded_count() {
  return shaded().size();
}
}  // namespace testing

}  // namespace ks2::client::world::cover
