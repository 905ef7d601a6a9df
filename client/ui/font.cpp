/*
 * Makes, converts and reads the 32-bit ARGB surfaces that text is drawn on, and keeps the log to
 * one warning per key. make_surface and to_argb hand back owned surfaces already set to blend, so
 * callers can blit them straight away. The warning keys are one process-wide set behind a mutex,
 * which reset_warnings empties.
 */
#include "client/ui/font.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/error.h"
#include "core/log.h"

namespace ks2::client::ui {

namespace {
struct Warned {
  std::mutex mu;
  std::set<std::string> keys;
};
Warned& warned() {
  static Warned w;
  return w;
}
}  // namespace

void warn_once(const std::string& key, const std::string& message) {
  auto& w = warned();
  {
    // The lookup and the insert are one step under the lock, so two threads bringing the same key
    // log it once; the lock is gone before the logger runs.
    std::lock_guard lock(w.mu);
    if (!w.keys.insert(key).second) return;
  }
  core::log::get("ks2.ui.fonts")->warn("{}", message);
}

namespace testing {
void reset_warnings() {
  auto& w = warned();
  std::lock_guard lock(w.mu);
  w.keys.clear();
}
}  // namespace testing

SurfacePtr make_surface(int width, int height, std::optional<Colour> background) {
  // A width of 0 becomes 1 and one of 20000 becomes 16384.
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, std::clamp(width, 1, MAX_SURFACE_SIDE),
                                              std::clamp(height, 1, MAX_SURFACE_SIDE), 32,
                                              SDL_PIXELFORMAT_ARGB8888));
  if (!s) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
  // Zero has alpha 0 in ARGB8888, hence transparent.
  Uint32 fill = 0;
  if (background) fill = SDL_MapRGBA(s->format, background->r, background->g, background->b, background->a);
  SDL_FillRect(s.get(), nullptr, fill);
  return s;
}

SurfacePtr to_argb(SurfacePtr src) {
  if (!src) return src;
  if (src->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SurfacePtr out(SDL_ConvertSurfaceFormat(src.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!out) throw core::Error(std::string("cannot convert a surface: ") + SDL_GetError());
    src = std::move(out);
  }
  SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_BLEND);
  return src;
}

Colour pixel_at(const SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {0, 0, 0, 0};
  // Rows are stepped in bytes, since pitch may exceed four times the width.
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
  Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
  Colour c;
  SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

}  // namespace ks2::client::ui
