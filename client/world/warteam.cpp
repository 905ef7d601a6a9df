/*
 * Builds recoloured copies of character and statue frames for the two war teams and hands them out
 * through one cache. marked and statue look up their key first; on a miss they tint the frame,
 * marked also outlines it, and the result is stored before it is returned. The source frame is
 * never drawn on, as each step works on a copy. Any team number other than the two gets white.
 */
#include "client/world/warteam.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "client/gfx/surface.h"
#include "client/world/frame_copies.h"

namespace ks2::client::world::warteam {

namespace {

struct Entry {
  // Shared with the callers, so a surface they still hold outlives its entry's removal from the
  // cache.
  std::shared_ptr<SDL_Surface> result;
  int pad = 0;
};
using Key = std::tuple<const SDL_Surface*, std::int64_t, std::string_view>;

// design name: _cache
FrameCopies<Key, Entry>& cache() {
  static FrameCopies<Key, Entry> c(CACHE_MAX, CACHE_BYTES);
  return c;
}

// design name: _get
const Entry* get(const Key& key) {
  return cache().find(key);
}

const Entry& remember(const Key& key, SDL_Surface* frame, std::shared_ptr<SDL_Surface> result, int pad) {
  const std::size_t bytes = pixel_bytes(result.get());
  return cache().keep(key, frame, Entry{std::move(result), pad}, bytes);
}

}  // namespace

Rgb colour(std::int64_t team) {
  if (team == BLUE) return {70, 140, 255};
  if (team == RED) return {255, 60, 60};
  return {255, 255, 255};
}

std::shared_ptr<SDL_Surface> _tint(SDL_Surface* frame, Rgb c, double share) {
  gfx::Surface copy = gfx::copy_surface(frame);
  // At a share of 0.25 keep is 191, and blue {70, 140, 255} adds 17, 35 and 63. A full channel
  // ends at no more than 191 + 63 = 254, so the sum does not overflow.
  const auto keep = static_cast<std::uint8_t>(255.0 * (1.0 - share));
  gfx::multiply_rgb(copy.get(), keep, keep, keep);
  gfx::add_rgb(copy.get(), static_cast<std::uint8_t>(c.r * share), static_cast<std::uint8_t>(c.g * share),
               static_cast<std::uint8_t>(c.b * share));
  return gfx::to_shared(std::move(copy));
}

std::pair<std::shared_ptr<SDL_Surface>, int> _outlined(SDL_Surface* frame, Rgb c) {
  constexpr int pad = OUTLINE_PX;
  gfx::Surface src = gfx::copy_surface(frame);
  gfx::Surface ring = gfx::make_surface({src->w, src->h}, true);
  for (int y = 0; y < src->h; ++y) {
    for (int x = 0; x < src->w; ++x) {
      // Pixels with alpha of 8 or less stay out of the silhouette, so a faint fringe gets no
      // outline.
      if (gfx::pixel(src.get(), x, y).a > 8) gfx::set_pixel(ring.get(), x, y, {c.r, c.g, c.b, 255});
    }
  }
  gfx::Surface out = gfx::make_surface({src->w + 2 * pad, src->h + 2 * pad}, true);
  for (int dx = -pad; dx <= pad; ++dx) {
    for (int dy = -pad; dy <= pad; ++dy) {
      // Stamps the silhouette at the 24 offsets around the centre, which grows it by pad pixels
      // diagonally too.
      if (dx != 0 || dy != 0) gfx::blit_over(ring.get(), out.get(), pad + dx, pad + dy);
    }
  }
  // Drawn last, so the frame covers the silhouettes and only their rim shows around it.
  gfx::blit_over(src.get(), out.get(), pad, pad);
  return {gfx::to_shared(std::move(out)), pad};
}

std::pair<std::shared_ptr<SDL_Surface>, int> marked(SDL_Surface* frame, std::int64_t team) {
  const Key key{frame, team, "mark"};
  if (const Entry* hit = get(key)) return {hit->result, hit->pad};
  const Rgb c = colour(team);
  // The tint comes before the outline, so the outline keeps the full team colour.
  auto [surface, pad] = _outlined(_tint(frame, c, TINT_SHARE).get(), c);
  const Entry& e = remember(key, frame, std::move(surface), pad);
  return {e.result, e.pad};
}

std::shared_ptr<SDL_Surface> statue(SDL_Surface* frame, std::int64_t team) {
  const Key key{frame, team, "statue"};
  if (const Entry* hit = get(key)) return hit->result;
  return remember(key, frame, _tint(frame, colour(team), STATUE_SHARE), 0).result;
}

Rgb text_colour(std::int64_t team) {
  const Rgb c = colour(team);
  // Adds half the distance to 255, rounded down: blue's 70, 140 and 255 become 162, 197 and 255.
  auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + (255 - v) / 2)); };
  return {half(c.r), half(c.g), half(c.b)};
}

namespace testing {
void reset() {
  cache().clear();
}
std::size_t cached() {
  return cache().size();
}
}  // namespace testing

}  // namespace ks2::client::world::warteam
