// Whether the world screen's next frame would draw what its last one drew: the shell then
// skips composing it. The screen keeps a key of every input of its drawing (the camera,
// every figure's shown frame and ground point, the labels' inputs, the marker, the
// interface's pieces) as it was at the last draw and compares it with the key now.
// Anything that changes every frame by itself (the dissolve, a fight, a cover fade, the
// ticker, an open window) gives no key, and such a frame is always drawn. A frame that
// had a key changes next on a movement tick at the earliest: the shell need not wake
// the screen before then.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/gfx/surface.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/players.h"

namespace ks2::client::screens::world {

namespace {

using Key = LookKey;

std::int64_t whole(double v) {
  return std::isfinite(v) ? static_cast<std::int64_t>(std::floor(v)) : 0;
}

// A piece's box grown by the outline a war mark or a statue's tint adds around a frame.
constexpr int PIECE_PAD = 4;

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
bool same_piece(const FieldPiece& a, const FieldPiece& b) {
  return a.shown == b.shown && a.step == b.step && same_rect(a.box, b.box);
}
bool same_part(const UiPart& a, const UiPart& b) {
  return a.key == b.key && same_rect(a.area, b.area);
}
bool same_ui(const WorldScreen::Look& a, const WorldScreen::Look& b) {
  return a.ui == b.ui &&
         std::equal(a.ui_parts.begin(), a.ui_parts.end(), b.ui_parts.begin(), b.ui_parts.end(), same_part);
}
bool same_look(const WorldScreen::Look& a, const WorldScreen::Look& b) {
  return a.key == b.key && same_ui(a, b) &&
         std::equal(a.pieces.begin(), a.pieces.end(), b.pieces.begin(), b.pieces.end(), same_piece);
}

SDL_Rect grown(const SDL_Rect& r) {
  if (r.w <= 0 || r.h <= 0) return SDL_Rect{};
  return {r.x - PIECE_PAD, r.y - PIECE_PAD, r.w + 2 * PIECE_PAD, r.h + 2 * PIECE_PAD};
}

// A field coordinate far off the field, brought within int's reach (still off the field).
int near_field(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 24), 1 << 24));
}

template <typename Flag>
std::int64_t flag_index(const Flag& flag, double fps) {
  if (flag.frames.empty()) return -1;
  return static_cast<std::int64_t>(flag._t * fps) % static_cast<std::int64_t>(flag.frames.size());
}

}  // namespace

void WorldScreen::pass_begins() {
  _in_pass = true;
  _look_taken = false;
  _pass_look_.reset();
}

void WorldScreen::pass_ends() {
  _in_pass = false;
  _look_taken = false;
  _pass_look_.reset();
}

const std::optional<WorldScreen::Look>& WorldScreen::_pass_look() {
  if (!_in_pass || !_pass_look_) _pass_look_ = _look();
  return *_pass_look_;
}

std::optional<WorldScreen::Look> WorldScreen::_taken_look() {
  std::optional<Look> out = _in_pass && _pass_look_ ? std::move(*_pass_look_) : _look();
  _pass_look_.reset();
  _look_taken = _in_pass;
  return out;
}

const std::optional<WorldScreen::Look>& WorldScreen::_current_look() {
  return _look_taken ? _drawn_look : _pass_look();
}

bool WorldScreen::still() const {
  if (!_drawn_look) return false;
  if (_paths && _paths->pending()) return false;  // a path is on its way: keep updating
  const auto& now = const_cast<WorldScreen*>(this)->_pass_look();
  return now && same_look(*now, *_drawn_look);
}

bool WorldScreen::interface_beside_damage() const {
  if (battle) return true;
  const auto& now = const_cast<WorldScreen*>(this)->_pass_look();
  return now && _drawn_look && !same_ui(*now, *_drawn_look);
}

bool WorldScreen::field_in_any_area() const {
  return map && battle && battle->field_in_any_area();
}

