// The ticker: the strip across the top of the world field on which server notices crawl
// from right to left, one line at a time. A line enters with its left edge at RIGHT,
// moves left at SPEED and, once its right end has passed LEFT, the next waiting line
// starts (at the next update, never the same one). Text is drawn in INK (other colours
// where the line's markup asks), with a 1-pixel black outline and no backing; face codes
// (`#` and digits) are removed, since a face is taller than the strip.
//
// The world screen builds one, calls update(dt, &session.ticker_queue) once a frame
// outside a fight (the ticker takes lines from the front of that list itself) and
// draw(surface) on its interface layer. Main thread only.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/font.h"
#include "core/seam.h"

namespace ks2::client::ui {

namespace ticker {
inline constexpr int LEFT = 172;   // left bound of the strip (clip, and where a line leaves)
inline constexpr int RIGHT = 632;  // right bound (exclusive); a line starts here
inline constexpr int TOP = 10;     // y of the glyphs' top (the image sits one pixel higher)
inline constexpr double SPEED = 50.0;
inline constexpr Colour INK{140, 228, 132};
inline constexpr Colour EDGE{0, 0, 0};
// A server line is cut to this many characters before it is baked, and its image to
// this many pixels, so a huge push cannot make a huge surface.
inline constexpr std::size_t MAX_CHARS = 1000;
inline constexpr int MAX_IMAGE_W = 4096;

// The line without its face codes (`#` and one or more decimal digits, full-width ones too;
// design name: _FACE, the pattern of a face code).
std::string strip_faces(std::string_view line);
// The image of one line: runs outlined and drawn side by side, glyphs at (1, 1), width
// the runs' widths + 2 (at most MAX_IMAGE_W), height the font's height + 2. A line the
// font cannot draw gives a blank image of that height (logged).
SurfacePtr bake(std::string_view line);
}  // namespace ticker

class Ticker {
 public:
  bool running() const { return baked_ != nullptr; }
  // Runs `line` from the right end at once, replacing a running line.
  void start(std::string_view line);
  // Moves the running line by dt; with none running, starts the oldest line of `queue`
  // (removing it) without moving it.
  void update(double dt, std::vector<std::string>* queue = nullptr);
  // The running line, clipped to the strip; the surface's clip is put back. `right` ends
  // the strip short of RIGHT where the host has an interface piece in it (the HUD's mail
  // envelope and effect timers), so that the line never runs over that piece.
  void draw(SDL_Surface* surface, int right = ticker::RIGHT);
  // The strip a running line is drawn in (interface pixels); nothing while none runs.
  std::optional<SDL_Rect> band() const;
  // The part of that strip (ending at `right`, as draw's) the running line's image stands
  // over now: what of the field its lettering lies on. Nothing while none runs, or while
  // the image lies wholly outside the strip (just started, or gone past its left end).
  std::optional<SDL_Rect> over(int right = ticker::RIGHT) const;

  KS2_TEST_SEAM const std::string& text() const { return text_; }
  KS2_TEST_SEAM double x() const { return x_; }
  KS2_TEST_SEAM SDL_Surface* baked() const { return baked_.get(); }

 private:
  SurfacePtr baked_;
  std::string text_;
  double x_ = ticker::RIGHT;
};

}  // namespace ks2::client::ui
