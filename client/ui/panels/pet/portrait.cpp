// The portrait well and the lock icon: the selected pet's world stand loop facing south-east,
// at its world size unless its body would not fit the well, on its ground shadow and
// clipped to the well; the lock closed or open, lifted under the pointer.
//
// The three caches are keyed by values (sheet number, frame index, scale, well size), hold
// surfaces of their own, and are emptied when they reach their bounds, so a table naming
// endless new sheet numbers cannot make them grow for good.
#include <cmath>

#include "client/ui/panels/pet/pet.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

PortraitArt& installed_art() {
  static PortraitArt art;
  return art;
}

}  // namespace

void set_portrait_art(PortraitArt art) {
  installed_art() = std::move(art);
}
const PortraitArt& portrait_art() {
  return installed_art();
}

int PetStatusWindow::_se_group(std::int64_t file) {
  const PortraitArt& art = portrait_art();
  if (!art.se_group) return 3;
  return art.se_group(app, file);
}

IdleSprite* PetStatusWindow::_portrait_sprite(std::int64_t file) {
  if (const auto it = _portraits.find(file); it != _portraits.end()) return it->second.get();
  if (_portraits.size() >= PORTRAITS_MAX) _portraits.clear();
  std::unique_ptr<IdleSprite> sprite;
  const PortraitArt& art = portrait_art();
  if (art.sprite) {
    try {
      sprite = art.sprite(app, file, _se_group(file));
    } catch (const std::exception& e) {
      // Remembered: the sheet is not tried again while this window lives.
      core::log::get("ks2.pets")->warn("pet portrait of sheet {}: {}", file, e.what());
    }
  }
  return _portraits.emplace(file, std::move(sprite)).first->second.get();
}

PetStatusWindow::Layout PetStatusWindow::_portrait_layout(IdleSprite& npc, std::pair<int, int> size) {
  const auto key = std::tuple{npc.file(), size.first, size.second};
  if (const auto it = _portrait_layouts.find(key); it != _portrait_layouts.end()) return it->second;
  if (_portrait_layouts.size() >= LAYOUTS_MAX) _portrait_layouts.clear();
  const Body b = _body(npc.frames());
  const double w = std::max(1.0, b.left + b.right);
  const double h = std::max(1.0, b.up + b.down);
  const double width = size.first, height = size.second;
  const double room_w = width - 2 * PORTRAIT_MARGIN, room_h = height - 2 * PORTRAIT_MARGIN;
  const double k = std::min({1.0, room_w / w, room_h / h});
  Layout out{k, width / 2 + (b.left - b.right) * k / 2, height / 2 + (b.up - b.down) * k / 2};
  _portrait_layouts.emplace(key, out);
  return out;
}

void PetStatusWindow::_draw_portrait(SDL_Surface* surface, const Pet& pet) {
  IdleSprite* npc = _portrait_sprite(pet.file);
  if (!npc) return;
  const IdleSprite::Frame f = npc->current();
  if (!f.surface) return;
  const Rect box = rect_at(PORTRAIT.x, PORTRAIT.y, PORTRAIT.w, PORTRAIT.h);
  const Layout l = _portrait_layout(*npc, {box.w, box.h});
  SDL_Surface* frame = f.surface;
  if (l.k != 1.0) {
    const auto key =
        std::tuple{npc->file(), f.index, static_cast<std::int64_t>(std::nearbyint(l.k * 10000.0))};
    auto it = _portrait_scaled.find(key);
    if (it == _portrait_scaled.end()) {
      if (_portrait_scaled.size() >= SCALED_MAX) _portrait_scaled.clear();
      const int w = std::max(1, static_cast<int>(std::nearbyint(frame->w * l.k)));
      const int h = std::max(1, static_cast<int>(std::nearbyint(frame->h * l.k)));
      it = _portrait_scaled.emplace(key, gfx::scale_smooth(frame, {w, h})).first;
    }
    frame = it->second.get();
  }
  const double gx = box.x + l.gx, gy = box.y + l.gy;
  SDL_Rect old_clip;
  SDL_GetClipRect(surface, &old_clip);
  SDL_Rect clip = box.sdl();
  SDL_SetClipRect(surface, &clip);
  if (const PortraitArt& art = portrait_art(); art.shadow) {
    art.shadow(surface, npc->shadow_canvas() * l.k, static_cast<int>(std::nearbyint(gx)),
               static_cast<int>(std::nearbyint(gy)));
  }
  SDL_Rect at{static_cast<int>(std::nearbyint(gx - f.anchor.first * l.k)),
              static_cast<int>(std::nearbyint(gy - f.anchor.second * l.k)), 0, 0};
  SDL_BlitSurface(frame, nullptr, surface, &at);
  SDL_SetClipRect(surface, &old_clip);
}

void PetStatusWindow::_draw_lock(SDL_Surface* surface, const Pet& pet) {
  SDL_Surface* icon = sheet_frame(LOCK_SHEET, pet.locked() ? LOCK_CLOSED : LOCK_OPEN);
  if (!icon) return;
  const Rect box = rect_at(LOCK.x, LOCK.y, LOCK.w, LOCK.h);
  SDL_Rect at{box.x + box.w / 2 - icon->w / 2, box.y + box.h / 2 - icon->h / 2, 0, 0};
  if (hot_lock && !battle_pick) {
    gfx::Surface lifted = gfx::copy_surface(icon);
    gfx::add_rgb(lifted.get(), LOCK_LIFT.r, LOCK_LIFT.g, LOCK_LIFT.b);
    SDL_BlitSurface(lifted.get(), nullptr, surface, &at);
    return;
  }
  SDL_BlitSurface(icon, nullptr, surface, &at);
}

}  // namespace ks2::client::ui::panels
