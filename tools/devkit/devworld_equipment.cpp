// The Equipment window's art for the development world: the panel (frame 4 of the window
// sheet) with its doll boxes, value fields, bag wells, close cross and Vendor button; the
// letter frame (49) that holds the Sort button's four letters in warm ink with a
// dark-blue rim at the places the window cuts them from; the Use and Drop buttons (86
// to 89 of the button sheet); and the twelve page tabs of "system/MapButton02.mda".
// Flat, labelled art: every box reads what it is.
#include <array>
#include <string>
#include <string_view>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;

constexpr Rgba PANEL{24, 32, 64};
constexpr Rgba EDGE{200, 190, 150};
constexpr Rgba WELL{14, 18, 36};
constexpr Rgba FIELD{16, 20, 40};
constexpr Rgba CAPTION{240, 208, 120};
constexpr Rgba LETTER_INK{236, 200, 120};
constexpr Rgba LETTER_RIM{20, 30, 140};

struct Box {
  std::string_view label;
  SDL_Rect r;
};

// A letter drawn into the columns x0..x1 of rows 375..388: the letter's strokes in ink,
// and a one-pixel rim around the strokes (as a lettered word's outline), not a box around
// the letter, which would read as a missing glyph. The o has its corners cut, so that it
// reads as a round letter and not as a square.
void letter(SDL_Surface* s, char c, int x0, int x1) {
  constexpr int y0 = 375, y1 = 389;
  const int w = x1 - x0 + 1;
  Surface ink = canvas(w + 2, y1 - y0);
  SDL_Surface* g = ink.get();
  const int top = 2, bottom = y1 - y0 - 4, mid = (top + bottom) / 2;
  const int l = 1, r = w;  // the letter's first and last column in `g`
  switch (c) {
    case 'S':
      rect(g, l + 1, top, w - 2, 2, LETTER_INK);
      rect(g, l, top, 2, mid - top, LETTER_INK);
      rect(g, l + 1, mid, w - 2, 2, LETTER_INK);
      rect(g, r - 1, mid, 2, bottom - mid, LETTER_INK);
      rect(g, l + 1, bottom - 1, w - 2, 2, LETTER_INK);
      break;
    case 'o':
      rect(g, l + 1, mid - 2, w - 2, 2, LETTER_INK);
      rect(g, l + 1, bottom, w - 2, 2, LETTER_INK);
      rect(g, l, mid - 1, 2, bottom - mid + 2, LETTER_INK);
      rect(g, r - 1, mid - 1, 2, bottom - mid + 2, LETTER_INK);
      break;
    case 'r':
      rect(g, l, mid - 2, 2, bottom - mid + 4, LETTER_INK);
      rect(g, l + 1, mid - 2, w - 2, 2, LETTER_INK);
      rect(g, r - 1, mid - 1, 1, 2, LETTER_INK);
      break;
    case 'V':
      for (int y = top; y <= bottom + 1; ++y) {
        const int in = (y - top) * (w / 2) / (bottom + 1 - top);
        rect(g, l + in, y, 2, 1, LETTER_INK);
        rect(g, r - 1 - in, y, 2, 1, LETTER_INK);
      }
      break;
    case 'e':
      rect(g, l + 1, mid - 2, w - 2, 2, LETTER_INK);
      rect(g, l + 1, mid + 1, w - 2, 2, LETTER_INK);
      rect(g, l + 1, bottom, w - 2, 2, LETTER_INK);
      rect(g, l, mid - 1, 2, bottom - mid + 2, LETTER_INK);
      rect(g, r - 1, mid - 1, 2, 3, LETTER_INK);
      break;
    case 'n':
      rect(g, l, mid - 2, 2, bottom - mid + 4, LETTER_INK);
      rect(g, l + 1, mid - 2, w - 2, 2, LETTER_INK);
      rect(g, r - 1, mid - 1, 2, bottom - mid + 3, LETTER_INK);
      break;
    case 'd':
      rect(g, l + 1, mid - 2, w - 2, 2, LETTER_INK);
      rect(g, l + 1, bottom, w - 2, 2, LETTER_INK);
      rect(g, l, mid - 1, 2, bottom - mid + 2, LETTER_INK);
      rect(g, r - 1, top, 2, bottom - top + 2, LETTER_INK);
      break;
    default:  // t
      rect(g, l + w / 2 - 1, top, 2, bottom - top + 2, LETTER_INK);
      rect(g, l, mid - 2, w, 2, LETTER_INK);
      rect(g, l + w / 2, bottom, w / 2, 2, LETTER_INK);
      break;
  }
  const auto inked = [g](int x, int y) {
    if (x < 0 || y < 0 || x >= g->w || y >= g->h) return false;
    Uint8 cr = 0, cg = 0, cb = 0, ca = 0;
    SDL_GetRGBA(static_cast<const Uint32*>(g->pixels)[y * (g->pitch / 4) + x], g->format, &cr, &cg, &cb, &ca);
    return ca != 0;
  };
  for (int y = 0; y < g->h; ++y) {
    for (int x = 0; x < g->w; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) near = inked(x + dx, y + dy);
      }
      if (inked(x, y)) {
        rect(s, x0 - 1 + x, y0 + y, 1, 1, LETTER_INK);
      } else if (near) {
        rect(s, x0 - 1 + x, y0 + y, 1, 1, LETTER_RIM);
      }
    }
  }
}

}  // namespace

