// The Sort button's label, cut letter by letter out of the interface sheet (each letter's
// warm ink and the dark-blue rim that touches it, nothing behind them), and the glow
// under it while the pointer is over the button, grown from the lit Use button's art.
// Both are built once and shared by every window that draws them. Art too small for the
// boxes they are cut from builds nothing, and the button shows a text label instead.
#include <algorithm>
#include <cmath>

#include "client/ui/panels/equipment/window.h"
#include "client/ui/text.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

// Ink and rim can't both match one pixel: ink needs red of at least 120, rim needs red under 64.
// The button's own face fails both tests wherever it is neither warm nor dark blue, and so it
// stays out of the word.
bool EquipmentWindow::ink(gfx::Rgba p) {
  return p.a > 0 && p.r >= 120 && p.r >= p.b;
}

bool EquipmentWindow::rim(gfx::Rgba p) {
  return p.a > 0 && p.r < 64 && p.g < 72 && p.b >= 95 && p.b >= p.r + 50;
}

// Works in two passes: the first checks each letter box against its frame and adds up the width,
// the second copies pixels. Nothing is allocated until all four letters have passed, so a word is
// either complete or null. The frames are only read; the caller keeps them.
gfx::Surface build_sort_word(const std::array<SDL_Surface*, 4>& frames, bool hot) {
  const auto& glyphs = EquipmentWindow::SORT_GLYPHS;
  const int y0 = EquipmentWindow::SORT_GLYPH_ROWS.first;
  const int y1 = EquipmentWindow::SORT_GLYPH_ROWS.second;
  int width = 1;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    SDL_Surface* f = frames[i];
    // The letter box and its one-column margins must lie inside the frame.
    if (f == nullptr || g.x0 < 1 || g.x1 + 1 >= f->w || y1 > f->h) return nullptr;
    width += g.x1 - g.x0 + 1 + 2;
  }
  gfx::Surface word = gfx::make_surface({width, y1 - y0}, true);
  // Pixels that are neither ink nor a touching rim are not written below, so this clear fill is
  // what shows the button through the word.
  gfx::fill(word.get(), {0, 0, 0, 0});
  int at = 1;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    SDL_Surface* f = frames[i];
    // Ink counts only inside this letter's own box. Two letters are cut from frame 4, and without
    // the box test ink from a neighbour in the sheet could claim rim pixels here. The test also
    // comes before the pixel read, which keeps the neighbour search from reading outside the rows.
    const auto ink_at = [&](int x, int y) {
      return x >= g.x0 && x <= g.x1 && y >= y0 && y < y1 && EquipmentWindow::ink(gfx::pixel(f, x, y));
    };
    // The loop runs one column past the box on both sides because the rim lies around the ink; in
    // those two columns only rim can be copied.
    for (int x = g.x0 - 1; x <= g.x1 + 1; ++x) {
      for (int y = y0; y < y1; ++y) {
        const gfx::Rgba p = gfx::pixel(f, x, y);
        bool near = false;
        // Looks at the 3 by 3 block round the pixel, so a rim that touches ink only at a corner
        // still counts.
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          for (int dy = -1; dy <= 1 && !near; ++dy) near = ink_at(x + dx, y + dy);
        }
        const int wx = at + x - g.x0, wy = y - y0;
        if (EquipmentWindow::ink(p) && x >= g.x0 && x <= g.x1) {
          // The sums are made as int and capped before the narrowing: a red of 240 becomes 255
          // rather than wrapping to 24.
          const gfx::Rgba lit{static_cast<std::uint8_t>(std::min(255, p.r + 40)),
                              static_cast<std::uint8_t>(std::min(255, p.g + 40)),
                              static_cast<std::uint8_t>(std::min(255, p.b + 40)), 255};
          gfx::set_pixel(word.get(), wx, wy, hot ? lit : p);
        } else if (EquipmentWindow::rim(p) && near) {
          gfx::set_pixel(word.get(), wx, wy, p);
        }
      }
    }
    // Moves on by the letter's width plus one, so the right margin of one letter and the left
    // margin of the next share a column. The letters are 7, 6, 5 and 6 wide and start at 1, 9, 16
    // and 22; column 8 holds the rims of both the first and second.
    at += g.x1 - g.x0 + 2;
  }
  return word;
}

