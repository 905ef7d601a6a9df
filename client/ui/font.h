// What a window measures and draws a line with: the Font interface shared by the
// TrueType faces, the mixed Latin/Chinese font and the classic lettering, plus the
// colour and surface types they trade in.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"

namespace ks2::client::ui {

// An RGB colour with an optional alpha (255 when only three components are given).
struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The largest side of a surface made here; longer lines are clipped.
inline constexpr int MAX_SURFACE_SIDE = 16384;

// A new 32-bit ARGB8888 surface with per-pixel alpha (blend mode BLEND), at least
// 1 x 1 and at most MAX_SURFACE_SIDE a side, fully transparent, or filled with `background` when one is
// given. Throws core::Error when SDL cannot allocate it.
SurfacePtr make_surface(int width, int height, std::optional<Colour> background = std::nullopt);

// `src` converted to ARGB8888 with per-pixel alpha; `src` itself when it already is.
SurfacePtr to_argb(SurfacePtr src);

// The pixel at (x, y) of an ARGB8888 surface, for tests and checks.
KS2_TEST_SEAM Colour pixel_at(const SDL_Surface* s, int x, int y);

struct TextSize {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const TextSize&, const TextSize&) = default;
};

// A font. Text is UTF-8; ill-formed bytes measure and draw as U+FFFD. A font is
// never restyled after it is made, so one object is shared by every caller.
class Font {
 public:
  virtual ~Font() = default;
  // The width of the line and the font's line height.
  virtual TextSize size(std::string_view text) = 0;
  // One line on a transparent ground (or on `background`), ARGB8888 with per-pixel alpha.
  virtual SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                            std::optional<Colour> background = std::nullopt) = 0;
  virtual int get_height() const = 0;
  virtual int get_linesize() const = 0;
  virtual int get_ascent() const = 0;
  // Zero or negative.
  virtual int get_descent() const = 0;
};

}  // namespace ks2::client::ui

namespace ks2::client::ui {

// Logs `message` as a warning the first time `key` is seen in this run (fonts that are
// missing or fail to draw are reported once, not on every frame).
void warn_once(const std::string& key, const std::string& message);

namespace testing {
// Forgets which warnings were given.
void reset_warnings();
}  // namespace testing

}  // namespace ks2::client::ui
