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
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/shell/frameclock.h"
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
bool same_ui(const FrameLook& a, const FrameLook& b) {
  return a.ui == b.ui &&
         std::equal(a.ui_parts.begin(), a.ui_parts.end(), b.ui_parts.begin(), b.ui_parts.end(), same_part);
}
bool same_look(const FrameLook& a, const FrameLook& b) {
  return a.key == b.key && a.cam.x == b.cam.x && a.cam.y == b.cam.y && same_ui(a, b) &&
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

// The interface's parts of a look: the whole layer, then the pieces of its own.
std::vector<UiPart> ui_parts_of(const FrameLook& look) {
  std::vector<UiPart> parts{{WHOLE_INTERFACE, look.ui}};
  parts.insert(parts.end(), look.ui_parts.begin(), look.ui_parts.end());
  return parts;
}

}  // namespace

void StillFrames::pass_begins() {
  in_pass_ = true;
  look_taken_ = false;
  pass_look_.reset();
}

void StillFrames::pass_ends() {
  in_pass_ = false;
  look_taken_ = false;
  pass_look_.reset();
}

const std::optional<FrameLook>& StillFrames::pass_look() const {
  if (!in_pass_ || !pass_look_) pass_look_ = look();
  return *pass_look_;
}

std::optional<FrameLook> StillFrames::taken_look() {
  std::optional<Look> out = in_pass_ && pass_look_ ? std::move(*pass_look_) : look();
  pass_look_.reset();
  look_taken_ = in_pass_;
  return out;
}

const std::optional<FrameLook>& StillFrames::current_look() const {
  return look_taken_ ? drawn_look_ : pass_look();
}

bool StillFrames::still() const {
  if (!drawn_look_) return false;
  const WorldScreen& w = world_;
  if (w._paths && w._paths->pending()) return false;  // a path is on its way: keep updating
  const auto& now = pass_look();
  return now && same_look(*now, *drawn_look_);
}

bool StillFrames::interface_changed() const {
  const auto& now = pass_look();
  return now && drawn_look_ && !same_ui(*now, *drawn_look_);
}

bool WorldScreen::interface_beside_damage() const {
  return battle || still_frames.interface_changed();
}

bool WorldScreen::field_in_any_area() const {
  return map && battle && battle->field_in_any_area();
}

std::optional<std::vector<SDL_Rect>> StillFrames::field_damage(const SDL_Surface* surface) {
  WorldScreen& w = world_;
  if (w.map && w.battle) return w.battle->field_damage(surface);  // a fight owns the field
  if (!surface || !drawn_look_ || drawn_on_ != surface) return std::nullopt;
  const auto& now = pass_look();
  if (!now || now->key != drawn_look_->key || now->pieces.size() != drawn_look_->pieces.size() ||
      now->cam.x != drawn_look_->cam.x || now->cam.y != drawn_look_->cam.y)
    return std::nullopt;
  return moved_damage(*now, SDL_Point{0, 0}, surface);
}

std::optional<FieldScroll> StillFrames::field_scroll(const SDL_Surface* surface) {
  const WorldScreen& w = world_;
  if (!w.map || w.battle || !surface || !drawn_look_ || drawn_on_ != surface) return std::nullopt;
  const auto& now = pass_look();
  if (!now || now->key != drawn_look_->key || now->pieces.size() != drawn_look_->pieces.size())
    return std::nullopt;
  const SDL_Point by{drawn_look_->cam.x - now->cam.x, drawn_look_->cam.y - now->cam.y};
  if (by.x == 0 && by.y == 0) return std::nullopt;
  return FieldScroll{by, moved_damage(*now, by, surface)};
}

