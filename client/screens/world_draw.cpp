// The world screen's drawing (the field, the live world and the interface layer) and its
// input routing.
#include <algorithm>

#include "client/app.h"
#include "client/screens/world.h"
#include "client/screens/world_talk.h"
#include "client/world/npc_layer.h"
#include "client/ui/manager.h"
#include "client/ui/text.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/objectlayer.h"
#include "core/log.h"
#include "rules/zones.h"

namespace ks2::client::screens::world {

namespace {
// A null rectangle fills the whole surface. SDL_FillRect overwrites pixels and does not blend, so
// the alpha is stored, not mixed with what lies beneath.
void fill(SDL_Surface* s, const SDL_Rect* r, gfx::Rgba c) { SDL_FillRect(s, r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a)); }
}  // namespace

// A running wipe takes the place of the live world, which is not drawn until the wipe is gone.
void WorldScreen::draw_field(SDL_Surface* surface) {
  if (!map) {
    fill(surface, nullptr, {0, 0, 0, 255});
    return;
  }
  if (wipe) {
    wipe->draw(surface);
    return;
  }
  _draw_world(surface);
}

// Paints from back to front: ground, placed objects, click marker, then the player and the layers'
// entries sorted by depth. Objects drawn in the second step therefore lie under every entry.
void WorldScreen::_draw_world(SDL_Surface* surface) {
  if (!map) {
    fill(surface, nullptr, {0, 0, 0, 255});
    return;
  }
  SDL_Rect src{cam_x, cam_y, fw, fh};
  SDL_Rect dst{0, 0, fw, fh};
  SDL_BlitSurface(map->surface.get(), &src, surface, &dst);
  if (objects) objects->draw(surface, cam_x, cam_y);
  if (marker) marker->draw(surface, cam_x, cam_y);
  std::vector<DrawEntry> entries;
  entries.push_back({py, [this](SDL_Surface* s) { _draw_player(s); }});
  for (auto& layer : layers) layer->entries(entries, cam_x, cam_y, cover);
  // A larger ground_y is nearer the viewer and is drawn later: with the player at 300, an entry at
  // 310 covers him and one at 290 is covered. The sort is stable and the player was pushed first,
  // so on a tie the other entry lands on top.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DrawEntry& a, const DrawEntry& b) { return a.ground_y < b.ground_y; });
  for (auto& e : entries) e.draw(surface);
}

// The position is cut to whole pixels before the camera is taken off: px 1000.7 with cam_x 600
// draws at 400. The cover level is asked for with map coordinates, not screen ones.
void WorldScreen::_draw_player(SDL_Surface* surface) {
  const int x = static_cast<int>(px) - cam_x;
  const int y = static_cast<int>(py) - cam_y;
  if (sprite && sprite->_current()) {
    sprite->draw(surface, x, y, std::nullopt, cover.level(sprite, px, py));
    return;
  }
  // No sheet (or no frame of it decodes): a marked dot on the feet, so the walk still shows.
  SDL_Rect outer{x - 5, y - 5, 10, 10};
  // Six pixels centred in ten leave a dark rim two pixels wide on each side.
  SDL_Rect inner{x - 3, y - 3, 6, 6};
  fill(surface, &outer, {16, 16, 16, 255});
  fill(surface, &inner, {240, 208, 120, 255});
}

// Without a map only the load message, windows and toasts appear; during a wipe, nothing does.
// Otherwise later calls paint over earlier ones, so toasts end up on top.
void WorldScreen::draw_ui(SDL_Surface* surface) {
  if (!map) {
    if (load_error.empty()) return;
    // If the text cannot be drawn only the message is lost; the windows and toasts after it still
    // appear.
    try {
      const SDL_Rect box{100, 240, 600, 120};
      fill(surface, &box, {0, 0, 0, 200});
      int y = box.y + 12;
      // Wrapping at 576 leaves a margin of 12 on both sides. Lines start at 252 and step by 16, so
      // six of them end at 348, within the box's bottom at 360.
      for (const auto& line : ui::text::wrap(load_error, box.w - 24, ui::text::SIZE_BODY, true)) {
        ui::text::blit(surface, box.x + 12, y, line, ui::text::WHITE, ui::text::SIZE_BODY, false, true);
        y += 16;
      }
    } catch (const std::exception& e) {
      core::log::get("ks2.world")->warn("the world's message cannot be drawn: {}", e.what());
    }
    if (windows) windows->draw(surface);
    toast_.draw(surface);
    return;
  }
  if (wipe) return;
  if (hud) hud->draw(surface, rules::zones::display_label(map_stem), tile_coord());
  ticker.draw(surface);
  if (windows) windows->draw(surface);
  if (talk) talk->conversation->draw(surface);
  toast_.draw(surface);
}

// Offers the event to the keys, windows, HUD and conversation in that order; only a left press
// none of them took reaches the field. The mouse position is recorded first, so it stays current
// even during a wipe.
void WorldScreen::handle_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION) _mouse = event.pos;
  if (event.type == EventType::KEYDOWN) {
    if (event.key == SDLK_TAB) {
      if (windows && !wipe) windows->toggle("worldmap");
      return;
    }
    if (const auto action = _hotkey(event)) {
      // The other toolbar actions come with the HUD; the chest key shows the bag panel
      // until the equipment window is built.
      if (*action == "inventory" && windows && !wipe) windows->toggle("bag");
      return;
    }
    if (event.key == SDLK_ESCAPE) {
      // A talk box takes Escape when no window is there to close.
      const bool closed = windows && windows->close_top();
      // With nothing closed and no dialog, Escape opens the exit window. With a dialog open it
      // falls through, to reach the conversation further down.
      if (!closed && !dialog_open()) {
        if (windows) windows->open("exit");
        return;
      }
      if (closed) return;
    }
  }
  if (wipe) return;
  // Done before the windows see the event, so the held walk ends even when a window takes the
  // release.
  if (event.type == EventType::MOUSEBUTTONUP && event.button == SDL_BUTTON_LEFT) {
    _mouse_held = false;
    if (marker) marker->release();
  }
  if (windows && windows->handle_event(event)) {
    // A window took the release that ends a press the HUD may hold.
    if (hud && event.type == EventType::MOUSEBUTTONUP && event.button == SDL_BUTTON_LEFT) hud->cancel_press();
    return;
  }
  if (hud && hud->handle_event(event)) return;
  if (talk && talk->conversation->handle_event(event)) return;
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT || !event.pos) return;
  if (_ui_covers(*event.pos)) return;
  if (!map) return;
  // Tested before the shop check, so an NPC can be spoken to while minding a shop. The click opens
  // the dialog and starts no walk.
  if (npcs) {
    const Point at = app->field_pos(*event.pos);
    if (auto* npc = npcs->at(at.x, at.y, cam_x, cam_y)) {
      _open_dialog(*npc);
      return;
    }
  }
  if (link->vendor_open()) {
    toast_.show("Not while minding a shop.");
    return;
  }
  const Point fpos = app->field_pos(*event.pos);
  // Adds the camera to get map coordinates: a click at field x 200 with cam_x 600 aims at 800.
  _set_target(cam_x + fpos.x, cam_y + fpos.y);
  _mouse_held = true;
  // The marker goes to the target as _set_target left it, not to the raw click, and is not pressed
  // when there is no target.
  if (marker && target) marker->press(target->first, target->second);
}

}  // namespace ks2::client::screens::world
