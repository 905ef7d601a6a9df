#include "client/world/shopbar.h"

#include <map>
#include <memory>
#include <string>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"

namespace ks2::client::world::shopbar {

namespace {

struct State {
  gfx::Surface art;  // a copy of the store's frame: the plate outlives any store (design name: _plate)
  std::map<int, gfx::Surface> built;  // the design's `_built`: plate width -> plate
  // The lines measured in `font` (forgotten when the text font is another one: a new
  // face, or the font cache made again), by the line.
  std::weak_ptr<ui::MixedFont> font;
  std::map<std::string, int, std::less<>> widths;
};

State& state() {
  static State s;
  return s;
}

void blit_part(SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, int x) {
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_Rect at{x, 0, 0, 0};
  SDL_BlitSurface(src, &from, dst, &at);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
}

// The width of a line (the name in the language), measured as ui::text::text_width does.
int width_of(const std::string& line) {
  State& st = state();
  const std::shared_ptr<ui::MixedFont> font = ui::text::font(SIZE);
  if (st.font.owner_before(font) || font.owner_before(st.font)) {
    st.widths.clear();
    st.font = font;
  }
  if (auto it = st.widths.find(line); it != st.widths.end()) return it->second;
  if (st.widths.size() >= BUILT_MAX) st.widths.clear();
  return st.widths[line] = font->size(line).width;
}

bool fits(const SDL_Surface* art) {
  return art->w > MID_COLUMN && art->h >= SIZE + 2;
}

}  // namespace

void load(assets::loader::AssetStore& assets) {
  if (state().art) return;
  try {
    state().art = gfx::copy_surface(assets.frame(SHEET, FRAME, assets::vexa::UI_HUE_ROTATION));
    SDL_SetSurfaceBlendMode(state().art.get(), SDL_BLENDMODE_BLEND);
  } catch (const std::exception&) {
    // No art: every plate is the drawn bar until a later load finds it.
  }
}

SDL_Surface* plate(int width) {
  SDL_Surface* art = state().art.get();
  // Art too small to hold the stretched column, or the name's line, is no plate: the drawn
  // bar stands in.
  if (art == nullptr || !fits(art)) return nullptr;
  const int pw = art->w, ph = art->h;
  width = std::max(pw, width);
  auto& built = state().built;
  if (auto it = built.find(width); it != built.end()) return it->second.get();
  gfx::Surface out = gfx::make_surface({width, ph}, true);
  const int half = pw / 2;
  blit_part(art, {0, 0, half, ph}, out.get(), 0);
  blit_part(art, {half, 0, pw - half, ph}, out.get(), width - (pw - half));
  for (int x = half; x < width - (pw - half); ++x) blit_part(art, {MID_COLUMN, 0, 1, ph}, out.get(), x);
  if (built.size() > BUILT_MAX) built.clear();
  return (built[width] = std::move(out)).get();
}

namespace {

struct Placed {
  std::string line;
  int tw = 0;
  SDL_Surface* art = nullptr;
  SDL_Rect r{};
};

Placed place(int cx, int foot, std::string_view name) {
  // Placed every frame over every open stall: the name's width is kept.
  Placed p;
  p.line = ui::text::tr(name);
  p.tw = width_of(p.line);
  p.art = plate(p.tw + 2 * PAD_X);
  p.r = p.art ? SDL_Rect{cx - p.art->w / 2, foot - LIFT - p.art->h, p.art->w, p.art->h}
              : SDL_Rect{cx - (p.tw + 16) / 2, foot - LIFT - 22, p.tw + 16, 22};
  return p;
}

}  // namespace

SDL_Rect plate_rect(int cx, int foot, std::string_view name) {
  return place(cx, foot, name).r;
}

SDL_Rect reach(const SDL_Rect& plate) {
  // The name may reach a little past the plate.
  return {plate.x - SIZE, plate.y - SIZE, plate.w + 2 * SIZE, plate.h + 2 * SIZE};
}

SDL_Rect draw(SDL_Surface* surface, int cx, int foot, std::string_view name) {
  const Placed p = place(cx, foot, name);
  const std::string& line = p.line;
  const int tw = p.tw;
  SDL_Surface* art = p.art;
  const SDL_Rect r = p.r;
  // A plate wholly outside the clip (a frame drawn again in parts) draws nothing there; its
  // place is the click target all the same.
  const SDL_Rect around = reach(r);
  if (SDL_HasIntersection(&around, &surface->clip_rect) != SDL_TRUE) return r;
  if (art) {
    gfx::blit_blend(art, surface, r.x, r.y);
  } else {
    gfx::Surface bar = gfx::make_surface({r.w, r.h}, true);
    gfx::fill(bar.get(), FILL);
    gfx::blit_blend(bar.get(), surface, r.x, r.y);
    const Uint32 rim = SDL_MapRGBA(surface->format, RIM.r, RIM.g, RIM.b, 255);
    const SDL_Rect edges[4] = {
        {r.x, r.y, r.w, 1}, {r.x, r.y + r.h - 1, r.w, 1}, {r.x, r.y, 1, r.h}, {r.x + r.w - 1, r.y, 1, r.h}};
    for (const SDL_Rect& e : edges) SDL_FillRect(surface, &e, rim);
  }
  if (!name.empty()) {
    const int centre_x = r.x + r.w / 2, centre_y = r.y + r.h / 2;
    ui::text::blit(surface, centre_x - tw / 2, centre_y - SIZE / 2 - 1, line, ui::text::WHITE, SIZE, true,
                   true);
  }
  return r;
}

namespace testing {
void reset() {
  state().art.reset();
  state().built.clear();
  state().font.reset();
  state().widths.clear();
}
std::size_t built() {
  return state().built.size();
}
}  // namespace testing

}  // namespace ks2::client::world::shopbar