std::vector<SDL_Rect> StillFrames::moved_damage(const Look& now, SDL_Point by,
                                                const SDL_Surface* surface) const {
  const SDL_Rect bounds{0, 0, surface->w, surface->h};
  std::vector<SDL_Rect> areas;
  for (std::size_t i = 0; i < now.pieces.size(); ++i) {
    FieldPiece was = drawn_look_->pieces[i];
    const FieldPiece& is = now.pieces[i];
    if (was.box.w > 0 && was.box.h > 0) {
      was.box.x += by.x;
      was.box.y += by.y;
    }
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

void StillFrames::field_drawn(const SDL_Surface* surface) {
  drawn_look_ = taken_look();
  drawn_on_ = surface;
}

void StillFrames::ui_drawn() {
  drawn_ui_parts_ = ui_parts();
}

void WorldScreen::draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) {
  still_frames.field_drawn(surface);
  if (map && battle) {
    battle->draw_field_areas(surface, areas);
    return;
  }
  if (!areas.empty()) _draw_world(surface, &areas, true);
}

std::optional<std::vector<UiPart>> StillFrames::fight_ui_parts() const {
  const WorldScreen& w = world_;
  if (!w.map || !w.battle) return std::nullopt;
  if (w.windows && w.windows->any_open()) return std::nullopt;
  std::optional<std::vector<UiPart>> parts = w.battle->ui_parts();
  if (!parts) return std::nullopt;
  // The chat box in its fight layout, wherever it reaches.
  if (w.hooks.draw_chat) {
    const auto chat = w.hooks.look ? w.hooks.look() : std::nullopt;
    if (!chat) return std::nullopt;
    parts->push_back({WHOLE_INTERFACE, *chat});
  }
  if (w.hud) {
    const auto key = w.hud->look();
    if (!key) return std::nullopt;
    parts->push_back({w.hud->battle_friends_area().value_or(SDL_Rect{}), *key});
  }
  Key k;
  k << w.toast_.visible();
  if (w.toast_.visible())
    k << w.toast_.text() << w.toast_.ink().r << w.toast_.ink().g << w.toast_.ink().b << w.toast_.align();
  parts->push_back({WHOLE_INTERFACE, std::move(k.out)});
  return parts;
}

std::optional<std::vector<UiPart>> StillFrames::ui_parts() const {
  const WorldScreen& w = world_;
  if (w.battle) return fight_ui_parts();
  if (!w.map || w.wipe) return std::nullopt;
  const auto& look = current_look();
  if (!look) return std::nullopt;
  return ui_parts_of(*look);
}

std::optional<std::vector<SDL_Rect>> StillFrames::ui_damage() {
  if (!drawn_ui_parts_) return std::nullopt;
  const auto now = ui_parts();
  if (!now) return std::nullopt;
  return changed_parts(*drawn_ui_parts_, *now);
}

std::optional<double> StillFrames::next_change() const {
  // A frame drawn without a key showed something that moves on every pass.
  if (!drawn_look_) return 0.0;
  const WorldScreen& w = world_;
  // A keyed frame changes on a movement tick at the earliest: the next one while anything
  // walks, else the first on which a figure on the field shows its next frame. The stand
  // of the player's figure and of the other players standing on the field (their pennants
  // and fight marks too), the HUD's timers and the notice box keep time of their own; at
  // rest the wake for them comes STAND_LATE after the first is due, or with the field's.
  const int ticks = ticks_to_step();
  double due = std::max(0.0, MOVE_TICK - w._move_accum) + (ticks - 1) * MOVE_TICK;
  if (at_rest()) {
    // At rest the ticks go REST_TICKS at a time, woken TURN_LATE after the first of each
    // group is due (WorldScreen::update): the wake of the group that holds the first turn.
    const int first = ticks - (ticks - 1) % REST_TICKS;
    due = std::max(0.0, MOVE_TICK + TURN_LATE - w._move_accum) + (first - 1) * MOVE_TICK;
  } else if (ticks == 1) {
    return due;
  }
  const double field_due = due;
  if (w.sprite) due = std::min(due, w.sprite->seconds_to_step(due));
  if (w.players && w.crowd_view() < cw::players::CROWD_ALONE)
    due = std::min(due, w.players->seconds_to_step(due, grown({0, 0, w.fw, w.fh}), w.cam_x, w.cam_y));
  if (w.hud) {
    if (const std::optional<double> hud_due = w.hud->next_change()) due = std::min(due, *hud_due);
  }
  if (w.toast_.visible()) due = std::min(due, w.toast_.left());
  if (at_rest() && due < field_due) due = std::min(field_due, due + STAND_LATE);
  return std::max(0.0, due);
}

bool StillFrames::at_rest() const {
  return drawn_look_ && !testrun::on() && !moves_on_ticks();
}

bool StillFrames::steps_every_tick() const {
  const WorldScreen& w = world_;
  if (!w.map || w.dialog || (w.marker && w.marker->active) || (w._paths && w._paths->pending())) return true;
  // A path set and not yet walked starts on the next tick.
  return (w.sprite && w.sprite->moving) || !w.path.empty() || w.follower.on() ||
         w.link->is_party_leader(w.char_.id);
}

bool StillFrames::moves_on_ticks() const {
  const WorldScreen& w = world_;
  if (steps_every_tick()) return true;
  if (w.crowd_view() >= cw::players::CROWD_ALONE) return false;
  if (w.pet && w.pet->moving) return true;
  if (w.players) {
    for (const auto& [id, p] : w.players->players) {
      if (p->walking() || (p->pet && p->pet->moving)) return true;
    }
  }
  return false;
}

int StillFrames::ticks_to_step() const {
  const WorldScreen& w = world_;
  // Never more ticks than one update steps without dropping time.
  constexpr int most = MAX_TICKS_PER_FRAME - 1;
  if (steps_every_tick()) return 1;
  const int crowd = w.crowd_view();
  int ticks = most;
  if (w.players && crowd < cw::players::CROWD_ALONE) ticks = w.players->ticks_to_step(ticks);
  if (w.pet && crowd < cw::players::CROWD_ALONE) ticks = std::min(ticks, w.pet->ticks_to_step(ticks));
  // Only the objects and NPCs on the field (with the outline a mark adds) show their steps.
  const SDL_Rect field = grown({0, 0, w.fw, w.fh});
  if (w.objects) ticks = std::min(ticks, w.objects->ticks_to_step(ticks, field, w.cam_x, w.cam_y));
  for (const auto* layer : {w.npcs.get(), w.spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      if (ticks == 1) return 1;
      if (!n->stands_near_field(w.fw, w.fh, w.cam_x, w.cam_y)) continue;
      const auto r = n->screen_rect(w.cam_x, w.cam_y);
      const SDL_Rect box{near_field(r.x), near_field(r.y), r.w, r.h};
      if (SDL_HasIntersection(&box, &field) == SDL_TRUE) ticks = std::min(ticks, n->ticks_to_step(ticks));
    }
  }
  return std::max(1, ticks);
}

std::optional<FrameLook> StillFrames::look() const {
  WorldScreen& w = world_;
  Key k, u;  // the field's and the interface's
  std::vector<FieldPiece> pieces;
  if (!w.map) {
    k << 'N' << w.load_error << w.toast_.visible() << w.toast_.text();
    if (w.windows && w.windows->any_open()) return std::nullopt;
    return Look{std::move(k.out), {}, {}, {}};
  }
  if (w.battle || w.wipe || w.cover.fading() || w.ticker.running() || !w.desks->effects.running.empty())
    return std::nullopt;
  if (w.speech_boxes.any()) return std::nullopt;  // faces move, text blinks
  // The talk box tells nothing of what it shows (its page, the row under the pointer, a
  // reveal): a frame that shows it is always drawn.
  if (w.dialog && w.hooks.draw_dialog) return std::nullopt;
  if (w.windows && w.windows->any_open()) return std::nullopt;
  const bool hooked = w.hooks.draw_chat || w.hooks.draw_sysmsgs;
  if (hooked || w.admin) {
    if (!w.hooks.look || w.admin) return std::nullopt;
    const auto theirs = w.hooks.look();
    if (!theirs) return std::nullopt;
    u << *theirs;
  }

  // The field: terrain window, decals, marker.
  pieces.reserve(2 + (w.objects ? w.objects->items.size() : 0) + (w.npcs ? w.npcs->npcs.size() : 0) +
                 (w.spawns ? w.spawns->npcs.size() : 0) + (w.players ? w.players->players.size() : 0));
  // The camera stands beside the key: a field drawn under a camera that moved is the last
  // one moved, but for what the camera itself decides, which is keyed: the other players it
  // shows, their names and their pets' spread clear of the HUD's plates, of the character's
  // own name and of the NPCs', and the NPCs' names below.
  k << static_cast<const void*>(w.map->surface.get()) << w.fw << w.fh;
  const int crowd = w.crowd_view();
  if (w.players && crowd < cw::players::CROWD_ALONE) {
    w._keep_names_clear();
    const std::vector<bool> shown = w.players->spread_shown(w.cam_x, w.cam_y, {w.fw, w.fh});
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto& p = w.players->players[i].second;
      k << static_cast<bool>(shown[i]) << p->label_dy << (p->pet ? p->pet->label_dy : 0);
    }
  }
  if (w.objects) {
    for (const auto& [shown, box] : w.objects->pieces(w.cam_x, w.cam_y)) pieces.push_back({shown, box});
  }
  // The marker's frame and spot, as a piece that is there while it shows.
  if (w.marker) {
    const std::optional<SDL_Rect> box = w.marker->drawn_box(w.cam_x, w.cam_y);
    pieces.push_back({nullptr, box.value_or(SDL_Rect{}), box ? w.marker->seq() + 1 : 0});
  }

  // The player and what it wears: where all of it draws is its piece's box when that is
  // bounded, else its spot is in the key.
  const std::optional<SDL_Rect> own = w._own_reach();
  if (!own) k << 'P' << whole(w.px) << whole(w.py);
  const bool leads = w.link->is_party_leader(w.char_.id);
  if (w.sprite) {
    const auto f = w.sprite->_current();
    k << static_cast<bool>(f) << w.sprite->facing;
    if (f) {
      const int fx = static_cast<int>(std::trunc(w.px - w.cam_x)),
                fy = static_cast<int>(std::trunc(w.py - w.cam_y));
      const auto [frame, anchor] = *f;
      SDL_Rect box{fx - anchor.first, fy - anchor.second, frame->w, frame->h};
      std::int64_t step = 0;
      if (leads && w.players) {
        // The pennant stands on the frame's top; a stall's plate stands on the pennant.
        const std::int64_t pennant = flag_index(w.players->flag, cw::players::FLAG_FPS);
        if (w.link->vendor_open()) {
          k << anchor.second << pennant;
        } else {
          if (const auto r = w.players->flag.rect(fx, fy - anchor.second)) box = gfx::rect_union(box, *r);
          step = pennant + 1;
        }
      }
      if (own) box = gfx::rect_union(box, *own);
      pieces.push_back({frame, box, step});
    }
  }
  k << w.modes.flag << w.modes.self_hovered << w._rank() << w._reborn() << w._skill_total()
    << w.link->title();
  k << leads << w.link->vendor_open();
  if (w.link->vendor_open()) k << w.link->vendor_name();
  if (w.map_stem == "Map250") {
    const auto war = w.link->war();
    k << (war ? war->team : 0);
    if (const auto line = w.war_line.line()) k << line->first;
  }

  k << crowd;
  if (w.pet && crowd < cw::players::CROWD_ALONE) {
    w._place_pet_label();
    const auto box = w.pet->frame_rect(w.cam_x, w.cam_y);
    const auto f = w.pet->_current();
    pieces.push_back({f ? f->first : nullptr, box.value_or(SDL_Rect{})});
    k << 'p' << whole(w.pet->x) << whole(w.pet->y) << w.pet->shiny << w.pet->label_dy;
    if (w.pet->shiny) k << w.pet->_glow_tick;
    const auto row = w.link->follow_pet();
    k << (row ? row->reborn : 0);
  }
  // The NPCs' names as the camera spreads them under the HUD's plates, and which NPCs stand
  // near enough to be drawn at all (name and all).
  for (const cw::npc::WorldNPC* n : w._spread_npc_labels()) k << n->label_dy;
  // The names under the notice box and the ticker's lettering are not
  // drawn while they show.
  for (const SDL_Rect& c : w._interface_on_field()) k << 'T' << c.x << c.y << c.w << c.h;
  for (auto* layer : {w.npcs.get(), w.spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      const bool near = n->stands_near_field(w.fw, w.fh, w.cam_x, w.cam_y);
      k << n->hovered << n->targeted << near;
      if (!near) {
        pieces.emplace_back();  // too far off to draw anything: as a piece off the field
        continue;
      }
      const auto r = n->screen_rect(w.cam_x, w.cam_y);
      pieces.push_back({n->_current().first, {near_field(r.x), near_field(r.y), r.w, r.h}, 0, n.get()});
    }
  }
  if (!w.layers.empty()) return std::nullopt;  // layers that cannot tell
  if (w.players && crowd < cw::players::CROWD_ALONE) {
    for (const auto& [id, p] : w.players->players) {
      k << id << static_cast<const void*>(p->rec.get()) << p->hovered;
      // A figure with no fight mark, plate or pet may walk and step: its box bounds all it
      // draws (a leader's pennant too), wherever it stands.
      if (crowd == cw::players::CROWD_DEFAULT && !p->in_battle() && !p->pet && p->rec->shop.empty()) {
        const std::int64_t pennant = p->is_leader() ? flag_index(w.players->flag, cw::players::FLAG_FPS) : -1;
        pieces.push_back({p->current_frame().first, p->drawn_box(w.cam_x, w.cam_y), pennant});
        continue;
      }
      k << whole(p->x) << whole(p->y);
      if (crowd == cw::players::CROWD_DEFAULT) {
        // The pennant and the fight mark stand on the frame's top: a step of a leader's
        // or a fighter's frame is drawn whole.
        const auto [frame, anchor] = p->current_frame();
        pieces.push_back({frame, frame ? p->screen_rect(w.cam_x, w.cam_y) : SDL_Rect{}});
      }
      if (p->is_leader() || p->in_battle()) k << p->current_frame().second.second;
      if (p->is_leader()) k << flag_index(w.players->flag, cw::players::FLAG_FPS);
      if (p->in_battle()) k << flag_index(w.players->mark, cw::players::MARK_FPS);
      if (p->pet) {
        const auto f = p->pet->_current();
        k << static_cast<const void*>(f ? f->first : nullptr) << whole(p->pet->x) << whole(p->pet->y);
        if (p->pet->shiny) k << p->pet->_glow_tick;
      }
    }
  }

  // A piece wholly off the field (with the outline around it) draws nothing there, however
  // it steps: it counts as nothing drawn, so that only its coming onto the field shows.
  const SDL_Rect field = grown({0, 0, w.fw, w.fh});
  for (FieldPiece& p : pieces) {
    if (SDL_HasIntersection(&p.box, &field) != SDL_TRUE) p = FieldPiece{};
  }

  // The interface.
  u << 'U' << w.dialog << w.modes.any() << w.toast_.visible() << 'S' << w.sysmsg.seq;
  if (w.toast_.visible())
    u << w.toast_.text() << w.toast_.ink().r << w.toast_.ink().g << w.toast_.ink().b << w.toast_.align();
  std::vector<UiPart> ui_parts;
  if (w.hud && !w.modes.any()) {
    const auto theirs = w.hud->steady_look();
    if (!theirs) return std::nullopt;
    u << *theirs << w.map_stem << w.tile_coord().first << w.tile_coord().second;
    ui_parts = w.hud->parts();
  }
  return Look{std::move(k.out), SDL_Point{w.cam_x, w.cam_y}, std::move(u.out), std::move(ui_parts),
              std::move(pieces)};
}

}  // namespace ks2::client::screens::world
