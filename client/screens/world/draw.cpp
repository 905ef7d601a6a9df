// The world screen's drawing: the field layer (the live world, or what a fight or a zone
// change shows instead) and the interface layer, each in its fixed order for every state
// of the screen. Each NPC's name is drawn with its NPC in the depth order: one standing in
// front of an NPC is drawn over its name, and no name is drawn over a body in front of it.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/hud.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/text.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/players.h"
#include "client/world/shopbar.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {

// Where the ticker's line stops short of the HUD's envelope and timers in its strip.
constexpr int TICKER_ROW_GAP = 4;

// The HUD's plates that stand over the top of the field (the orb cluster, the info plate),
// as boxes on the map for a field of fw x fh whose corner is at (cam_x, cam_y): the
// interface is drawn at 800 x 600 and stretched over the field.
std::vector<cw::npc::ScreenRect> hud_plates_on_map(std::int64_t cam_x, std::int64_t cam_y, int fw, int fh) {
  const double sx = static_cast<double>(fw) / ui::SCREEN_W, sy = static_cast<double>(fh) / ui::SCREEN_H;
  std::vector<cw::npc::ScreenRect> out;
  for (const ui::Rect& r : hud::HUD::CHROME_RECTS) {
    if (r.y > 0) continue;  // the toolbar: a name is never lowered under it
    const auto x0 = static_cast<std::int64_t>(std::floor(r.x * sx)),
               y0 = static_cast<std::int64_t>(std::floor(r.y * sy));
    const auto x1 = static_cast<std::int64_t>(std::ceil((r.x + r.w) * sx));
    const auto y1 = static_cast<std::int64_t>(std::ceil((r.y + r.h) * sy));
    out.push_back({cam_x + x0, cam_y + y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
  }
  return out;
}
// Whether two boxes share a pixel, as SDL_HasIntersection tells it (an empty box meets
// nothing), without a call into the library for each of a pass's many figures and areas.
bool meets(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
  return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) &&
         std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}
// The box scaled by (sx, sy), grown to whole pixels: every pixel it reaches.
SDL_Rect stretched(const SDL_Rect& box, double sx, double sy) {
  const auto x0 = static_cast<int>(std::floor(box.x * sx)), y0 = static_cast<int>(std::floor(box.y * sy));
  const auto x1 = static_cast<int>(std::ceil((box.x + box.w) * sx));
  const auto y1 = static_cast<int>(std::ceil((box.y + box.h) * sy));
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}
void fill(SDL_Surface* s, const SDL_Rect* r, gfx::Rgba c) {
  SDL_FillRect(s, r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}
}  // namespace

void WorldScreen::draw_field(SDL_Surface* surface) {
  still_frames.field_drawn(surface);
  if (!map) {
    fill(surface, nullptr, {0, 0, 0, 255});
    return;
  }
  if (battle) {
    battle->draw_field(surface);
    return;
  }
  if (wipe) {
    wipe->draw(surface);
    return;
  }
  _draw_world(surface, nullptr, true);
  if (admin) admin->draw_field(surface);
}

std::optional<cw::npc::ScreenRect> WorldScreen::_own_label_on_map() {
  const auto& c = label ? label->composed() : cw::namelabel::NameLabel::Composed{};
  if (!c.surface) return std::nullopt;
  return cw::npc::ScreenRect{static_cast<std::int64_t>(std::trunc(px)) + c.x,
                             static_cast<std::int64_t>(std::trunc(py)) + c.y, c.surface->w, c.surface->h};
}

std::optional<cw::npc::ScreenRect> WorldScreen::_own_plate_on_map() {
  if (!sprite || !link->vendor_open() || !sprite->_current()) return std::nullopt;  // the dot wears none
  // Where _draw_player puts the plate, with the camera at the map's corner.
  const int fx = static_cast<int>(std::trunc(px)), fy = static_cast<int>(std::trunc(py));
  int foot = sprite->stand_top(fy);
  if (players && link->is_party_leader(char_.id)) foot -= players->flag.height() + cw::players::FLAG_LIFT;
  const SDL_Rect at = cw::shopbar::plate_rect(fx, foot, link->vendor_name());
  return cw::npc::ScreenRect{at.x, at.y, at.w, at.h};
}

std::optional<cw::npc::ScreenRect> WorldScreen::_place_pet_label() {
  if (!pet) return std::nullopt;
  pet->label_dy = 0;
  if (crowd_view() >= cw::players::CROWD_ALONE) return std::nullopt;
  const auto& c = pet->label.composed();
  if (!c.surface) return std::nullopt;
  cw::npc::ScreenRect box{static_cast<std::int64_t>(std::trunc(pet->x)) + c.x,
                          static_cast<std::int64_t>(std::trunc(pet->y)) + c.y, c.surface->w, c.surface->h};
  // Lowered below the character's own name (and the HUD's plates) where it would meet them.
  std::vector<cw::npc::ScreenRect> clear = hud_plates_on_map(cam_x, cam_y, fw, fh);
  if (const auto own = _own_label_on_map()) clear.push_back(*own);
  pet->label_dy = cw::npc::label_drops({box}, clear).front();
  box.y += pet->label_dy;
  return box;
}

void WorldScreen::_keep_names_clear() {
  if (!players) return;
  // The others' names keep clear of the plates, the character's own name and its pet's, and
  // the NPCs' names where they are spread: no two names on the field are drawn over each
  // other.
  players->kept_clear = hud_plates_on_map(cam_x, cam_y, fw, fh);
  for (const auto& own : {_own_label_on_map(), _place_pet_label()})
    if (own) players->kept_clear.push_back(*own);
  for (cw::npc::WorldNPC* n : _spread_npc_labels()) {
    cw::npc::ScreenRect b = n->label_box();
    if (b.w <= 0 || b.h <= 0) continue;
    b.y += n->label_dy;
    players->kept_clear.push_back(b);
  }
}

std::vector<cw::npc::WorldNPC*> WorldScreen::_spread_npc_labels() {
  std::vector<cw::npc::WorldNPC*> named;
  for (auto* layer : {npcs.get(), spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) named.push_back(n.get());
  }
  if (!_label_spread) _label_spread = std::make_unique<cw::npc::LabelSpread>();
  std::vector<cw::npc::ScreenRect> clear = hud_plates_on_map(cam_x, cam_y, fw, fh);
  // The character's own name and its follow pet's walk among the NPCs: their names keep
  // clear of both.
  for (const auto& own : {_own_label_on_map(), _place_pet_label()})
    if (own) clear.push_back(*own);
  // The stalls' plates stand over their sellers' heads, where the design puts them: a name
  // under one is lowered below it.
  if (players) {
    const std::vector<cw::npc::ScreenRect> plates = players->plates_on_map(cam_x, cam_y, {fw, fh});
    clear.insert(clear.end(), plates.begin(), plates.end());
  }
  if (const auto own_plate = _own_plate_on_map()) clear.push_back(*own_plate);
  _label_spread->spread(named, clear);
  return named;
}

void WorldScreen::_draw_world(SDL_Surface* surface, const std::vector<SDL_Rect>* areas, bool boxes) {
  if (!map) {
    fill(surface, nullptr, {0, 0, 0, 255});
    return;
  }
  const int crowd = crowd_view();
  if (players) players->crowd = crowd;

  // Everyone on the field in depth order, and the NPCs' names spread where they would meet:
  // gathered once, however many areas are drawn. Drawn again in areas, only the figures
  // that meet one are gathered (their shade, their place in the order, their drawing): a
  // figure beside every area stands as it stood when the field was drawn whole, and its
  // shade and the player's own label have nothing to catch up on.
  const auto meets_a_part = [areas](const SDL_Rect& box) {
    return !areas || std::any_of(areas->begin(), areas->end(),
                                 [&box](const SDL_Rect& area) { return meets(box, area); });
  };
  std::vector<DrawEntry> entries;
  // A name or a stall's plate under the notice box or the ticker's lettering is not drawn:
  // the piece covers it whole (the ticker's line has no backing: the two texts would read
  // as one). The system-message box hides nothing: its lines stay for as long as the
  // world runs, so the field under it shows, dimmed by its fill, the lines over it.
  const std::vector<SDL_Rect> covers = _interface_on_field();
  _plate_covers = covers;
  const auto under_a_cover = [&](const SDL_Rect& box) {
    return std::any_of(covers.begin(), covers.end(), [&](const SDL_Rect& c) { return meets(box, c); });
  };
  const std::optional<SDL_Rect> own = _own_reach();
  if (own) _own_shop_rect.reset();  // no stall is open, whatever areas the player misses
  const bool own_drawn = !own || meets_a_part(*own);
  if (own_drawn) _dress_player_label();  // once, however many areas are drawn
  // The NPCs' names spread where they would meet (clear of the character's name as it is
  // dressed now), once however many areas are drawn: each is drawn with its NPC, in the
  // NPC's place in the depth order, so whoever stands in front of an NPC stands in front
  // of its name too.
  _spread_npc_labels();
  if (pet && crowd < cw::players::CROWD_ALONE) {
    const auto row = link->follow_pet();
    pet->set_owner_reborn(row ? row->reborn : 0);
    entries.push_back(
        {pet->y, [this](SDL_Surface* s) { pet->draw(s, cam_x, cam_y, cover.level(pet, pet->x, pet->y)); }});
  }
  for (auto* layer : {npcs.get(), spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      // A whole field keeps every figure's shade going, the ones too far off to be drawn too.
      const auto level = [this, &n] {
        return cover.level(n, static_cast<double>(n->d->x), static_cast<double>(n->d->y));
      };
      const std::optional<double> whole_shade = areas ? std::nullopt : std::optional(level());
      std::optional<SDL_Rect> box = n->drawn_box(surface, cam_x, cam_y);
      if (!box) continue;  // too far off the field to be drawn
      std::optional<SDL_Rect> name = n->label_drawn_box(surface, cam_x, cam_y);
      if (name && under_a_cover(*name)) name.reset();
      const SDL_Rect reach = name ? gfx::rect_union(*box, *name) : *box;
      if (!meets_a_part(reach)) continue;
      const double shade = whole_shade ? *whole_shade : level();
      entries.push_back({static_cast<double>(n->d->y),
                         [this, n, shade, name](SDL_Surface* s) {
                           n->draw(s, cam_x, cam_y, shade, false);
                           if (name && meets(*name, s->clip_rect)) n->draw_label(s, cam_x, cam_y);
                         },
                         reach});
    }
  }
  for (auto& layer : layers) layer->entries(entries, cam_x, cam_y, cover);
  // The HUD's plates at the top of the field, on the map: a name under one is lowered below it.
  const std::vector<cw::npc::ScreenRect> plates = hud_plates_on_map(cam_x, cam_y, fw, fh);
  // On one ground line the other players come first and the player's own figure next: a
  // player who shares a spot with another (two entering at one door) sees itself on top,
  // while its pet, the NPCs and the creatures keep their places over it.
  std::vector<DrawEntry> under;
  if (players) {
    players->covered = covers;
    _keep_names_clear();
    for (auto& [y, draw] : players->entries(cam_x, cam_y, &cover, std::pair{fw, fh})) {
      under.push_back({y, std::move(draw)});
    }
  }
  if (own_drawn) under.push_back({py, [this](SDL_Surface* s) { _draw_player(s, false); }, own});
  entries.insert(entries.begin(), std::make_move_iterator(under.begin()),
                 std::make_move_iterator(under.end()));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DrawEntry& a, const DrawEntry& b) { return a.ground_y < b.ground_y; });

  const auto paint = [&] {
    // The terrain window. Where the terrain does not reach (a zone smaller than the field,
    // or a field larger than the zone) the field is black, not the last frame's pixels.
    gfx::blit_rect(map->surface.get(), SDL_Rect{cam_x, cam_y, fw, fh}, surface, 0, 0);
    const int covered_w = std::clamp(map->width - cam_x, 0, fw);
    const int covered_h = std::clamp(map->height - cam_y, 0, fh);
    if (covered_w < surface->w) {
      const SDL_Rect right{covered_w, 0, surface->w - covered_w, surface->h};
      fill(surface, &right, {0, 0, 0, 255});
    }
    if (covered_h < surface->h) {
      const SDL_Rect below{0, covered_h, covered_w, surface->h - covered_h};
      fill(surface, &below, {0, 0, 0, 255});
    }
    if (objects) objects->draw(surface, cam_x, cam_y);
    if (marker) marker->draw(surface, cam_x, cam_y);
    for (auto& e : entries) {
      if (!e.box || meets(*e.box, surface->clip_rect)) e.draw(surface);
    }
    for (auto& effect : desks->effects.running)
      effect->draw(surface, cam_x, cam_y);         // the one-shot effects, over every figure
    if (boxes) speech_boxes.draw_others(surface);  // over the effects too
  };
  if (!areas) {
    paint();
    return;
  }
  // Each area is drawn whole from the terrain up, clipped to itself: overlapping areas
  // draw the same pixels twice, never blend twice.
  for (const SDL_Rect& area : *areas) {
    SDL_SetClipRect(surface, &area);
    paint();
  }
  SDL_SetClipRect(surface, nullptr);
}

