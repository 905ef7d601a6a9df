// The battle scene's frame until the input lands in a file of its own: the pointer, the
// world HUD's strip under the bar, and the way out (the field's last picture, then the
// exit wipe to the world's).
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

// Draws `picture` (the field) onto `surface`, scaled smoothly when the sizes differ.
void show_field(SDL_Surface* picture, SDL_Surface* surface) {
  if (picture->w == surface->w && picture->h == surface->h) {
    gfx::blit_copy(picture, surface, 0, 0);
    return;
  }
  gfx::scale_smooth_into(picture, surface);
}

}  // namespace

void BattleScene::handle_event(const Event& event) {
  // The fight's bag takes every event while it is open (it closes itself on Escape and on a
  // press outside it).
  if (bag_window) {
    if (event.pos) mouse = *event.pos;
    bag_window->handle_event(event);
    return;
  }
  if (!event.pos) return;
  mouse = *event.pos;
  // The world HUD's strip under the bar stays live.
  const bool on_strip = event.pos->y >= HUD_STRIP_Y && event.pos->x >= 0 && event.pos->x < HUD_STRIP_W;
  if (hud && on_strip && hud->covers(*event.pos)) hud->handle_event(event);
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
