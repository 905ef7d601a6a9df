/*
 * Measures frame banks and paints shadow ellipses, keeping both results in function-local maps so
 * that a repeated request costs one lookup. The two halves meet only through the caller:
 * bank_width yields a canvas width, while draw takes one, gets the surface from ellipse and blends
 * it under the feet point. The map owns each surface and does not move its entries as it grows, so
 * a returned pointer holds until testing::reset clears the map.
 */
#include "client/world/shadow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/gfx/surface.h"
#include "client/world/npc.h"
#include "core/arith.h"

namespace ks2::client::world::shadow {

namespace {

// design name: _WIDTHS (sheet path lower-cased, first frame, count) -> median width.
std::map<std::tuple<std::string, int, int>, int>& widths() {
  static std::map<std::tuple<std::string, int, int>, int> m;
  return m;
}

// design name: _ELLIPSES (width, opacity) -> the finished shadow.
std::map<std::pair<int, int>, gfx::Surface>& ellipses() {
  static std::map<std::pair<int, int>, gfx::Surface> m;
  return m;
}

}  // namespace

int bank_width(assets::loader::AssetStore& assets, std::string_view rel, int start, int count) {
  auto key = std::make_tuple(assets::vfs::lower(rel), start, count);
  auto& cache = widths();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const npc::Sheet& mda = npc::sheet(assets, rel);
  const int n = std::max(1, count);
  std::vector<int> w;
  w.reserve(static_cast<std::size_t>(n));
  // The start is widened before i is added, so the sum cannot overflow int.
  for (int i = 0; i < n; ++i) w.push_back(mda.frame_size(static_cast<std::int64_t>(start) + i).first);
  std::sort(w.begin(), w.end());
  // Sorted widths 40, 44, 50, 90 give index 2 and so 50; the 90 has no pull.
  const int median = w[static_cast<std::size_t>(n / 2)];
  cache.emplace(std::move(key), median);
  return median;
}

SDL_Surface* ellipse(double canvas, double alpha) {
  const double rounded = std::nearbyint(canvas - 30.0);
  // The clamp comes before the cast because converting an out-of-range double to int is undefined.
  // A canvas of 100 gives 70, and one of 54 or less gives 24.
  const int width = std::isfinite(rounded) ? static_cast<int>(std::clamp(rounded, 24.0, 4096.0)) : 24;
  const int opacity =
      std::isfinite(alpha) ? static_cast<int>(std::clamp(std::trunc(alpha), 0.0, double{ALPHA})) : 0;
  auto& cache = ellipses();
  if (auto it = cache.find({width, opacity}); it != cache.end()) return it->second.get();
  const int height = width / 3;
  gfx::Surface s = gfx::make_surface({width, height}, true);
  // The ellipse inscribed in the whole rectangle, tested at pixel centres; hard edge.
  const double rx = width / 2.0;
  const double ry = height / 2.0;
  for (int y = 0; y < height; ++y) {
    const double dy = (y + 0.5 - ry) / ry;
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5 - rx) / rx;
      if (dx * dx + dy * dy <= 1.0)
        gfx::set_pixel(s.get(), x, y, {0, 0, 0, static_cast<std::uint8_t>(opacity)});
    }
  }
  return cache.emplace(std::make_pair(width, opacity), std::move(s)).first->second.get();
}

void draw(SDL_Surface* surface, double canvas, int x, int y, double alpha) {
  SDL_Surface* s = ellipse(canvas, alpha);
  gfx::blit_blend(s, surface, x - s->w / 2, y - 2 - s->h / 2);
}

namespace testing {
void reset() {
  widths().clear();
  ellipses().clear();
}
std::size_t cached_widths() {
  return widths().size();
}
}  // namespace testing

}  // namespace ks2::client::world::shadow