void WorldScreen::draw_ui(SDL_Surface* surface) {
  still_frames.ui_drawn();
  if (!map) {
    if (load_error.empty()) return;
    try {
      const SDL_Rect box{100, 240, 600, 120};
      fill(surface, &box, {0, 0, 0, 200});
      int y = box.y + 12;
      for (const auto& line : ui::text::wrap(load_error, box.w - 24, ui::text::SIZE_BODY, true)) {
        ui::text::blit(surface, box.x + 12, y, line, ui::text::WHITE, ui::text::SIZE_BODY, false, true);
        y += 16;
      }
    } catch (const std::exception& e) {
      core::log::get("ks2.world")->warn("the world's message cannot be drawn: {}", e.what());
    }
    if (windows) windows->draw_windows(surface);
    _draw_toast(surface);
    _draw_window_tip(surface);
    return;
  }
  if (battle) {
    battle->draw_ui(surface);
    if (hooks.draw_chat) hooks.draw_chat(surface, true);
    if (hud) hud->draw_battle_friends(surface);
    if (windows) windows->draw_windows(surface);
    _draw_toast(surface);
    // The fight bag's card over the notice, the chat, the friends button and the windows;
    // a window standing over the bag shows its own card over that one.
    battle->draw_tip(surface);
    if (windows) windows->draw_tip(surface);
    return;
  }
  if (wipe) return;
  if (modes.any()) {
    _draw_toast(surface);  // a click mode draws no window
    if (admin) admin->draw(surface);
    return;
  }
  // The line stops short of the envelope and the timers in its strip. The row is read
  // before the HUD draws it: a timer whose last second runs out between the two is then
  // inside the bound rather than drawn outside it.
  const std::optional<int> row = hud ? hud->top_row_left() : std::nullopt;
  if (hud) hud->draw(surface, rules::zones::display_label(map_stem), tile_coord());
  ticker.draw(surface, row ? *row - TICKER_ROW_GAP : ui::ticker::RIGHT);
  war_line.draw(surface);
  if (hooks.draw_chat) hooks.draw_chat(surface, false);
  if (hooks.draw_sysmsgs) {
    hooks.draw_sysmsgs(surface);
  } else {
    sysmsg.draw(surface);
  }
  if (windows) windows->draw_windows(surface);
  if (dialog && hooks.draw_dialog) hooks.draw_dialog(surface);
  _draw_toast(surface);
  if (admin) admin->draw(surface);
  _draw_window_tip(surface);
}