std::optional<std::vector<SDL_Rect>> WorldScreen::field_damage(const SDL_Surface* surface) {
  if (map && battle) return battle->field_damage(surface);  // a fight owns the field
  if (!surface || !_drawn_look || _drawn_on != surface) return std::nullopt;
  const auto& now = _pass_look();
  if (!now || now->key != _drawn_look->key || now->pieces.size() != _drawn_look->pieces.size())
    return std::nullopt;
  const SDL_Rect bounds{0, 0, surface->w, surface->h};
  std::vector<SDL_Rect> areas;
  for (std::size_t i = 0; i < now->pieces.size(); ++i) {
    const FieldPiece& was = _drawn_look->pieces[i];
    const FieldPiece& is = now->pieces[i];
    if (same_piece(was, is)) continue;
    SDL_Rect area = gfx::rect_union(grown(was.box), grown(is.box));
    if (is.npc && was.npc == is.npc && was.step == is.step && same_rect(was.box, is.box)) {
      // An NPC's step in place: only where its two frames differ (with the outline its
      // look may add around them).
      if (const std::optional<SDL_Rect> changed = is.npc->change_between(was.shown, is.shown)) {
        if (changed->w <= 0 || changed->h <= 0) continue;
        area = grown({is.box.x + changed->x, is.box.y + changed->y, changed->w, changed->h});
      }
    }
    if (SDL_IntersectRect(&area, &bounds, &area) == SDL_TRUE) areas.push_back(area);
  }
  return gfx::merged_areas(std::move(areas));
}

void WorldScreen::draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) {
  _drawn_look = _taken_look();
  _drawn_on = surface;
  if (map && battle) {
    battle->draw_field_areas(surface, areas);
    return;
  }
  if (!areas.empty()) _draw_world(surface, &areas);
}

std::optional<std::vector<UiPart>> WorldScreen::_fight_ui_parts() {
  if (!map || !battle) return std::nullopt;
  if (windows && windows->any_open()) return std::nullopt;
  std::optional<std::vector<UiPart>> parts = battle->ui_parts();
  if (!parts) return std::nullopt;
  // The chat box in its fight layout, wherever it reaches.
  if (hooks.draw_chat) {
    const auto chat = hooks.look ? hooks.look() : std::nullopt;
    if (!chat) return std::nullopt;
    parts->push_back({WHOLE_INTERFACE, *chat});
  }
  if (hud) {
    const auto key = hud->look();
    if (!key) return std::nullopt;
    parts->push_back({hud->battle_friends_area().value_or(SDL_Rect{}), *key});
  }
  Key k;
  k << toast_.visible();
  if (toast_.visible())
    k << toast_.text() << toast_.ink().r << toast_.ink().g << toast_.ink().b << toast_.align();
  parts->push_back({WHOLE_INTERFACE, std::move(k.out)});
  return parts;
}

std::vector<UiPart> WorldScreen::_ui_parts_of(const Look& look) {
  std::vector<UiPart> parts{{WHOLE_INTERFACE, look.ui}};
  parts.insert(parts.end(), look.ui_parts.begin(), look.ui_parts.end());
  return parts;
}

std::optional<std::vector<UiPart>> WorldScreen::_ui_parts() {
  if (battle) return _fight_ui_parts();
  if (!map || wipe) return std::nullopt;
  const auto& look = _current_look();
  if (!look) return std::nullopt;
  return _ui_parts_of(*look);
}

std::optional<std::vector<SDL_Rect>> WorldScreen::ui_damage() {
  if (!_drawn_ui_parts) return std::nullopt;
  const auto now = _ui_parts();
  if (!now) return std::nullopt;
  return changed_parts(*_drawn_ui_parts, *now);
}

std::optional<double> WorldScreen::next_change() const {
  // A frame drawn without a key showed something that moves on every pass.
  if (!_drawn_look) return 0.0;
  // A keyed frame changes on a movement tick at the earliest: the next one while anything
  // walks, else the first on which a figure on the field shows its next frame. The stand
  // of the player's figure and of the other players standing on the field (their pennants
  // and fight marks too), the HUD's timers and the notice box keep time of their own.
  const int ticks = _ticks_to_step();
  double due = std::max(0.0, MOVE_TICK - _move_accum) + (ticks - 1) * MOVE_TICK;
  if (ticks == 1) return due;
  if (sprite) due = std::min(due, sprite->seconds_to_step(due));
  if (players && crowd_view() < cw::players::CROWD_ALONE)
    due = std::min(due, players->seconds_to_step(due, grown({0, 0, fw, fh}), cam_x, cam_y));
  if (hud) {
    if (const std::optional<double> hud_due = hud->next_change()) due = std::min(due, *hud_due);
  }
  if (toast_.visible()) due = std::min(due, toast_.left());
  return std::max(0.0, due);
}

