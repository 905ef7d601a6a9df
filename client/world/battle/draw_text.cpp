// The fight's lettering: the drop-shadow treatment of interface lines (after the
// language lookup), the one-pixel outline of fighters' names (untranslated), the vitals
// numbers on a bar, and the combo counter's repainted digits. Text is drawn without
// antialiasing; every glyph pixel is opaque. A lettering once made is kept for the frames
// after (the names and lines stand for many).
#include <algorithm>
#include <array>
#include <cmath>

#include "client/i18n/ui.h"
#include "client/world/battle/scene.h"
#include "core/arith.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

// The glyph mask of `text`: w x h, 1 where a glyph pixel is. Empty for no font or a
// font that fails (logged once).
struct Glyphs {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> on;
};

Glyphs glyphs_of(ui::Font* font, std::string_view text) {
  Glyphs g;
  if (!font) return g;
  ui::SurfacePtr s;
  try {
    s = font->render(text, false, ui::Colour{255, 255, 255});
  } catch (const std::exception& e) {
    ui::warn_once("battle-text", std::string("the battle's text cannot be drawn: ") + e.what());
    return g;
  }
  if (!s) return g;
  gfx::Surface argb = gfx::copy_surface(s.get());
  g.w = argb->w;
  g.h = argb->h;
  g.on.resize(static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h));
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) {
      g.on[static_cast<std::size_t>(y * g.w + x)] = gfx::pixel(argb.get(), x, y).a > 0 ? 1 : 0;
    }
  }
  return g;
}

gfx::Rgba opaque(Rgb c) {
  return {static_cast<std::uint8_t>(std::clamp(c.r, 0, 255)),
          static_cast<std::uint8_t>(std::clamp(c.g, 0, 255)),
          static_cast<std::uint8_t>(std::clamp(c.b, 0, 255)), 255};
}

// Lays the glyphs onto `out` at (dx, dy) in `c`.
void stamp(const Glyphs& g, SDL_Surface* out, int dx, int dy, gfx::Rgba c) {
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) {
      if (g.on[static_cast<std::size_t>(y * g.w + x)]) gfx::set_pixel(out, x + dx, y + dy, c);
    }
  }
}

}  // namespace

gfx::Surface BattleScene::_shadow_text(ui::Font* f, std::string_view text, Rgb colour) const {
  std::string shown = i18n::ui(text);
  TextKey key{'s', f, shown, colour.r, colour.g, colour.b};
  if (gfx::Surface kept = canvas_.kept_text(key)) return kept;
  const Glyphs g = glyphs_of(f, shown);
  gfx::Surface out = gfx::make_surface({g.w + 1, g.h + 1}, true);
  stamp(g, out.get(), 1, 1, {0, 0, 0, 255});
  stamp(g, out.get(), 0, 0, opaque(colour));
  canvas_.keep_text(std::move(key), out.get());
  return out;
}

gfx::Surface BattleScene::_outline_text(ui::Font* f, std::string_view text, Rgb colour) const {
  TextKey key{'o', f, std::string(text), colour.r, colour.g, colour.b};
  if (gfx::Surface kept = canvas_.kept_text(key)) return kept;
  const Glyphs g = glyphs_of(f, text);
  gfx::Surface out = gfx::make_surface({g.w + 2, g.h + 2}, true);
  static constexpr std::array<std::pair<int, int>, 8> EDGE{
      {{0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}, {2, 0}, {0, 2}, {2, 2}}};
  for (const auto& [dx, dy] : EDGE) stamp(g, out.get(), dx, dy, {0, 0, 0, 255});
  stamp(g, out.get(), 1, 1, opaque(colour));
  canvas_.keep_text(std::move(key), out.get());
  return out;
}

gfx::Surface BattleScene::_vitals_text(std::string_view text, int bar_w) const {
  const int room = std::max(8, bar_w - 2 * VITALS_TEXT_PAD);
  gfx::Surface txt = _shadow_text(art_.font_small.get(), text, {255, 255, 255});
  if (txt->w > room) txt = gfx::scale_smooth(txt.get(), {room, txt->h});
  return txt;
}

std::string vitals_short(std::int64_t figure) {
  constexpr std::array<char, 6> UNITS{'k', 'M', 'G', 'T', 'P', 'E'};
  // In magnitude, unsigned: the most negative figure has no positive twin.
  const bool negative = figure < 0;
  std::uint64_t size = negative ? 0 - static_cast<std::uint64_t>(figure) : static_cast<std::uint64_t>(figure);
  if (size < 10000) return std::to_string(figure);
  std::size_t unit = 0;
  size /= 1000;
  while (size >= 10000 && unit + 1 < UNITS.size()) {
    size /= 1000;
    ++unit;
  }
  return (negative ? "-" : "") + std::to_string(size) + UNITS[unit];
}

std::string BattleScene::_vitals_readout(std::int64_t cur, std::int64_t max, int bar_w) const {
  std::string plain = std::to_string(cur) + "/" + std::to_string(max);
  const int room = std::max(8, bar_w - 2 * VITALS_TEXT_PAD);
  const int width = _shadow_text(art_.font_small.get(), plain, {255, 255, 255})->w;  // kept for the draw
  if (width <= room || width * VITALS_MIN_NARROW <= room) return plain;
  return vitals_short(cur) + "/" + vitals_short(max);
}

void BattleScene::_blit_vitals(SDL_Surface* surface, std::string_view text, int x, int y,
                               SDL_Surface* fill) const {
  if (!fill) return;
  gfx::Surface txt = _vitals_text(text, fill->w);
  int top = txt->h;
  int bottom = -1;
  for (int row = 0; row < txt->h; ++row) {
    for (int col = 0; col < txt->w; ++col) {
      if (gfx::pixel(txt.get(), col, row).a > 0) {
        top = std::min(top, row);
        bottom = row;
        break;
      }
    }
  }
  const int ink_h = bottom >= top ? bottom - top + 1 : 0;
  const int ink_top = bottom >= top ? top : 0;
  const int bx = x + fill->w - txt->w - VITALS_TEXT_PAD;
  const int by = y + core::floor_div(fill->h - ink_h, 2) - ink_top;
  gfx::blit_blend(txt.get(), surface, bx, by);
}

gfx::Surface combo_digit(SDL_Surface* digit) {
  if (!digit) return gfx::make_surface({1, 1}, true);
  gfx::Surface copy = gfx::copy_surface(digit);
  for (int y = 0; y < copy->h; ++y) {
    for (int x = 0; x < copy->w; ++x) {
      gfx::Rgba p = gfx::pixel(copy.get(), x, y);
      const bool ink = p.r == COUNT_INK.r && p.g == COUNT_INK.g && p.b == COUNT_INK.b;
      const Rgb c = ink ? COMBO_INK : COMBO_HALO;
      gfx::set_pixel(copy.get(), x, y,
                     {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                      static_cast<std::uint8_t>(c.b), p.a});
    }
  }
  const int w = std::max(1, round_even_int(copy->w * COMBO_DIGIT_SCALE));
  const int h = std::max(1, round_even_int(copy->h * COMBO_DIGIT_SCALE));
  return gfx::scale_smooth(copy.get(), {w, h});
}

}  // namespace ks2::client::world::battle
