// What the battle's drawing keeps between frames: the zoomed field's buffers with the
// ground kept under them and its smooth scale, the background's copy a frame on a plain
// ground is drawn over, where the last whole field went, and the letterings made so far.
// The scene's drawing (draw_field.cpp, draw_text.cpp) hands it the frame's ground key and
// a painter of the frame; it picks what to draw anew and what to scale out.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/gfx/area_scale.h"
#include "client/gfx/surface.h"
#include "core/seam.h"

namespace ks2::client::ui {
class Font;
}

namespace ks2::client::world::battle {

// The tiles in which the zoomed field is compared with its kept ground.
inline constexpr int OVER_GROUND_TILE_W = 64;
inline constexpr int OVER_GROUND_TILE_H = 16;

// What the ground looks like this frame: a kept ground of the same key is the same.
struct GroundKey {
  const SDL_Surface* background = nullptr;  // made once, at construction
  int c = 0;
  int level = 255;
  std::array<std::uint8_t, 3> add{};
  gfx::Size out;
  friend bool operator==(const GroundKey&, const GroundKey&) = default;
};

// How one frame of the field is drawn onto a field-sized surface: its ground, and all drawn
// over the ground, answering the tiles that drawing touched.
struct FieldPainter {
  std::function<void(SDL_Surface*)> ground;
  std::function<std::vector<SDL_Rect>(SDL_Surface*)> over;
};

class Canvas {
 public:
  // The letterings made so far: their treatment, font, text and colour.
  using TextKey = std::tuple<char, const ui::Font*, std::string, int, int, int>;
  static constexpr std::size_t MAX_KEPT_TEXTS = 256;

  // The field is zoomed: it is drawn into a buffer `field` big and scaled out.
  void zoom_to(gfx::Size field);
  bool zoomed() const { return static_cast<bool>(zoom_buf_); }
  // Whether a zoomed frame has been scaled out (the scale is made by the first).
  bool scales() const { return zoom_buf_ && zoom_scale_; }
  // The zoomed field drawn into `surface` (of any size) on the ground `key`, through the
  // kept ground when the ground has stayed as it was since the last frame.
  void draw_zoomed(SDL_Surface* surface, const GroundKey& key, const FieldPainter& paint);
  // The output areas of `surface` in which the frame on `key` differs from the last one
  // (see BattleScene::field_damage); `background` placed at `bg_x` is the field's.
  std::optional<std::vector<SDL_Rect>> damage(const SDL_Surface* surface, const GroundKey& key,
                                              const FieldPainter& paint, SDL_Surface* background, int bg_x);
  // The frame damage readied put on `surface` inside `areas`; false when it cannot be (the
  // field is not zoomed to that size): the frame must then be drawn whole.
  bool draw_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas, SDL_Surface* background);
  // The frame drawn over the background's copy is scaled out: the copy is put back.
  void settle_view(SDL_Surface* background);
  // The whole field was drawn onto `on` (null: a wipe's, or none) at `size`; whether the
  // last one went onto `surface` at its size.
  void note_drawn(const SDL_Surface* on, gfx::Size size) {
    field_drawn_on_ = on;
    field_drawn_size_ = size;
  }
  void forget_drawn() { field_drawn_on_ = nullptr; }
  bool drawn_on(const SDL_Surface* surface) const {
    return surface && surface == field_drawn_on_ && gfx::size_of(surface) == field_drawn_size_;
  }
  // Whether a ground is kept under the zoomed field.
  KS2_TEST_SEAM bool ground_kept() const { return ground_key_.has_value(); }

  // A copy of a lettering made before (null: none), and one kept for the frames to come.
  gfx::Surface kept_text(const TextKey& key) const;
  void keep_text(TextKey key, SDL_Surface* text) const;

 private:
  // The window of `bg_work_` that a frame on `key` stands on; null when its ground is not
  // the background's plain window (dimmed, tinted, not covering the field).
  gfx::Surface view_of(SDL_Surface* background, int bg_x, const GroundKey& key);

  gfx::Size field_;
  gfx::Surface zoom_buf_;  // null when zoom is 1.0
  // The zoomed field's ground and its smooth scale at the output size, kept while the
  // camera, the dim and the tint stay (built on the second frame they are the same): a
  // frame then copies the scaled ground and scales only the tiles of zoom_buf_ drawn over
  // it, which gives the very pixels a whole scale would, since each output pixel reads
  // only the few source pixels around it. What is drawn over the ground is told by the
  // drawing itself (gfx::DrawnAreas): whatever draws onto the field goes through gfx's
  // calls or tells gfx::note_drawn.
  gfx::Surface ground_;
  gfx::Surface ground_scaled_;
  std::optional<GroundKey> ground_key_;
  // The ground ground_scaled_ is the scale of (a frame drawn in parts keeps the ground
  // without scaling it).
  std::optional<GroundKey> scaled_key_;
  std::optional<GroundKey> last_ground_key_;
  std::optional<gfx::SmoothScale> zoom_scale_;
  // The ground zoom_buf_ was drawn on, and the tiles of it the last frame drew over.
  std::optional<GroundKey> buf_ground_;
  std::vector<SDL_Rect> over_ground_;
  // A second buffer of zoom_buf_'s size, a frame older: the frame whose field changes are
  // bounded is drawn there and the two swapped. The ground it stands on, and the tiles of
  // it that frame drew over.
  gfx::Surface zoom_spare_;
  std::optional<GroundKey> spare_ground_;
  std::vector<SDL_Rect> spare_over_;
  // A frame on a new, undimmed ground that the background covers needs no ground drawn:
  // it is drawn over the field's window of a copy of the background (`bg_work_`, made for
  // `bg_work_of_`) and scaled out from there, and the tiles it drew over are put back from
  // the background once it is (`settle_view`). The window of the frame not yet scaled
  // out, where it lies in the copy, and the tiles drawn over.
  gfx::Surface bg_work_;
  const SDL_Surface* bg_work_of_ = nullptr;
  gfx::Surface view_;
  SDL_Point view_at_{0, 0};
  std::vector<SDL_Rect> view_over_;
  // The surface and size the last whole field (no wipe over it) was drawn onto; nothing
  // when the last draw was a wipe's.
  const SDL_Surface* field_drawn_on_ = nullptr;
  gfx::Size field_drawn_size_;
  mutable std::map<TextKey, gfx::Surface> text_cache_;
};

}  // namespace ks2::client::world::battle
