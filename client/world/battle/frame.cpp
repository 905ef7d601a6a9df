// The way out of the battle scene: the field's last picture, then the exit wipe to the
// world's.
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

void BattleScene::_begin_exit() {
  gfx::Surface last = gfx::make_surface(out_size_, false);
  draw_field(last.get());
  _exit_from = std::move(last);
  exit_wipe_ = ExitPending{};
}

void BattleScene::provide_world_frame(gfx::Surface world) {
  if (!wants_world_frame() || !world) return;
  gfx::Surface to = gfx::make_surface(out_size_, false);
  show_field(world.get(), to.get());
  wipe_to_ = std::move(to);
  exit_wipe_ = _make_exit_wipe(wipe_to_.get());
}

}  // namespace ks2::client::world::battle