void WorldScreen::_draw_window_tip(SDL_Surface* surface) {
  // A window's hover card goes over the talk box and the notice drawn after the windows:
  // a card under either would be cut at its edge. Over the talk box the pointer hovers no
  // window, and a card held from before it opened is not drawn.
  if (!windows) return;
  if (dialog && hooks.dialog_rect && windows->pointer) {
    const auto at = windows->pointer();
    if (const auto box = hooks.dialog_rect()) {
      const SDL_Point p{at.x, at.y};
      if (SDL_PointInRect(&p, &*box) == SDL_TRUE) return;
    }
  }
  windows->draw_tip(surface);
}

std::vector<SDL_Rect> WorldScreen::_toast_clear() const {
  // The notice stays off what it answers: the open windows (a PIN's or an amount's field)
  // and the talk box's options. A click mode draws no window.
  std::vector<SDL_Rect> clear;
  if (map && !battle && modes.any()) return clear;
  if (windows)
    for (const std::string& key : windows->order())
      if (const ui::Window* w = windows->get(key)) clear.push_back(w->rect.sdl());
  if (dialog && hooks.dialog_rect)
    if (const auto r = hooks.dialog_rect()) clear.push_back(*r);
  return clear;
}

void WorldScreen::_draw_toast(SDL_Surface* surface) {
  toast_.keep_clear(_toast_clear());
  toast_.draw(surface);
}