sketch::Surface equipment_panel_frame() {
  constexpr int w = 380, h = 440;
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, PANEL, EDGE, "");
  rect(s.get(), 2, 2, w - 4, 60, {40, 52, 96});
  text(s.get(), 16, 22, "Equipment", CAPTION, 14);
  for (int k = 8; k < 24; ++k) {  // the close cross at (332, 29, 32, 32)
    rect(s.get(), 332 + k, 29 + k, 2, 1, {240, 90, 80});
    rect(s.get(), 332 + 31 - k, 29 + k, 2, 1, {240, 90, 80});
  }
  const std::array<Box, 7> doll{{{"Head", {88, 74, 36, 34}},
                                 {"Body", {88, 114, 36, 34}},
                                 {"Hand", {33, 155, 34, 34}},
                                 {"Feet", {33, 206, 34, 34}},
                                 {"Neck", {148, 90, 36, 36}},
                                 {"Wrist", {148, 132, 36, 36}},
                                 {"Ring", {148, 174, 36, 36}}}};
  for (const Box& b : doll) {
    rect(s.get(), b.r.x, b.r.y, b.r.w, b.r.h, WELL);
    outline(s.get(), b.r.x, b.r.y, b.r.w, b.r.h, 1, EDGE);
    text_in(s.get(), {b.r.x, b.r.y + b.r.h - 12, b.r.w, 12}, b.label, {120, 130, 170}, 9);
  }
  text(s.get(), 207, 102, "Gold", CAPTION, 12);
  rect(s.get(), 207, 120, 134, 21, FIELD);
  text(s.get(), 207, 189, "Bank", CAPTION, 12);
  rect(s.get(), 207, 207, 134, 21, FIELD);
  for (int i = 0; i < 24; ++i) outline(s.get(), 43 + 40 * (i % 6), 267 + 40 * (i / 6), 34, 34, 1, EDGE);
  // Vendor: the whole word in the cut lettering (equipment_panel_letters), whose o and r
  // the Sort button takes from it.
  button(s.get(), {293, 372, 62, 20}, {70, 90, 130}, EDGE, "");
  outline(s.get(), 293, 400, 62, 20, 1, EDGE);  // Sort: lettered by the window
  return s;
}

sketch::Surface equipment_letters_frame() {
  // Wide and tall enough for both letter places the window cuts from this frame (S at
  // 185..191, t at 208..213, rows 375..388), and for the o and r of frame 4. The e and n
  // between them finish the word the composer's Sent button reads; they stand clear of the
  // columns the Sort button cuts (one beside each of its letters).
  Surface s = canvas(220, 392);
  rect(s.get(), 0, 0, 220, 392, {30, 30, 40, 0});
  letter(s.get(), 'S', 185, 191);
  letter(s.get(), 'e', 194, 199);
  letter(s.get(), 'n', 200, 205);
  letter(s.get(), 't', 208, 213);
  return s;
}

void equipment_panel_letters(SDL_Surface* panel) {
  letter(panel, 'V', 299, 305);
  letter(panel, 'e', 308, 313);
  letter(panel, 'n', 316, 321);
  letter(panel, 'd', 325, 330);
  letter(panel, 'o', 334, 339);
  letter(panel, 'r', 343, 347);
}

sketch::Surface equipment_button_frame(int index) {
  const bool lit = index % 2 == 1;
  const bool use = index < 88;
  Surface s = canvas(64, 24);
  button(s.get(), {0, 0, 64, 24}, lit ? Rgba{120, 150, 210} : Rgba{70, 90, 130}, EDGE, use ? "Use" : "Drop");
  return s;
}

sketch::Surface equipment_tab_frame(int index) {
  const int page = index / 3, state = index % 3;
  const std::array<Rgba, 3> fills{{{60, 70, 110}, {90, 110, 160}, {200, 170, 90}}};
  Surface s = canvas(24, 41);
  button(s.get(), {0, 0, 24, 41}, fills[static_cast<std::size_t>(state)], EDGE, "");
  const std::array<std::string_view, 4> names{"I", "II", "III", "IV"};
  text_in(s.get(), {0, 0, 24, 41}, names[static_cast<std::size_t>(page)], {255, 255, 255}, 11);
  return s;
}

}  // namespace ks2::devkit::world::detail
