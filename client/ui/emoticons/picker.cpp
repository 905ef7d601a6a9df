/*
 * Lays out the picker's grid, answers which code is under a point and paints the panel. The
 * constructor fixes the codes, the row count and rect; _cell_rect derives the cells from rect, and
 * at and draw both use it, so what is hit matches what is shown. For each face draw combines
 * scale, frame_scaled and _body_mid.
 */
#include "client/ui/emoticons/picker.h"

#include <algorithm>
#include <cmath>

#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/emoticons/sheet.h"

namespace ks2::client::ui::emoticons {

namespace {

bool inside(std::pair<int, int> p, const SDL_Rect& r) {
  return r.x <= p.first && p.first < r.x + r.w && r.y <= p.second && p.second < r.y + r.h;
}

void outline(SDL_Surface* s, const SDL_Rect& r, gfx::Rgba c) {
  const Uint32 px = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
  const SDL_Rect sides[4] = {
      {r.x, r.y, r.w, 1}, {r.x, r.y + r.h - 1, r.w, 1}, {r.x, r.y, 1, r.h}, {r.x + r.w - 1, r.y, 1, r.h}};
  for (const auto& side : sides) SDL_FillRect(s, &side, px);
}

}  // namespace

EmoticonPicker::EmoticonPicker(std::pair<int, int> anchor) : codes(emoticons::codes()) {
  // Rounded up: 82 codes need 10 rows, 81 need 9. The list is taken once, so a picker built before
  // the sheet can be read keeps the shorter one.
  rows = (static_cast<int>(codes.size()) + COLS - 1) / COLS;
  // The last cell has no gap after it: 9 x 40 - 4 + 12 = 368 pixels.
  const int width = COLS * (ICON + GAP) - GAP + 2 * PAD;
  const int height = rows * (ICON + GAP) - GAP + 2 * PAD;
  rect = {anchor.first, anchor.second - height, width, height};
}

SDL_Rect EmoticonPicker::_cell_rect(int k) const {
  const int c = k % COLS, r = k / COLS;
  return {rect.x + PAD + c * (ICON + GAP), rect.y + PAD + r * (ICON + GAP), ICON, ICON};
}

double EmoticonPicker::scale(int n) {
  const auto [bw, bh] = body(n);
  if (bw == 0.0 || bh == 0.0) return 1.0;
  // A 20 x 20 body gets 1.45 from its height; a 50 x 25 one gets 0.8, held by the 40 pixels of a
  // cell and its gap.
  return std::min({BODY_H / bh, (ICON + GAP) / bw, MAX_UP});
}

std::pair<double, double> EmoticonPicker::_body_mid(int n) {
  if (auto it = _mids.find(n); it != _mids.end()) return it->second;
  const auto [w, h] = size_of(n);
  std::vector<int> xs, ys;
  for (int j = 0; j < frame_count(n); ++j) {
    // Measured on the laid frames, so the place in the box and any bob count, unlike in body,
    // which measures the raw frames.
    const FaceSurface f = _composed(n, j, std::nullopt);
    if (!f) continue;
    if (const auto r = solid_rect(f.get())) {
      xs.push_back(r->x + r->w / 2);
      ys.push_back(r->y + r->h / 2);
    }
  }
  std::pair<double, double> mid{w / 2.0, h / 2.0};
  if (!xs.empty()) {
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    mid = {static_cast<double>(xs[xs.size() / 2]), static_cast<double>(ys[ys.size() / 2])};
  }
  // Kept only once the sheet has read: a later draw measures again.
  if (!runs().empty()) _mids[n] = mid;
  return mid;
}

std::optional<int> EmoticonPicker::at(std::pair<int, int> pos) const {
  if (!inside(pos, rect)) return std::nullopt;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    if (inside(pos, _cell_rect(static_cast<int>(k)))) return codes[k];
  }
  return std::nullopt;
}

void EmoticonPicker::draw(SDL_Surface* surface, std::optional<std::pair<int, int>> hover,
                          std::optional<std::uint64_t> ticks) {
  {
    gfx::Surface panel = gfx::make_surface({rect.w, rect.h}, true);
    gfx::fill(panel.get(), FILL);
    outline(panel.get(), {0, 0, rect.w, rect.h}, RIM);
    gfx::blit_blend(panel.get(), surface, rect.x, rect.y);
  }
  SDL_Rect kept{};
  SDL_GetClipRect(surface, &kept);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const SDL_Rect r = _cell_rect(static_cast<int>(k));
    const int n = face_of(codes[k]);
    const double sc = scale(n);
    if (const FaceSurface face = frame_scaled(n, sc, ticks)) {
      SDL_Rect clip{r.x - GAP / 2, r.y - GAP / 2, ICON + GAP, ICON + GAP};
      if (kept.w > 0 && kept.h > 0) {
        SDL_Rect cut{};
        if (!SDL_IntersectRect(&clip, &kept, &cut)) cut = {clip.x, clip.y, 0, 0};
        clip = cut;
      }
      if (clip.w > 0 && clip.h > 0) {
        SDL_SetClipRect(surface, &clip);
        const auto [w, h] = size_of(n);
        const auto [mx, my] = _body_mid(n);
        int x = r.x + ICON / 2 - face->w / 2;
        int y = r.y + ICON / 2 - face->h / 2;
        // The whole box is centred first, then moved so that the body's middle lands there: a box
        // 60 wide with its body's middle at 20, drawn at 1.5, moves 15 pixels right.
        x += static_cast<int>(std::nearbyint((w / 2.0 - mx) * sc));
        y += static_cast<int>(std::nearbyint((h / 2.0 - my) * sc));
        gfx::blit_blend(face.get(), surface, x, y);
        // Put back before the hover outline and the next cell, which would otherwise be cut to
        // this cell.
        SDL_SetClipRect(surface, &kept);
      }
    }
    if (hover && inside(*hover, r)) outline(surface, {r.x - 2, r.y - 2, ICON + 4, ICON + 4}, HOVER);
  }
}

}  // namespace ks2::client::ui::emoticons