int WorldScreen::_ticks_to_step() const {
  // Never more ticks than one update steps without dropping time.
  constexpr int most = MAX_TICKS_PER_FRAME - 1;
  if (!map || dialog || (marker && marker->active) || (_paths && _paths->pending())) return 1;
  if ((sprite && sprite->moving) || follower.on() || link->is_party_leader(char_.id)) return 1;
  const int crowd = crowd_view();
  int ticks = most;
  if (players && crowd < cw::players::CROWD_ALONE) ticks = players->ticks_to_step(ticks);
  if (pet && crowd < cw::players::CROWD_ALONE) ticks = std::min(ticks, pet->ticks_to_step(ticks));
  // Only the objects and NPCs on the field (with the outline a mark adds) show their steps.
  const SDL_Rect field = grown({0, 0, fw, fh});
  if (objects) ticks = std::min(ticks, objects->ticks_to_step(ticks, field, cam_x, cam_y));
  for (const auto* layer : {npcs.get(), spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      if (ticks == 1) return 1;
      const auto r = n->screen_rect(cam_x, cam_y);
      const SDL_Rect box{near_field(r.x), near_field(r.y), r.w, r.h};
      if (SDL_HasIntersection(&box, &field) == SDL_TRUE) ticks = std::min(ticks, n->ticks_to_step(ticks));
    }
  }
  return std::max(1, ticks);
}

