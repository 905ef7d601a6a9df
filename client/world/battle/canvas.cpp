// The battle's drawing kept between frames: the zoomed field's buffers and kept ground,
// and the letterings made so far.
#include "client/world/battle/canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "client/gfx/area_scale.h"
#include "client/shell/events.h"
#include "client/world/battle/drawing.h"

namespace ks2::client::world::battle {

namespace {

// The tiles of `runs` (covering_tiles' runs) in which the two buffers of one size differ,
// neighbours in a band joined.
std::vector<SDL_Rect> differing_tiles_in(const SDL_Surface* a, const SDL_Surface* b,
                                         const std::vector<SDL_Rect>& runs) {
  std::vector<SDL_Rect> out;
  const auto* pa = static_cast<const std::uint8_t*>(a->pixels);
  const auto* pb = static_cast<const std::uint8_t*>(b->pixels);
  for (const SDL_Rect& run : runs) {
    for (int x = run.x; x < run.x + run.w; x += OVER_GROUND_TILE_W) {
      const int w = std::min(OVER_GROUND_TILE_W, run.x + run.w - x);
      const auto bytes = static_cast<std::size_t>(w) * 4;
      bool differs = false;
      for (int y = run.y; y < run.y + run.h && !differs; ++y) {
        differs = std::memcmp(pa + static_cast<std::ptrdiff_t>(y) * a->pitch + x * 4,
                              pb + static_cast<std::ptrdiff_t>(y) * b->pitch + x * 4, bytes) != 0;
      }
      if (!differs) continue;
      if (!out.empty() && out.back().y == run.y && out.back().x + out.back().w == x) {
        out.back().w += w;
      } else {
        out.push_back({x, run.y, w, run.h});
      }
    }
  }
  return out;
}

// Tiles of one band joined with the same run of the band above: fewer, taller areas.
std::vector<SDL_Rect> joined_bands(std::vector<SDL_Rect> tiles) {
  std::sort(tiles.begin(), tiles.end(), [](const SDL_Rect& a, const SDL_Rect& b) {
    return std::tie(a.x, a.w, a.y) < std::tie(b.x, b.w, b.y);
  });
  std::vector<SDL_Rect> out;
  for (const SDL_Rect& t : tiles) {
    if (!out.empty() && out.back().x == t.x && out.back().w == t.w && out.back().y + out.back().h == t.y) {
      out.back().h += t.h;
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// A copy of a lettering kept from an earlier frame (the same blending as a new one).
gfx::Surface copy_of(SDL_Surface* kept) {
  gfx::Surface out = gfx::make_surface({kept->w, kept->h}, true);
  gfx::blit_copy(kept, out.get());
  return out;
}

}  // namespace

void Canvas::zoom_to(gfx::Size field) {
  field_ = field;
  zoom_buf_ = gfx::make_surface(field, false);
}

void Canvas::draw_zoomed(SDL_Surface* surface, const GroundKey& key, const FieldPainter& paint) {
  const int fw = field_.w;
  const int fh = field_.h;
  const bool scalable = fw >= 2 && fh >= 2 && surface->w >= 2 && surface->h >= 2;
  if (scalable && (!zoom_scale_ || zoom_scale_->to() != key.out))
    zoom_scale_.emplace(gfx::Size{fw, fh}, key.out);
  if (scalable && ground_key_ != key && last_ground_key_ == key) {
    // The second frame on the same ground: keep it, and its scale.
    if (!ground_) ground_ = gfx::make_surface({fw, fh}, false);
    paint.ground(ground_.get());
    ground_key_ = key;
  }
  if (scalable && ground_key_ == key && scaled_key_ != key) {
    if (!ground_scaled_ || gfx::size_of(ground_scaled_.get()) != key.out) {
      ground_scaled_ = gfx::make_surface(key.out, false);
    }
    zoom_scale_->into(ground_.get(), ground_scaled_.get(), {0, 0, key.out.w, key.out.h});
    scaled_key_ = key;
  }
  last_ground_key_ = key;
  if (ground_key_ != key || scaled_key_ != key) {
    paint.ground(zoom_buf_.get());
    buf_ground_ = key;
    over_ground_ = paint.over(zoom_buf_.get());
    if (scalable) {
      zoom_scale_->into(zoom_buf_.get(), surface, {0, 0, surface->w, surface->h});
    } else {
      gfx::scale_smooth_into(zoom_buf_.get(), surface);
    }
    return;
  }
  // The ground put back where the last frame drew over it (all of it when the buffer
  // stands on another ground), this frame's drawing, and the scaled ground with the tiles
  // drawn over scaled anew.
  if (buf_ground_ != key) over_ground_ = {SDL_Rect{0, 0, fw, fh}};
  for (const SDL_Rect& r : over_ground_) gfx::blit_rect(ground_.get(), r, zoom_buf_.get(), r.x, r.y);
  buf_ground_ = key;
  over_ground_ = paint.over(zoom_buf_.get());
  gfx::copy_shown(ground_scaled_.get(), surface);
  for (const SDL_Rect& r : over_ground_) zoom_scale_->into(zoom_buf_.get(), surface, zoom_scale_->reach(r));
}

gfx::Surface Canvas::view_of(SDL_Surface* background, int bg_x, const GroundKey& key) {
  const int fw = field_.w;
  const int fh = field_.h;
  if (!background || key.level != 255 || key.add != std::array<std::uint8_t, 3>{}) return {};
  if (background->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(background)) return {};
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(background, &mode);
  if (mode != SDL_BLENDMODE_NONE) return {};
  // Where _draw_ground puts the background, which must cover the whole field.
  const int bg_y = floor_int(-(background->h - fh) / 2.0);
  if (bg_x > 0 || bg_y > 0 || bg_x + background->w < fw || bg_y + background->h < fh) return {};
  if (!bg_work_ || bg_work_of_ != background) {
    bg_work_ = gfx::copy_surface(background);
    bg_work_of_ = background;
  }
  view_at_ = {-bg_x, -bg_y};
  auto* at = static_cast<std::uint8_t*>(bg_work_->pixels) +
             static_cast<std::ptrdiff_t>(-bg_y) * bg_work_->pitch + static_cast<std::ptrdiff_t>(-bg_x) * 4;
  return gfx::Surface(
      SDL_CreateRGBSurfaceWithFormatFrom(at, fw, fh, 32, bg_work_->pitch, SDL_PIXELFORMAT_ARGB8888));
}

void Canvas::settle_view(SDL_Surface* background) {
  if (!view_) return;
  for (const SDL_Rect& t : view_over_) {
    gfx::blit_rect(background, {t.x + view_at_.x, t.y + view_at_.y, t.w, t.h}, bg_work_.get(),
                   t.x + view_at_.x, t.y + view_at_.y);
  }
  view_over_.clear();
  view_.reset();
}

std::optional<std::vector<SDL_Rect>> Canvas::damage(const SDL_Surface* surface, const GroundKey& key,
                                                    const FieldPainter& paint, SDL_Surface* background,
                                                    int bg_x) {
  const int fw = field_.w;
  const int fh = field_.h;
  if (zoom_scale_->to() != key.out) return std::nullopt;
  if (!zoom_spare_) zoom_spare_ = gfx::make_surface({fw, fh}, false);
  const auto whole = [&] { return std::vector<SDL_Rect>{SDL_Rect{0, 0, key.out.w, key.out.h}}; };
  const auto swap_buffers = [&] {
    std::swap(zoom_buf_, zoom_spare_);
    std::swap(over_ground_, spare_over_);
    std::swap(buf_ground_, spare_ground_);
  };
  if (ground_key_ != key && last_ground_key_ != key) {
    // A ground of its own (the camera moved, the dim stepped): every pixel may have
    // changed, so the frame is drawn whole and named whole, without comparing it with the
    // last: over the background's own window where that is its ground (neither buffer then
    // holds the frame shown, so the next is named whole too), else into the spare buffer.
    last_ground_key_ = key;
    if (gfx::Surface view = view_of(background, bg_x, key)) {
      view_over_ = paint.over(view.get());
      view_ = std::move(view);
      buf_ground_.reset();
      return whole();
    }
    paint.ground(zoom_spare_.get());
    spare_over_ = paint.over(zoom_spare_.get());
    spare_ground_ = key;
    swap_buffers();
    return whole();
  }
  if (ground_key_ != key) {
    // The second frame on the same ground: keep it (its scale is made when a whole draw
    // needs it).
    if (!ground_) ground_ = gfx::make_surface({fw, fh}, false);
    paint.ground(ground_.get());
    ground_key_ = key;
  }
  last_ground_key_ = key;
  // This frame is drawn into the spare buffer, which holds an older frame: put back on the
  // ground where that frame drew over it (all of it when it stands on another ground).
  if (spare_ground_ != key) {
    gfx::blit_copy(ground_.get(), zoom_spare_.get());
  } else {
    for (const SDL_Rect& r : spare_over_) gfx::blit_rect(ground_.get(), r, zoom_spare_.get(), r.x, r.y);
  }
  std::vector<SDL_Rect> touched = over_ground_;
  spare_over_ = paint.over(zoom_spare_.get());
  spare_ground_ = key;
  if (buf_ground_ != key) {
    // The last frame stood on another ground (back on the kept one after a dimmed frame).
    swap_buffers();
    return whole();
  }
  // Only the tiles either frame drew over can differ; of those, the ones that do.
  touched.insert(touched.end(), spare_over_.begin(), spare_over_.end());
  const std::vector<SDL_Rect> changed =
      differing_tiles_in(zoom_buf_.get(), zoom_spare_.get(),
                         gfx::covering_tiles(touched, {fw, fh}, OVER_GROUND_TILE_W, OVER_GROUND_TILE_H));
  swap_buffers();
  std::vector<SDL_Rect> areas;
  for (const SDL_Rect& r : joined_bands(changed)) {
    const SDL_Rect out = zoom_scale_->reach(r);
    if (out.w > 0 && out.h > 0) areas.push_back(out);
  }
  return areas;
}

bool Canvas::draw_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas, SDL_Surface* background) {
  // The buffer (or the background's window) holds the whole of this frame's field: its
  // scale inside each area is what a whole draw puts there.
  if (!zoom_buf_ || !zoom_scale_ || zoom_scale_->to() != gfx::size_of(surface)) return false;
  SDL_Surface* field = view_ ? view_.get() : zoom_buf_.get();
  for (const SDL_Rect& area : areas) zoom_scale_->into(field, surface, area);
  settle_view(background);
  return true;
}

gfx::Surface Canvas::kept_text(const TextKey& key) const {
  const auto it = text_cache_.find(key);
  return it == text_cache_.end() ? nullptr : copy_of(it->second.get());
}

void Canvas::keep_text(TextKey key, SDL_Surface* text) const {
  // The names, banners and tips of one fight are few; a fight that runs through many
  // starts the store afresh.
  if (text_cache_.size() >= MAX_KEPT_TEXTS) text_cache_.clear();
  text_cache_.emplace(std::move(key), copy_of(text));
}

}  // namespace ks2::client::world::battle
