/*
 * Bakes a notice into one outlined image and then only moves that image, so text is laid out once
 * per line and not per frame. `baked_` is the state that steers everything: while it is null,
 * update takes a line from the queue and the drawing and area queries yield nothing; once set,
 * update moves it until it has left the strip.
 */
#include "client/ui/ticker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/gfx/surface.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::ui {

namespace ticker {

namespace {

auto logger() {
  static auto l = core::log::get("ks2.ui");
  return l;
}

// The markup's white, which the strip draws in its own ink.
constexpr Colour MARKUP_WHITE = world::dialog::DEFAULT_COLOR;

SurfacePtr blank(int height) {
  return make_surface(2, height);
}

}  // namespace

// Works on code points. "Hi #35you" becomes "Hi you", while a `#` without a digit after it stays
// for the markup parser.
std::string strip_faces(std::string_view line) {
  const std::u32string in = core::text::to_u32(line);
  std::u32string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == U'#' && i + 1 < in.size() && core::text::is_digit(in[i + 1])) {
      i += 2;
      while (i < in.size() && core::text::is_digit(in[i])) ++i;
      continue;
    }
    out.push_back(in[i++]);
  }
  return core::text::from_u32(out);
}

SurfacePtr bake(std::string_view line) {
  auto font = text::font(text::SIZE_BODY);
  const int height = font->get_height() + 2;
  try {
    // Cut before the face codes are removed, so those codes count towards MAX_CHARS.
    const std::string cut = core::text::prefix(line, MAX_CHARS);
    std::vector<world::dialog::ColouredRun> runs;
    for (auto& r : world::dialog::parse_markup(strip_faces(cut))) {
      if (r.text.empty()) continue;
      // Compared by value, so a run whose markup asks for this same white turns to INK too.
      if (r.colour == MARKUP_WHITE) r.colour = INK;
      runs.push_back(std::move(r));
    }
    std::vector<int> widths;
    // The 2 is one outline pixel at each end: runs of 30 and 45 give an image 77 wide, with pens
    // at 1 and 31.
    long long total = 2;
    for (const auto& r : runs) {
      widths.push_back(font->size(r.text).width);
      total += widths.back();
    }
    auto image = make_surface(static_cast<int>(std::min<long long>(total, MAX_IMAGE_W)), height);
    constexpr int OUTLINE[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    int pen = 1;
    for (std::size_t i = 0; i < runs.size() && pen < image->w; ++i) {
      auto edge = font->render(runs[i].text, true, EDGE);
      for (const auto& d : OUTLINE) gfx::blit_blend(edge.get(), image.get(), pen + d[0], 1 + d[1]);
      auto glyphs = font->render(runs[i].text, true, runs[i].colour);
      gfx::blit_blend(glyphs.get(), image.get(), pen, 1);
      pen += widths[i];
    }
    return image;
  } catch (const std::exception& e) {
    logger()->warn("ticker line not drawn: {}", e.what());
    // Not null, so the ticker treats it as a running line: 2 pixels wide, it takes a little over 9
    // seconds to cross before the next line can start.
    return blank(height);
  }
}

}  // namespace ticker

void Ticker::start(std::string_view line) {
  text_ = std::string(line);
  baked_ = ticker::bake(text_);
  x_ = ticker::RIGHT;
}

void Ticker::update(double dt, std::vector<std::string>* queue) {
  if (!baked_) {
    if (!queue || queue->empty()) return;
    std::string next = std::move(queue->front());
    queue->erase(queue->begin());
    start(next);
    // Returns before the move, so a new line is first seen at RIGHT whatever dt is.
    return;
  }
  x_ -= ticker::SPEED * dt;
  if (x_ + baked_->w < ticker::LEFT) {
    baked_.reset();
    text_.clear();
  }
}

std::optional<SDL_Rect> Ticker::band() const {
  if (!baked_) return std::nullopt;
  return SDL_Rect{ticker::LEFT, 0, ticker::RIGHT - ticker::LEFT, ticker::TOP + baked_->h + 2};
}

std::optional<SDL_Rect> Ticker::over(int right) const {
  const std::optional<SDL_Rect> strip = band();
  if (!strip) return std::nullopt;
  const int x = static_cast<int>(std::trunc(x_));
  const int x0 = std::max(ticker::LEFT, x);
  const int x1 = std::min({std::min(ticker::RIGHT, right), x + baked_->w});
  if (x1 <= x0) return std::nullopt;
  return SDL_Rect{x0, strip->y, x1 - x0, strip->h};
}

void Ticker::draw(SDL_Surface* surface, int right) {
  if (!baked_) return;
  SDL_Rect kept;
  SDL_GetClipRect(surface, &kept);
  SDL_Rect strip = *band();
  // A `right` left of LEFT gives width 0, which clips the whole line away.
  strip.w = std::max(0, std::min(ticker::RIGHT, right) - ticker::LEFT);
  SDL_SetClipRect(surface, &strip);
  gfx::blit_blend(baked_.get(), surface, static_cast<int>(std::trunc(x_)), ticker::TOP - 1);
  SDL_SetClipRect(surface, &kept);
}

}  // namespace ks2::client::ui
