/*
 * Text passes through two caches before it reaches the screen. Each non-empty line is rendered
 * into its own tinted surface with its shadow, and those surfaces are blended into one picture the
 * first time composed() runs after a change. Setters re-render the lines they affect and drop the
 * picture, so several changes between two draws cost one composition.
 */
#include "client/world/namelabel.h"

#include <algorithm>
#include <climits>

#include "client/ui/fonts.h"

namespace ks2::client::world::namelabel {

namespace {

constexpr ui::Colour WHITE{255, 255, 255, 255};

gfx::Rgba rgba(Rgb c) {
  return {c.r, c.g, c.b, 255};
}

// The render as a two-level mask: ink opaque white, everything else clear.
gfx::Surface white_mask(ui::Font& font, const std::string& text) {
  ui::SurfacePtr raw = font.render(text, false, WHITE);
  gfx::Surface mask = gfx::copy_surface(raw.get());
  for (int y = 0; y < mask->h; ++y) {
    for (int x = 0; x < mask->w; ++x) {
      const gfx::Rgba p = gfx::pixel(mask.get(), x, y);
      // The cut at half alpha leaves no partly clear pixels, and the colour test keeps an opaque
      // black background from counting as ink.
      const bool ink = p.a >= 128 && (p.r | p.g | p.b) != 0;
      gfx::set_pixel(mask.get(), x, y, ink ? gfx::Rgba{255, 255, 255, 255} : gfx::Rgba{0, 0, 0, 0});
    }
  }
  SDL_SetSurfaceBlendMode(mask.get(), SDL_BLENDMODE_BLEND);
  return mask;
}

}  // namespace

int _ink_top(ui::Font& font) {
  ui::SurfacePtr probe = font.render("MR", false, WHITE);
  gfx::Surface argb = gfx::copy_surface(probe.get());
  for (int y = 0; y < argb->h; ++y) {
    for (int x = 0; x < argb->w; ++x) {
      const gfx::Rgba p = gfx::pixel(argb.get(), x, y);
      // A clear pixel that carries the ink colour (a blended render does) is not ink.
      if (p.a != 0 && (p.r | p.g | p.b) != 0) return y;
    }
  }
  return 0;
}

// The colours must be in place before set_text() renders with them, and font_ is declared ahead of
// ink_dy_ so the probe has a font to measure.
NameLabel::NameLabel(std::string name, std::string rank, Rgb color, std::optional<Rgb> rank_color,
                     std::string title, Rgb title_color, std::shared_ptr<ui::Font> font)
    : font_(font ? std::move(font) : std::shared_ptr<ui::Font>(ui::fonts::sysfont(FONT_NAME, FONT_SIZE))),
      ink_dy_(_ink_top(*font_)),
      colors_{color, rank_color.value_or(color)},
      title_{std::move(title), title_color} {
  set_text(name, rank);
  if (!title_.first.empty()) title_line_ = _render_line(title_.first, title_.second);
}

gfx::Surface NameLabel::_render_line(const std::string& text, Rgb color) {
  gfx::Surface glyphs = white_mask(*font_, text);
  gfx::Surface line = gfx::make_surface({glyphs->w + SHADOW_DX, glyphs->h + SHADOW_DY}, true);
  gfx::Surface tinted = gfx::copy_surface(glyphs.get());
  gfx::multiply(tinted.get(), rgba(SHADOW_COLOR));
  gfx::blit_blend(tinted.get(), line.get(), SHADOW_DX, SHADOW_DY);
  // Tinting multiplies, so the black shadow pass has wiped the colour out; the white mask is
  // restored before the second tint.
  gfx::blit_copy(glyphs.get(), tinted.get());
  gfx::multiply(tinted.get(), rgba(color));
  gfx::blit_blend(tinted.get(), line.get(), 0, 0);
  return line;
}

// An empty name adds no line, so a rank alone moves up into the name's place.
void NameLabel::rebuild() {
  ++rebuilds_;
  lines_.clear();
  if (!text_.first.empty()) lines_.push_back(_render_line(text_.first, colors_.first));
  if (!text_.second.empty()) lines_.push_back(_render_line(text_.second, colors_.second));
  composed_.reset();
}

void NameLabel::set_text(const std::string& name, const std::string& rank) {
  if (name == text_.first && rank == text_.second && !lines_.empty()) return;
  text_ = {name, rank};
  rebuild();
}

void NameLabel::set_title(const std::string& title, Rgb color) {
  // An empty title has no surface, so a missing title_line_ counts as current only for empty text.
  if (title == title_.first && color == title_.second && (title_line_ || title.empty())) return;
  title_ = {title, color};
  title_line_ = title.empty() ? nullptr : _render_line(title, color);
  composed_.reset();
}

void NameLabel::set_colors(Rgb name_color, Rgb rank_color) {
  if (std::pair{name_color, rank_color} == colors_) return;
  colors_ = {name_color, rank_color};
  rebuild();
}

NameLabel::Composed NameLabel::compose() {
  // With 3 blank rows above the ink, top is 20: the name's ink starts at 23, the title's at 7 and
  // the rank's at 39.
  const int top = NAME_TOP - ink_dy_;
  struct Part {
    SDL_Surface* s;
    int x, y;
  };
  std::vector<Part> parts;
  if (title_line_) parts.push_back({title_line_.get(), -(title_line_->w / 2), top - LINE_PITCH});
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    parts.push_back({lines_[i].get(), -(lines_[i]->w / 2), top + static_cast<int>(i) * LINE_PITCH});
  }
  if (parts.empty()) return {};
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const Part& p : parts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x + p.s->w);
    y1 = std::max(y1, p.y + p.s->h);
  }
  // A 61x15 title at (-30, 4) over a 41x15 name at (-20, 20) gives a 61x31 picture with offset
  // (-30, 4).
  gfx::Surface baked = gfx::make_surface({x1 - x0, y1 - y0}, true);
  for (const Part& p : parts) gfx::blit_blend(p.s, baked.get(), p.x - x0, p.y - y0);
  return {std::shared_ptr<SDL_Surface>(baked.release(), gfx::SurfaceDeleter{}), x0, y0};
}

// An empty label is cached too, as a null surface. The reference shows new contents after a later
// change, so copy the shared pointer to keep a picture.
const NameLabel::Composed& NameLabel::composed() {
  if (!composed_) composed_ = compose();
  return *composed_;
}

void NameLabel::draw(SDL_Surface* surface, int x, int y) {
  const Composed& c = composed();
  if (c.surface) gfx::blit_blend(c.surface.get(), surface, x + c.x, y + c.y);
}

}  // namespace ks2::client::world::namelabel