std::optional<WorldScreen::Look> WorldScreen::_look() {
  Key k, u;  // the field's and the interface's
  std::vector<FieldPiece> pieces;
  if (!map) {
    k << 'N' << load_error << toast_.visible() << toast_.text();
    if (windows && windows->any_open()) return std::nullopt;
    return Look{std::move(k.out), {}, {}};
  }
  if (battle || wipe || cover.fading() || ticker.running() || !effects.empty()) return std::nullopt;
  if (bubbles.any() || !_world_away.empty()) return std::nullopt;  // faces move, text blinks
  // The talk box tells nothing of what it shows (its page, the row under the pointer, a
  // reveal): a frame that shows it is always drawn.
  if (dialog && hooks.draw_dialog) return std::nullopt;
  if (windows && windows->any_open()) return std::nullopt;
  const bool hooked = hooks.draw_chat || hooks.draw_sysmsgs;
  if (hooked || admin) {
    if (!hooks.look || admin) return std::nullopt;
    const auto theirs = hooks.look();
    if (!theirs) return std::nullopt;
    u << *theirs;
  }

  // The field: terrain window, decals, marker.
  pieces.reserve(2 + (objects ? objects->items.size() : 0) + (npcs ? npcs->npcs.size() : 0) +
                 (spawns ? spawns->npcs.size() : 0) + (players ? players->players.size() : 0));
  k << static_cast<const void*>(map->surface.get()) << cam_x << cam_y << fw << fh;
  if (objects) {
    for (const auto& [shown, box] : objects->pieces(cam_x, cam_y)) pieces.push_back({shown, box});
  }
  if (marker && marker->active)
    k << marker->seq() << whole(marker->pos().first) << whole(marker->pos().second);

  // The player and what it wears.
  k << 'P' << whole(px) << whole(py);
  const bool leads = link->is_party_leader(char_.id);
  if (sprite) {
    const auto f = sprite->_current();
    k << static_cast<bool>(f) << sprite->facing;
    if (f) {
      const int fx = static_cast<int>(std::trunc(px - cam_x)), fy = static_cast<int>(std::trunc(py - cam_y));
      const auto [frame, anchor] = *f;
      SDL_Rect box{fx - anchor.first, fy - anchor.second, frame->w, frame->h};
      std::int64_t step = 0;
      if (leads && players) {
        // The pennant stands on the frame's top; a stall's plate stands on the pennant.
        const std::int64_t pennant = flag_index(players->flag, cw::players::FLAG_FPS);
        if (link->vendor_open()) {
          k << anchor.second << pennant;
        } else {
          if (const auto r = players->flag.rect(fx, fy - anchor.second)) box = gfx::rect_union(box, *r);
          step = pennant + 1;
        }
      }
      pieces.push_back({frame, box, step});
    }
  }
  k << modes.flag << modes.self_hovered << _rank() << _reborn() << _skill_total() << link->title();
  k << leads << link->vendor_open();
  if (link->vendor_open()) k << link->vendor_name();
  if (map_stem == "Map250") {
    const auto war = link->war();
    k << (war ? war->team : 0);
    if (const auto line = _war_line()) k << line->first;
  }

  const int crowd = crowd_view();
  k << crowd;
  if (pet && crowd < cw::players::CROWD_ALONE) {
    const auto box = pet->frame_rect(cam_x, cam_y);
    const auto f = pet->_current();
    pieces.push_back({f ? f->first : nullptr, box.value_or(SDL_Rect{})});
    k << 'p' << whole(pet->x) << whole(pet->y) << pet->shiny;
    if (pet->shiny) k << pet->_glow_tick;
    const auto row = link->follow_pet();
    k << (row ? row->reborn : 0);
  }
  for (auto* layer : {npcs.get(), spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      const auto r = n->screen_rect(cam_x, cam_y);
      pieces.push_back({n->_current().first, {near_field(r.x), near_field(r.y), r.w, r.h}, 0, n.get()});
      k << n->hovered << n->targeted;
    }
  }
  if (!layers.empty()) return std::nullopt;  // layers that cannot tell
  if (players && crowd < cw::players::CROWD_ALONE) {
    for (const auto& [id, p] : players->players) {
      k << id << static_cast<const void*>(p->rec.get()) << p->hovered;
      // A figure with no fight mark, plate or pet may walk and step: its box bounds all it
      // draws (a leader's pennant too), wherever it stands.
      if (crowd == cw::players::CROWD_DEFAULT && !p->in_battle() && !p->pet && p->rec->shop.empty()) {
        const std::int64_t pennant = p->is_leader() ? flag_index(players->flag, cw::players::FLAG_FPS) : -1;
        pieces.push_back({p->current_frame().first, p->drawn_box(cam_x, cam_y), pennant});
        continue;
      }
      k << whole(p->x) << whole(p->y);
      if (crowd == cw::players::CROWD_DEFAULT) {
        // The pennant and the fight mark stand on the frame's top: a step of a leader's
        // or a fighter's frame is drawn whole.
        const auto [frame, anchor] = p->current_frame();
        pieces.push_back({frame, frame ? p->screen_rect(cam_x, cam_y) : SDL_Rect{}});
      }
      if (p->is_leader() || p->in_battle()) k << p->current_frame().second.second;
      if (p->is_leader()) k << flag_index(players->flag, cw::players::FLAG_FPS);
      if (p->in_battle()) k << flag_index(players->mark, cw::players::MARK_FPS);
      if (p->pet) {
        const auto f = p->pet->_current();
        k << static_cast<const void*>(f ? f->first : nullptr) << whole(p->pet->x) << whole(p->pet->y);
        if (p->pet->shiny) k << p->pet->_glow_tick;
      }
    }
  }

  // A piece wholly off the field (with the outline around it) draws nothing there, however
  // it steps: it counts as nothing drawn, so that only its coming onto the field shows.
  const SDL_Rect field = grown({0, 0, fw, fh});
  for (FieldPiece& p : pieces) {
    if (SDL_HasIntersection(&p.box, &field) != SDL_TRUE) p = FieldPiece{};
  }

  // The interface.
  u << 'U' << dialog << modes.any() << toast_.visible() << 'S' << sysmsg.seq;
  if (toast_.visible())
    u << toast_.text() << toast_.ink().r << toast_.ink().g << toast_.ink().b << toast_.align();
  std::vector<UiPart> ui_parts;
  if (hud && !modes.any()) {
    const auto theirs = hud->steady_look();
    if (!theirs) return std::nullopt;
    u << *theirs << map_stem << tile_coord().first << tile_coord().second;
    ui_parts = hud->parts();
  }
  return Look{std::move(k.out), std::move(u.out), std::move(ui_parts), std::move(pieces)};
}

}  // namespace ks2::client::screens::world
