// The battle scene's frame until the input and the drawing land in files of their own:
// a field of background and units, the bar with the countdown and the banner line, the
// world HUD's strip under the bar, and the way out (the block dissolve stands in for the
// exit wipes).
#include <algorithm>
#include <cmath>
#include <string>

#include "client/ui/text.h"
#include "client/world/battle/countdown.h"
#include "client/world/battle/scene.h"
#include "core/arith.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (!src) return;
  SDL_Rect at{x, y, src->w, src->h};
  SDL_BlitSurface(src, nullptr, dst, &at);
}

// Draws `picture` (the field) onto `surface`, scaled smoothly when the sizes differ.
void show_field(SDL_Surface* picture, SDL_Surface* surface) {
  if (picture->w == surface->w && picture->h == surface->h) {
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(picture, nullptr, surface, nullptr);
    return;
  }
  gfx::scale_smooth_into(picture, surface);
}

}  // namespace

void BattleScene::handle_event(const Event& event) {
  if (!event.pos) return;
  mouse = *event.pos;
  // The world HUD's strip under the bar stays live.
  const bool on_strip = event.pos->y >= HUD_STRIP_Y && event.pos->x >= 0 && event.pos->x < HUD_STRIP_W;
  if (hud && on_strip && hud->covers(*event.pos)) hud->handle_event(event);
}

void BattleScene::_draw_scene(SDL_Surface* surface) {
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 255));
  const int rest = static_cast<int>(bg_rest);
  const int offset = std::clamp(static_cast<int>(cam), -rest, rest);
  if (background) {
    SDL_SetSurfaceBlendMode(background.get(), SDL_BLENDMODE_NONE);
    blit_at(background.get(), surface, -(rest + offset), -core::floor_div(background->h - fh, 2));
  }
  std::vector<Unit*> shown;
  for (auto& u : _units) {
    if (!u->gone) shown.push_back(u.get());
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Unit* a, const Unit* b) { return a->pos[1] < b->pos[1]; });
  const int c = static_cast<int>(cam);
  for (Unit* u : shown) {
    u->draw_fx(surface, c, true);
    u->draw(surface, static_cast<int>(u->pos[0]) - c, static_cast<int>(u->pos[1]));
    u->draw_fx(surface, c, false);
  }
  for (auto& [who, u] : watchers) u->draw(surface, static_cast<int>(u->pos[0]) - c, static_cast<int>(u->pos[1]));
  // Chat lines over the characters fighting and watching.
  for (Unit* u : shown) {
    if (u->is_player() && !u->dead) _draw_bubble(surface, u->id, *u, c);
  }
  for (auto& [who, u] : watchers) _draw_bubble(surface, who, *u, c);
}

void BattleScene::draw_field(SDL_Surface* surface) {
  if (wipe) {
    wipe->draw(surface);
    return;
  }
  if (exit_wipe) {
    if (auto* w = std::get_if<std::unique_ptr<MosaicWipe>>(&*exit_wipe)) {
      (*w)->draw(surface);
      return;
    }
    if (_exit_from) show_field(_exit_from.get(), surface);
    return;
  }
  if (_zoom_buf) {
    _draw_scene(_zoom_buf.get());
    show_field(_zoom_buf.get(), surface);
  } else if (surface->w == fw && surface->h == fh) {
    _draw_scene(surface);
  } else {
    gfx::Surface field = gfx::make_surface({fw, fh}, false);
    _draw_scene(field.get());
    show_field(field.get(), surface);
  }
}

void BattleScene::draw_ui(SDL_Surface* surface) {
  if (wipe || exit_wipe) return;
  blit_at(underlay.get(), surface, 0, BAR_Y);
  blit_at(bar.get(), surface, 0, BAR_Y);
  _draw_item_icons(surface);
  if (hud) hud->draw(surface);
  if (banner_on && !banner_runs.empty()) {
    std::string line;
    for (const auto& run : banner_runs) line += run.text;
    SDL_Rect strip{0, 0, VIEW_W, BANNER_H};
    SDL_FillRect(surface, &strip, SDL_MapRGBA(surface->format, 0, 0, 0, 160));
    const Rgb ink = banner_runs.front().colour;
    ui::text::blit(surface, 12, 7, line,
                   ui::Colour{static_cast<std::uint8_t>(ink.r), static_cast<std::uint8_t>(ink.g),
                              static_cast<std::uint8_t>(ink.b)});
  }
  if (state == "first" && !committed && pan_done) {
    for (const CountdownDigit& d : countdown_layout(countdown)) {
      SDL_Surface* g = count_digits[static_cast<std::size_t>(d.digit)].get();
      if (g) blit_at(g, surface, d.centre.x - g->w / 2, d.centre.y - g->h / 2);
    }
  }
  notice.draw(surface);
}

void BattleScene::_begin_exit() {
  gfx::Surface last = gfx::make_surface(out_size, false);
  draw_field(last.get());
  _exit_from = std::move(last);
  exit_wipe = ExitPending{};
}

void BattleScene::provide_world_frame(gfx::Surface world) {
  if (!wants_world_frame() || !world) return;
  gfx::Surface to = gfx::make_surface(out_size, false);
  show_field(world.get(), to.get());
  _wipe_to = std::move(to);
  exit_wipe = _make_exit_wipe(_wipe_to.get());
}

}  // namespace ks2::client::world::battle