// Stretches one row of the art into an ellipse: each pixel's distance from the centre picks a
// column of the middle row, column 0 at the rim and higher columns further in.
gfx::Surface build_sort_glow(SDL_Surface* art) {
  // cx and cy divide below: an art under 2 pixels either way has no ellipse.
  if (art == nullptr || art->w < 2 || art->h < 2) return nullptr;
  gfx::Surface src = gfx::copy_surface(art);
  const int w = src->w, h = src->h;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const int row = static_cast<int>(std::floor(cy));
  // Columns past 15 are not sampled, so the whole inner part of the glow takes the colour of
  // column 15, or of the last column in a narrower art.
  const int last = std::min(15, w - 1);
  gfx::Surface glow = gfx::make_surface({w, h}, true);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) / cx, dy = (y - cy) / (cy + 0.5);
      const double d = std::sqrt(dx * dx + dy * dy);
      // For an art 62 wide cx is 30.5: a distance of 0.75 gives 7.625 and so column 8, and 0.5
      // gives column 15. Beyond the ellipse the result is negative and the clamp makes it column
      // 0.
      const double col = std::nearbyint(cx - d * cx);
      const int c = static_cast<int>(std::clamp(col, 0.0, static_cast<double>(last)));
      gfx::set_pixel(glow.get(), x, y, gfx::pixel(src.get(), c, row));
    }
  }
  return glow;
}

// The result belongs to the cache; callers must not free it. A failure is stored as well, so later
// frames neither load the sheet nor cut again while this cache lives.
SDL_Surface* sort_word(const Window& w, SortArt& cache, bool hot) {
  auto& words = cache.words;
  if (auto it = words.find(hot); it != words.end()) return it->second.get();
  std::array<SDL_Surface*, 4> frames{};
  bool loaded = true;
  for (std::size_t i = 0; i < EquipmentWindow::SORT_GLYPHS.size() && loaded; ++i) {
    frames[i] = w.sheet_frame(EquipmentWindow::SHEET, EquipmentWindow::SORT_GLYPHS[i].frame);
    loaded = frames[i] != nullptr;
  }
  gfx::Surface made = loaded ? build_sort_word(frames, hot) : nullptr;
  std::shared_ptr<SDL_Surface> word = made ? gfx::to_shared(std::move(made)) : nullptr;
  words.emplace(hot, word);
  return word.get();
}

// The outer optional tells "not tried yet" from "tried"; a null inside it means the glow could not
// be built and is not tried again.
SDL_Surface* sort_glow(const Window& w, SortArt& cache) {
  if (!cache.glow) {
    gfx::Surface made =
        build_sort_glow(w.sheet_frame(w.traits().action_sheet, EquipmentWindow::SORT_GLOW_FRAME));
    cache.glow = made ? gfx::to_shared(std::move(made)) : nullptr;
  }
  return cache.glow->get();
}

std::shared_ptr<SortArt> shared_sort_art() {
  // A weak pointer, so the art is freed with the last window that holds it. The next window then
  // starts with an empty cache, which also gives a failed cut another try.
  static std::weak_ptr<SortArt> shared;
  auto art = shared.lock();
  if (!art) {
    art = std::make_shared<SortArt>();
    shared = art;
  }
  return art;
}

void draw_sort(const Window& w, SDL_Surface* surface, Rect box, bool hot, SortArt& cache, bool& text_logged) {
  const Rect r = w.rect_at(box.x, box.y, box.w, box.h);
  // Halves are taken separately in whole pixels: a word 33 wide in a box 62 wide starts at 31 - 16
  // = 15.
  const auto centred = [&](int cw, int ch) { return Point{r.x + r.w / 2 - cw / 2, r.y + r.h / 2 - ch / 2}; };
  if (hot) {
    if (SDL_Surface* glow = sort_glow(w, cache)) {
      const Point at = centred(glow->w, glow->h);
      gfx::blit_blend(glow, surface, at.x, at.y);
    }
  }
  const std::string label = text::tr("Sort");
  // The cut letters can only spell the English word, so a translated label goes straight to
  // rendered text, without the log line.
  if (label == "Sort") {
    if (SDL_Surface* word = sort_word(w, cache, hot)) {
      const Point at = centred(word->w, word->h);
      gfx::blit_blend(word, surface, at.x, at.y);
      return;
    }
    if (!text_logged) {
      text_logged = true;
      core::log::get("ks2.ui")->info("the Sort lettering could not be cut from {}; showing a text label",
                                     EquipmentWindow::SHEET);
    }
  }
  const auto word = text::render(label, hot ? EquipmentWindow::SORT_HOT : EquipmentWindow::SORT_INK, 13);
  const auto shade = text::render(label, text::SHADOW, 13);
  if (!word || !shade) return;
  const Point at = centred(word->w, word->h);
  // The shadow goes down first, one pixel right and down, so that the label covers it.
  gfx::blit_blend(shade.get(), surface, at.x + 1, at.y + 1);
  gfx::blit_blend(word.get(), surface, at.x, at.y);
}

// Needs the cache that setup() fetches; before that the pointer is null.
SDL_Surface* EquipmentWindow::_sort_word(bool hot) {
  return sort_word(*this, *_sort_cache, hot);
}

SDL_Surface* EquipmentWindow::_sort_glow() {
  return sort_glow(*this, *_sort_cache);
}

void EquipmentWindow::_draw_sort(SDL_Surface* surface) {
  draw_sort(*this, surface, SORT, hot_sort, *_sort_cache, text_label_logged_);
}

}  // namespace ks2::client::ui::panels
