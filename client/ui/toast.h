// The notice box: one short notice in a dark translucent box centred just above the
// middle of the 800 x 600 interface (or just above or below what it must not cover, the
// fields or options it answers), for a number of seconds (HOLD by default) or held
// until its owner takes it down. A new notice replaces the one showing; nothing queues.
// The box grows to fit its line; a line wider than MAX_W is wrapped and the box grows in
// height around the same centre, never past the interface (see TEXT_MAX).
//
// Owners: the world screen (its `toast`, where windows and flows show their one-line
// results), the front screens (built with `front` on: measured and drawn in the front
// screens' face), the shell's lost-connection box and the battle scene. The owner calls
// update(dt) and draw(surface) once a frame; show and hide may come at any time.
// Nothing is kept between frames: every draw measures the text afresh. Main thread only.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/ui/font.h"
#include "core/seam.h"

namespace ks2::client::ui {

namespace toast {
inline constexpr int BOX_W = 230;         // smallest width
inline constexpr int BOX_H = 38;          // height of a one-line box
inline constexpr Point CENTER{400, 296};  // the point the box is centred on
inline constexpr int PAD_X = 15;          // between the box's sides and its text
inline constexpr double HOLD = 2.5;       // default seconds a notice shows
inline constexpr int MAX_W = 720;         // wider texts are wrapped at MAX_W - 2 * PAD_X
inline constexpr int LINE_GAP = 2;        // added to the font's line size
// What a server sends can be any length: a notice is cut at TEXT_MAX characters (code
// points) with "…", a word so wide that the box would pass the interface's width is broken
// at MAX_W - 2 * PAD_X, and lines past the interface's height are left out, the last kept
// ending in "…". So the box always stands within the 800 x 600 interface, its start shown.
inline constexpr std::size_t TEXT_MAX = 300;
inline constexpr int VIEW_W = 800;
inline constexpr int VIEW_H = 600;
inline constexpr Colour FILL{0, 6, 16, 168};
inline constexpr Colour RIM{188, 194, 158, 255};
inline constexpr Colour INK{136, 216, 194};
}  // namespace toast

// Where a box of w x h goes: centred on CENTER, unless that covers one of `keep_clear`
// (the fields or options the notice answers); then, still centred across, just above or
// below one of them, the place nearest the middle that covers none and stays on the
// interface. When every place covers one, the middle.
namespace toast {
Point box_place(int w, int h, const std::vector<SDL_Rect>& keep_clear);
}  // namespace toast

class Toast {
 public:
  // `opaque`: the box's fill hides what lies under it (the log-in screen's notice stands
  // over its fields, the world's over names and figures whose text would read into the
  // notice's line), else it is the dark translucent FILL.
  explicit Toast(bool front = false, bool opaque = false) : front_(front), opaque_(opaque) {}

  // Replaces what the box shows. `seconds` nothing holds the line until hide(); zero or
  // less, or an empty line, shows nothing. `align` is "left", "center" or "right".
  void show(std::string_view line, std::optional<double> seconds = toast::HOLD, Colour ink = toast::INK,
            std::string_view align = "left");
  // The front screens' and the shell's entry (an ink with alpha; the alpha is not used).
  void show(std::string_view line, std::optional<double> seconds, gfx::Rgba ink,
            std::string_view align = "left") {
    show(line, seconds, Colour{ink.r, ink.g, ink.b}, align);
  }
  // The rectangles the box must not cover (interface pixels), until set again; the owner
  // sets them before draw.
  void keep_clear(std::vector<SDL_Rect> rects) { keep_clear_ = std::move(rects); }
  // Takes the notice down; the text is kept but nothing shows until the next show().
  void hide() { left_ = 0.0; }
  bool visible() const { return left_ > 0.0 && !text_.empty(); }
  // Counts a timed notice down, never below zero; a held or hidden one is left alone.
  void update(double dt);
  void draw(SDL_Surface* surface);
  // Where the box stands on the interface while it shows, placed as draw places it (clear
  // of the last keep_clear); nothing while hidden.
  std::optional<SDL_Rect> box() const;

  const std::string& text() const { return text_; }
  // Seconds left: infinity while held, 0 when hidden.
  double left() const { return left_; }
  KS2_TEST_SEAM bool held() const { return visible() && left_ == std::numeric_limits<double>::infinity(); }
  // The text colour (opaque), in the form the front screens compare it in.
  gfx::Rgba ink() const { return {ink_.r, ink_.g, ink_.b, 255}; }
  const std::string& align() const { return align_; }

  // The names the front screens used before the box had its own look.
  bool showing() const { return visible(); }
  KS2_TEST_SEAM const std::string& line() const { return text_; }

 private:
  // The notice's lines as the box shows them and the box's size.
  struct Layout {
    std::vector<std::string> lines;
    bool raw = false;  // the lines come back from the wrapper already translated
    int w = 0;
    int h = 0;
    int step = 0;  // from one line's top to the next
  };
  Layout _layout() const;
  void _draw(SDL_Surface* surface);

  bool front_;
  bool opaque_;
  std::string text_;
  double left_ = 0.0;
  Colour ink_ = toast::INK;
  std::string align_ = "left";
  std::vector<SDL_Rect> keep_clear_;
};

}  // namespace ks2::client::ui