SDL_Rect WorldScreen::_on_field(const SDL_Rect& box) const {
  // The interface is stretched over the field: the box covers these field pixels.
  return stretched(box, static_cast<double>(fw) / ui::SCREEN_W, static_cast<double>(fh) / ui::SCREEN_H);
}

SDL_Rect WorldScreen::_field_to_ui(const SDL_Rect& box) const {
  // The field's pixels under the interface stretched over it: the interface pixels that
  // cover the box.
  if (fw <= 0 || fh <= 0) return box;
  return stretched(box, static_cast<double>(ui::SCREEN_W) / fw, static_cast<double>(ui::SCREEN_H) / fh);
}

std::optional<SDL_Rect> WorldScreen::_notice_on_field() {
  if (!toast_.visible() || (map && !battle && wipe)) return std::nullopt;  // a dissolve draws no notice
  toast_.keep_clear(_toast_clear());
  const std::optional<SDL_Rect> box = toast_.box();
  if (!box) return std::nullopt;
  return _on_field(*box);
}

std::vector<SDL_Rect> WorldScreen::_interface_on_field() {
  std::vector<SDL_Rect> out;
  if (const auto notice = _notice_on_field()) out.push_back(*notice);
  // The ticker shows on the live world only (draw_ui): not in a fight, a dissolve or a
  // click mode. The system-message box is not among the pieces: its lines stay, and a
  // name it hid would stay hidden for good.
  if (!map || battle || wipe || modes.any()) return out;
  // The ticker's line where its lettering stands now, as draw_ui bounds it: what lies
  // under the rest of its strip shows.
  const std::optional<int> row = hud ? hud->top_row_left() : std::nullopt;
  if (const auto over = ticker.over(row ? *row - TICKER_ROW_GAP : ui::ticker::RIGHT))
    out.push_back(_on_field(*over));
  return out;
}

}  // namespace ks2::client::screens::world
