// The battle's field layer: the panned background, the cast's ground dimming, the two
// target markers, the skill casts, the fighters in ground order with their status art,
// name tags, away faces and face or speech boxes, the spectators and the playback's
// effect sprites; the fighter look-ups they read; the entries that draw both layers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "client/gfx/area_scale.h"
#include "client/gfx/bands.h"
#include "client/world/battle/effects.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "client/world/battle/status_art.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/rank_colors.h"

namespace ks2::client::world::battle {

namespace {

// Spectators drawn per frame at most; the rest stand unseen.
constexpr std::size_t MAX_DRAWN_WATCHERS = 20;
constexpr Rgb LOCK_TINT{120, 60, 0};
constexpr Rgb MONSTER_TAG{96, 255, 96};
constexpr int ENEMY_TAG_DROP = 26;
constexpr int WATCHER_TAG_DROP = 4;
constexpr int AWAY_LIFT = 4;
constexpr int FACE_LIFT = 6;
constexpr double FACE_HOLD = 6.0;
// A step lasts 0.09 of fx_tick_, so the four-step crescent loop in _draw_crescents repeats every
// 0.36.
constexpr double CRESCENT_STEP_T = 0.09;
constexpr double RING_STEP_T = 0.07;
// The rows of the field's ground copied and dimmed at once.
constexpr int GROUND_BAND = 16;
// A thread takes at least this many bands of a large field.
constexpr int GROUND_BANDS_A_THREAD = 4;

Rgb rank_ink(std::int64_t reborn) {
  const rules::rank_colors::Rgb c = rules::rank_colors::reborn_color(reborn);
  return {c.r, c.g, c.b};
}

// A null source draws nothing, so callers can pass absent art or an empty text surface without
// testing it first.
void blit(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (src) gfx::blit_blend(src, dst, x, y);
}

// SDL_FillRect overwrites the pixels instead of blending them. As the fill goes straight to SDL,
// the rectangle is reported through note_drawn by hand; _draw_over_tiles works from the areas
// gathered while drawing.
void fill(SDL_Surface* s, int x, int y, int w, int h, Rgb c) {
  if (w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(
      s, &r,
      SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255));
  gfx::note_drawn(s, r);
}

// The whole-step index of a looping clock: trunc(t / step) mod n.
int step_of(double t, double step, int n) {
  // The negated test also sends a NaN clock to step 0, and n <= 0 must leave here because fmod by
  // zero gives NaN. The wrap is done in double, before the cast, so a long-running clock does not
  // overflow int. With t = 0.5, step = 0.09 and n = 4, 5.55 truncates to 5 and wraps to 1.
  if (n <= 0 || !(t > 0.0)) return 0;
  return static_cast<int>(std::fmod(std::trunc(t / step), static_cast<double>(n)));
}

bool contains(const std::vector<Unit*>& list, const Unit* u) {
  return u && std::find(list.begin(), list.end(), u) != list.end();
}

// Target 0 stands for no target. Any command outside these four gives false even when a target id
// is set, so no marker is drawn for it.
bool names_a_fighter(const std::optional<int>& cmd, std::int64_t target) {
  if (!cmd || target == 0) return false;
  const auto c = static_cast<std::uint32_t>(*cmd);
  return c == CMD_ATTACK || c == CMD_SKILL || c == CMD_ITEM || c == CMD_CAPTURE;
}

// Who the markers and the lock tint point at this frame.
struct Marks {
  // The target of the player's armed order, filled only while the player is not aiming. It takes
  // precedence over hover for the crescents.
  Unit* locked = nullptr;
  Unit* hover = nullptr;
  // The enemy under the pointer, whichever row a click would serve. It becomes hover when
  // hover_row is "player" and can become the pet's mark when it is "pet".
  Unit* hover_unit = nullptr;
  std::optional<std::string> hover_row;
};

}  // namespace

// ---- Seams' plain answers ---------------------------------------------------------------------

std::string FaceApi::token(int code) {
  // Codes outside 0 to 99 are clamped and single digits padded, so a token is always a hash sign
  // and two digits: 7 gives #07 and 150 gives #99.
  std::string digits = std::to_string(std::clamp(code, 0, 99));
// GCC 12 sees an overlap in libstdc++'s inlined copy of the literal into the string, which
// cannot happen (gone in GCC 13).
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (digits.size() < 2) digits.insert(0, "0");
#ifndef __clang__
#pragma GCC diagnostic pop
#endif
  return "#" + digits;
}

bool TargetQueries::aimed_armed(const BattleScene& s) const {
  return names_a_fighter(s.orders().armed_cmd(), s.orders().armed_target());
}
// Among armed commands only an item wants an ally in this plain answer. _draw_over_ground uses it
// to choose which side a replacement target comes from.
bool TargetQueries::armed_wants_ally(const BattleScene& s) const {
  return s.orders().armed_cmd() && static_cast<std::uint32_t>(*s.orders().armed_cmd()) == CMD_ITEM;
}
bool TargetQueries::pet_aimed_armed(const BattleScene& s) const {
  return names_a_fighter(s.orders().pet_armed_cmd(), s.orders().pet_armed_target());
}
bool TargetQueries::pet_armed_wants_ally(const BattleScene& s) const {
  return s.orders().pet_armed_cmd() && static_cast<std::uint32_t>(*s.orders().pet_armed_cmd()) == CMD_ITEM;
}
const TargetQueries& plain_target_queries() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // between frames.
  static const TargetQueries plain;
  return plain;
}
const TargetQueries& BattleScene::_queries() const {
  return targets ? *targets : plain_target_queries();
}

// ---- Look-ups ---------------------------------------------------------------------------------

int BattleScene::_head_y(Unit& unit) {
  // Takes the ground line up by the current frame's anchor height, then 6 pixels back down into
  // the frame. Ground 300 with an anchor of 90 gives 216. A unit with no sprite, or a sprite with
  // no current frame, is measured by the placeholder's height.
  const int ground = trunc_int(unit.pos[1]);
  if (unit.sprite) {
    if (auto shown = unit.sprite->current()) return ground - shown->ay + 6;
  }
  return ground - PLACEHOLDER_H + 6;
}

// ---- Entries ----------------------------------------------------------------------------------

void BattleScene::draw(SDL_Surface* surface) {
  draw_field(surface);
  draw_ui(surface);
  draw_tip(surface);
}

void BattleScene::draw_field(SDL_Surface* surface) {
  canvas_.settle_view(background_.get());
  // A running wipe owns the whole picture, so the field is not drawn at all and the canvas drops
  // its record of what was last drawn.
  if (wipe_) {
    wipe_->draw(surface);
    canvas_.forget_drawn();
    return;
  }
  // Three routes lead to the surface: the zoomed canvas, which calls the painters itself; a direct
  // draw when the surface is exactly the field's size; and otherwise a draw at field size that is
  // then scaled smoothly.
  if (canvas_.zoomed()) {
    const int c = _camera_x();
    canvas_.draw_zoomed(surface, _ground_key_of(c, gfx::size_of(surface)), field_painter(c));
  } else if (surface->w == fw_ && surface->h == fh_) {
    _draw_scene(surface);
  } else {
    gfx::Surface field = gfx::make_surface({fw_, fh_}, false);
    _draw_scene(field.get());
    gfx::scale_smooth_into(field.get(), surface);
  }
  if (exit_wipe_) {
    // exit_wipe_ can be set without holding a Transition, or while holding a null one. The field
    // then stays as drawn, with nothing laid over it.
    if (auto* w = std::get_if<std::unique_ptr<Transition>>(&*exit_wipe_); w && *w) (*w)->draw(surface);
  }
  // While an exit wipe is set, null is recorded in place of the surface, because its pixels may no
  // longer be the plain field that a partial redraw would build on.
  canvas_.note_drawn(exit_wipe_ ? nullptr : surface, gfx::size_of(surface));
  _test_marks();
}

std::vector<SDL_Rect> BattleScene::_draw_over_tiles(SDL_Surface* field, int c) {
  // The recorder must exist before the drawing starts, since it collects the areas touched during
  // _draw_over_ground. These are then widened to whole tiles inside the field.
  gfx::DrawnAreas drawn(field);
  _draw_over_ground(field, c);
  return gfx::covering_tiles(drawn.areas(), {fw_, fh_}, OVER_GROUND_TILE_W, OVER_GROUND_TILE_H);
}

FieldPainter BattleScene::field_painter(int c) {
  // The camera position is captured by value, so ground and figures share one offset even if the
  // shake moves on. The scene is captured by pointer, so a painter must not outlive it.
  return {.ground = [this, c](SDL_Surface* field) { _draw_ground(field, c); },
          .over = [this, c](SDL_Surface* field) { return _draw_over_tiles(field, c); }};
}

std::optional<std::vector<SDL_Rect>> BattleScene::field_damage(const SDL_Surface* surface) {
  canvas_.settle_view(background_.get());
  // An empty optional means that no partial answer exists, which differs from an empty list of
  // areas. It is returned when this surface is not the one last drawn on, when a wipe of either
  // kind is set, or when the canvas does not scale.
  if (!canvas_.drawn_on(surface)) return std::nullopt;
  if (wipe_ || exit_wipe_ || !canvas_.scales()) return std::nullopt;
  const int c = _camera_x();
  // The last argument must match bg_x in _draw_ground, or the canvas would place the background
  // differently from the full draw.
  return canvas_.damage(surface, _ground_key_of(c, gfx::size_of(surface)), field_painter(c),
                        background_.get(), -c - trunc_int(bg_rest_));
}

void BattleScene::draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) {
  // When the canvas cannot serve the areas it returns false, and the whole field is drawn instead.
  // That path does its own recording, hence the early return here.
  if (canvas_.draw_areas(surface, areas, background_.get())) {
    canvas_.note_drawn(surface, gfx::size_of(surface));
    _test_marks();
    return;
  }
  draw_field(surface);
}

// ---- Markers ----------------------------------------------------------------------------------

void BattleScene::_draw_crescents(SDL_Surface* surface, const Unit& unit, int c) {
  const int step = step_of(fx_tick_, CRESCENT_STEP_T, 4);
  const int x = trunc_int(unit.pos[0]) - c;
  const int y = trunc_int(unit.pos[1]);
  for (int part = 0; part < 3; ++part) {
    // The art is three parts of four frames in a row, so step 2 picks frames 2, 6 and 10. Indices
    // past the end are skipped, and a short list just shows fewer parts.
    const auto index = static_cast<std::size_t>(part * 4 + step);
    if (index >= art_.crescents.size()) continue;
    const Anchored& f = art_.crescents[index];
    blit(f.surface.get(), surface, x - f.ax, y - f.ay);
  }
}

void BattleScene::_draw_ring(SDL_Surface* surface, const Unit& unit, int c) {
  // With no frames step_of would answer 0, and indexing the empty list with it would be out of
  // bounds.
  if (art_.lock_ring.empty()) return;
  const auto index =
      static_cast<std::size_t>(step_of(fx_tick_, RING_STEP_T, static_cast<int>(art_.lock_ring.size())));
  const Anchored& f = art_.lock_ring[index];
  blit(f.surface.get(), surface, trunc_int(unit.pos[0]) - c - f.ax, trunc_int(unit.pos[1]) - f.ay);
}

// ---- Tags and head readouts -------------------------------------------------------------------

void BattleScene::_draw_player_tag(SDL_Surface* surface, const Unit& u, int c) {
  const int x = trunc_int(u.pos[0]) - c;
  const int y = trunc_int(u.pos[1]);
  // The bar is 94 by 5 pixels, from x - 47 to x + 46 and from y - 4 to y. The health fill starts
  // one pixel inside it and is three rows high, which leaves the one-pixel edge drawn below it
  // free.
  fill(surface, x - 47, y - 4, 94, 5, {26, 10, 10});
  const int w = tag_fill_width(u.hp, u.max_hp);
  if (w > 0) fill(surface, x - 46, y - 3, w, 3, {222, 36, 24});
  const Rgb edge{0, 0, 0};
  fill(surface, x - 47, y - 4, 94, 1, edge);
  fill(surface, x - 47, y, 94, 1, edge);
  fill(surface, x - 47, y - 4, 1, 5, edge);
  fill(surface, x + 46, y - 4, 1, 5, edge);
  gfx::Surface name = _outline_text(art_.font_tag.get(), u.name, rank_ink(u.m.reborn));
  blit(name.get(), surface, x - 47, y + 3);
}

void BattleScene::_draw_face_box(SDL_Surface* surface, Unit& unit, int c, int face) {
  if (!faces) return;
  // A face with no mapped code stands for itself, so the range test below applies to either kind
  // of number.
  const int code = faces->code_of(face).value_or(face);
  // Only a two-digit code has a token that names it.
  if (code < 0 || code > 99) return;
  gfx::Surface box = faces->render(faces->token(code));
  if (!box) return;
  // The body's top is measured once per unit and sprite file, so the box keeps its height while
  // the animation frames change. A new sprite file makes a new key and a fresh measurement.
  const auto key =
      std::make_pair(static_cast<std::int64_t>(unit.id), unit.sprite ? unit.sprite->file : unit.m.file);
  auto it = _face_tops.find(key);
  if (it == _face_tops.end()) {
    const int top = unit.sprite ? unit.sprite->stance_body().y : -PLACEHOLDER_H;
    it = _face_tops.emplace(key, top).first;
  }
  const int top = trunc_int(unit.pos[1]) + it->second;
  // Centres the box on the unit and stands it above the body. Ground 300, top -80 and a box 40
  // high give y = 300 - 80 - 6 - 40 = 174.
  blit(box.get(), surface, trunc_int(unit.pos[0]) - c - core::floor_div(box->w, 2), top - FACE_LIFT - box->h);
}

void BattleScene::_status_countdown(const net::session::FightEvent& e) {
  Unit* unit = _unit_by_id(e.tgt);
  const int rounds = e.status_rounds;
  if (!unit || unit->gone || rounds <= 0) return;
  const std::uint64_t now = ticks_ms_ ? ticks_ms_() : SDL_GetTicks64();
  // A unit without an entry starts at -1, which fails the recent test and so begins at row 0.
  auto [last, n] =
      _countdown_stack.contains(unit->id) ? _countdown_stack[unit->id] : std::pair<std::uint64_t, int>{0, -1};
  // The gap is measured from the previous number, not from the first of the stack. Calls at 1000,
  // 1300 and 1600 ms take rows 0, 1 and 2, and one at 2000 starts again at 0. Testing now >= last
  // keeps the unsigned subtraction from wrapping if the clock steps back.
  const bool recent = n >= 0 && now >= last && now - last < 400;
  n = recent ? n + 1 : 0;
  _countdown_stack[unit->id] = {now, n};
  const int head = _number_head(*unit);
  // This is a field position without the camera, which is subtracted when numbers_ is drawn.
  const double x = trunc_int(unit->pos[0]) + COUNTDOWN_DX;
  const double y = head + static_cast<double>(n) * COUNTDOWN_STACK;
  numbers_.push_back(std::make_unique<FloatingNumber>(art_.turn_digits, x, y, std::to_string(rounds), unit));
}

// ---- The battlefield --------------------------------------------------------------------------

void BattleScene::_draw_scene(SDL_Surface* surface) {
  // The camera is read once and passed to both passes, so the figures cannot shift against the
  // ground within a frame.
  const int c = _camera_x();
  _draw_ground(surface, c);
  _draw_over_ground(surface, c);
}

// 1. The camera: the pan plus the shake, held inside the background's slack.
int BattleScene::_camera_x() {
  const int room = trunc_int(bg_rest_);
  const int c = trunc_int(cam_) + (shake_offset_ ? shake_offset_() : _shake_offset());
  // With room 40 the result stays within -40 to 40, which keeps bg_x between -80 and 0. The inner
  // max keeps the bounds in order for a negative room, as clamp requires; the camera is then fixed
  // at -room.
  return std::clamp(c, -room, std::max(-room, room));
}

BattleScene::GroundKey BattleScene::_ground_key_of(int c, gfx::Size out) const {
  GroundKey key{.background = background_.get(), .c = c, .out = out};
  if (cast_dim_ > 0.0) {
    const double dim = skill_fx::scene_value(cast_fx_, "bg_dim");
    // The cast's dimming is faded in by cast_dim_: a bg_dim of 0.6 at half strength gives 1 - 0.4
    // * 0.5 = 0.8, or level 204. At full strength the level is bg_dim itself.
    key.level = std::clamp(round_even_int(255.0 * (1.0 - (1.0 - dim) * cast_dim_)), 0, 255);
    const double amount = skill_fx::scene_value(cast_fx_, "bg_tint_a");
    auto tint = cast_fx_.is_object() ? cast_fx_.find("bg_tint") : cast_fx_.end();
    // The tint needs an array of at least three entries and a positive amount. Entries past the
    // third are ignored, and one that is not a number counts as 0.
    if (tint != cast_fx_.end() && tint->is_array() && tint->size() >= 3 && amount > 0.0) {
      std::vector<double> channels;
      for (std::size_t i = 0; i < 3; ++i)
        channels.push_back((*tint)[i].is_number() ? (*tint)[i].get<double>() : 0.0);
      const Rgb add = selection::scaled_tint(channels, amount, cast_dim_);
      key.add = {static_cast<std::uint8_t>(add.r), static_cast<std::uint8_t>(add.g),
                 static_cast<std::uint8_t>(add.b)};
    }
  }
  return key;
}

void BattleScene::_draw_ground(SDL_Surface* surface, int c) {
  // 2. The background, on black where it leaves the field bare.
  const int bg_x = -c - trunc_int(bg_rest_);
  // Centres the background vertically: 520 rows on a 480-row field start at -20, hiding 20 rows
  // above and 20 below.
  const int bg_y = background_ ? floor_int(-(background_->h - fh_) / 2.0) : 0;
  const bool covered = background_ && bg_x <= 0 && bg_y <= 0 && bg_x + background_->w >= surface->w &&
                       bg_y + background_->h >= surface->h;
  // The surface still holds whatever was drawn before, so bare parts must be blackened before the
  // background goes on.
  if (!covered) SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 255));
  // 3. The ground dims (and takes the cast's tint) while a cast plays.
  const GroundKey key = _ground_key_of(c, {});
  const auto level = static_cast<std::uint8_t>(key.level);
  const auto dim = [&](SDL_Surface* rows) {
    // The multiply comes before the add, so the tint goes on at full strength instead of being
    // darkened with the ground.
    gfx::multiply(rows, {level, level, level, 255});
    gfx::add_rgb(rows, key.add[0], key.add[1], key.add[2]);
  };
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (background_) SDL_GetSurfaceBlendMode(background_.get(), &mode);
  // The single-pass route serves a background that leaves gaps or has a blend mode, and also the
  // common case of no dimming and no tint, where splitting into bands gains nothing.
  if (!covered || mode != SDL_BLENDMODE_NONE ||
      (key.level == 255 && key.add == std::array<std::uint8_t, 3>{})) {
    if (background_) gfx::blit_copy(background_.get(), surface, bg_x, bg_y);
    dim(surface);
    return;
  }
  // A covered field is copied and dimmed a band of rows at a time, each band dimmed while
  // it is still in the cache, the bands side by side on the pool's threads.
  gfx::note_drawn(surface, {0, 0, surface->w, surface->h});
  // Rounds up so that leftover rows get a band: 481 rows make 31 bands, the last one row high.
  // Bands never share a row, which lets threads write to the surface side by side.
  const int bands = (surface->h + GROUND_BAND - 1) / GROUND_BAND;
  gfx::for_bands(0, bands, GROUND_BANDS_A_THREAD, [&](int first, int last) {
    for (int band = first; band < last; ++band) {
      const int y = band * GROUND_BAND;
      const int h = std::min(GROUND_BAND, surface->h - y);
      // The field's corner lies at (-bg_x, -bg_y) in the background. The covered test above keeps
      // this source rectangle inside it.
      gfx::blit_rect(background_.get(), {-bg_x, y - bg_y, surface->w, h}, surface, 0, y);
      // This surface only borrows the field's pixels, so dimming it changes the field directly and
      // freeing it leaves them in place. The format is fixed, so the field must be 32-bit
      // ARGB8888.
      gfx::Surface rows(
          SDL_CreateRGBSurfaceWithFormatFrom(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                                             surface->w, h, 32, surface->pitch, SDL_PIXELFORMAT_ARGB8888));
      if (!rows) throw core::Error(std::string("the field's rows cannot be framed: ") + SDL_GetError());
      dim(rows.get());
    }
  });
}

void BattleScene::_draw_over_ground(SDL_Surface* surface, int c) {
  // 4. The character's marker.
  const TargetQueries& q = _queries();
  Marks marks;
  if (q.aimed_armed(*this) && !orders_.aiming()) {
    const bool want_ally = q.armed_wants_ally(*this);
    Unit* aimed = _unit_by_id(orders_.armed_target());
    // A missing unit counts as gone on both routes, since contains rejects null. An ally must be
    // pickable; an enemy only has to be alive.
    const bool gone = want_ally ? !contains(pickable_allies(), aimed) : (!aimed || aimed->dead);
    // A plain attack may be armed on a living ally other than the player. Without this exception
    // the side check below would move the marker to an enemy.
    const bool nudge = orders_.armed_cmd() &&
                       static_cast<std::uint32_t>(*orders_.armed_cmd()) == CMD_ATTACK && !gone && aimed &&
                       aimed->is_ally() && aimed != player_;
    if (!nudge && (gone || (aimed && aimed->is_ally() != want_ally))) {
      // A lost or wrong-side target is replaced by the first living unit of the wanted side, or by
      // none if that side is empty. Only the marker moves; the armed order is left unchanged.
      const auto side = want_ally ? living_allies() : living_enemies();
      aimed = side.empty() ? nullptr : side.front();
    }
    marks.locked = aimed;
  }
  if (orders_.aiming() && orders_.aiming_ally()) {
    marks.hover = q.ally_at(*this, orders_.mouse());
  } else {
    marks.hover_unit = q.enemy_at(*this, orders_.mouse());
    marks.hover_row = marks.hover_unit ? q.click_row(*this, marks.hover_unit) : std::nullopt;
    if (marks.hover_row == "player") marks.hover = marks.hover_unit;
    if (orders_.aiming() && static_cast<std::uint32_t>(orders_.aiming_cmd()) == CMD_ATTACK) {
      // A plain attack can also point at an ally. This runs after the enemy look-up, so an ally
      // under the pointer wins.
      Unit* ally = q.ally_at(*this, orders_.mouse());
      if (ally && ally != player_) marks.hover = ally;
    }
  }
  Unit* player_target = marks.locked ? marks.locked : marks.hover;
  if (player_target && !player_target->gone) _draw_crescents(surface, *player_target, c);

  // 5. The pet's marker.
  std::vector<Unit*> pet_marks = pet_targets_;
  // Targets already in pet_targets_ are ringed as they are. The choice below runs only without
  // them and with a living pet.
  if (pet_marks.empty() && pet_ && !pet_->dead) {
    Unit* aimed = nullptr;
    Unit* ally_under = (orders_.pet_aiming()) ? q.ally_at(*this, orders_.mouse()) : nullptr;
    // The ally under the mouse: for an ally skill, or for a plain attack on another unit.
    if (orders_.pet_aiming() &&
        (orders_.pet_aiming_ally() || (orders_.pet_aiming_skill() == 0 && !orders_.pet_aiming_item() &&
                                       !orders_.pet_aiming_defend() && ally_under && ally_under != pet_))) {
      // While an ally skill is being aimed this may be null. No ring is drawn then, and the later
      // branches are not tried.
      aimed = ally_under;
    } else if (marks.hover_row == "pet") {
      aimed = marks.hover_unit;
    } else if (q.pet_aimed_armed(*this) && q.pet_armed_wants_ally(*this)) {
      aimed = _unit_by_id(orders_.pet_armed_target());
      if (!aimed || !contains(pickable_allies(), aimed)) {
        const auto side = living_allies();
        aimed = side.empty() ? nullptr : side.front();
      }
    } else if (q.pet_aimed_armed(*this)) {
      aimed = _unit_by_id(orders_.pet_armed_target());
      const bool nudge = orders_.pet_armed_cmd() &&
                         static_cast<std::uint32_t>(*orders_.pet_armed_cmd()) == CMD_ATTACK && aimed &&
                         aimed->is_ally() && !aimed->dead && aimed != pet_;
      // Follows the player's rule: a living ally other than the pet keeps the mark under a plain
      // attack, and any other unfit target gives way to the first living enemy.
      if (!nudge && (!aimed || aimed->is_ally() || aimed->dead)) {
        const auto side = living_enemies();
        aimed = side.empty() ? nullptr : side.front();
      }
    }
    if (aimed) pet_marks = {aimed};
  }
  for (Unit* u : pet_marks) {
    if (u && !u->gone) _draw_ring(surface, *u, c);
  }
  // The ring under each ally on the field wearing a buff that shows no art of its own.
  for (Unit* u : allies()) {
    if (u && !u->gone && wears_ring(u->buffs)) _draw_ring(surface, *u, c);
  }

  // 6. The skill casts, under every fighter.
  for (auto& cast : casts_) {
    if (cast) cast->draw(surface, {c, 0});
  }

  // 7-8. The fighters in ground order: each side's front column on top.
  std::vector<Unit*> fighters = enemies_;
  const auto ours = allies();
  fighters.insert(fighters.end(), ours.begin(), ours.end());
  for (Unit* u : fighters) {
    // These effects are drawn for every fighter before any body, so they never cover a neighbour.
    // The matching call with false comes after each unit's own body.
    if (!u->gone && !u->dead && !u->crossed) u->draw_fx(surface, c, true);
  }
  std::stable_sort(fighters.begin(), fighters.end(), [](const Unit* a, const Unit* b) {
    // Negating x for allies mirrors the tie-break on a shared row: enemies further right are drawn
    // later, as are allies further left. Allies at 600 and 660 give -600 and -660, so the one at
    // 600 ends on top.
    const double ax = a->is_ally() ? -a->pos[0] : a->pos[0];
    const double bx = b->is_ally() ? -b->pos[0] : b->pos[0];
    if (a->pos[1] != b->pos[1]) return a->pos[1] < b->pos[1];
    return ax < bx;
  });
  for (Unit* u : fighters) {
    if (u->gone) continue;
    const int x = trunc_int(u->pos[0]) - c;
    const int y = trunc_int(u->pos[1]);
    std::optional<Rgb> tint;
    if ((u == marks.locked || u == marks.hover) && !u->is_ally()) tint = LOCK_TINT;
    if (u->crossed) {
      if (art_.cross_sprite)
        blit(art_.cross_sprite.get(), surface, x - art_.cross_sprite->w / 2,
             y - CROSS_LIFT - art_.cross_sprite->h / 2);
    } else if (u->sprite) {
      // A dead unit is drawn with neither its flash nor its greying, though a dead enemy can still
      // carry the lock tint.
      u->sprite->draw(surface, x, y, tint, 255, u->dead ? std::nullopt : u->flash_colour(),
                      u->grey() && !u->dead);
    } else {
      u->draw(surface, x, y);
    }
    if (!u->dead) u->draw_fx(surface, c, false);
    // Allies keep their tag even when dead. An enemy's goes with its death, unless the unit is
    // crossed.
    if (u->is_ally()) {
      _draw_player_tag(surface, *u, c);
    } else if (!u->dead || u->crossed) {
      gfx::Surface tag =
          _outline_text(art_.font_tag.get(), u->name, u->foe ? rank_ink(u->m.reborn) : MONSTER_TAG);
      blit(tag.get(), surface, x - core::floor_div(tag->w, 2), y + ENEMY_TAG_DROP);
    }
    if (away_units_.contains(u->id) && !u->crossed && faces) {
      if (gfx::Surface icon = faces->icon(AWAY_FACE, AWAY_FACE_SIZE)) {
        blit(icon.get(), surface, x - icon->w / 2, _head_y(*u) - AWAY_LIFT - icon->h);
      }
    }
    auto entry = unit_faces_.find(u->id);  // design name: face_entry
    if (entry != unit_faces_.end() && !u->dead && !u->crossed) {
      // Drawing changes state here: a hold of zero is set to FACE_HOLD once no wipe is running,
      // and any other value is left alone.
      if (!entry->second.second && !wipe_) entry->second.second = FACE_HOLD;
      _draw_face_box(surface, *u, c, entry->second.first);
    } else if (u->is_player() && !u->crossed) {
      _draw_bubble(surface, u->id, *u, c);
    }
  }

  // 9. The spectators, their boxes over every body.
  std::vector<std::pair<std::int64_t, Unit*>> seen;
  for (auto& [who, u] : watchers_) {
    // The cap counts units collected, so null entries do not use up a place. The pointers in seen
    // are borrowed from watchers_.
    if (seen.size() >= MAX_DRAWN_WATCHERS) break;
    if (u) seen.emplace_back(who, u.get());
  }
  std::vector<std::pair<std::int64_t, Unit*>> by_depth = seen;
  std::stable_sort(by_depth.begin(), by_depth.end(),
                   [](const auto& a, const auto& b) { return a.second->pos[1] < b.second->pos[1]; });
  for (auto& [who, u] : by_depth) {
    const int x = trunc_int(u->pos[0]) - c;
    const int y = trunc_int(u->pos[1]);
    u->draw(surface, x, y);
    gfx::Surface tag = _outline_text(art_.font_tag.get(), u->name, rank_ink(u->m.reborn));
    blit(tag.get(), surface, x - core::floor_div(tag->w, 2), y + WATCHER_TAG_DROP);
  }
  // A second pass, in the watchers' own order, keeps a later body from covering an earlier box.
  for (auto& [who, u] : seen) _draw_bubble(surface, who, *u, c);

  // 10. The playback's effect sprites.
  for (auto* list : {&shatters_, &item_fx_, &impacts_, &numbers_, &pops_}) {
    // The order of the lists is the paint order, with shatters_ lowest and pops_ on top.
    for (auto& fx : *list) {
      if (fx) fx->draw(surface, c);
    }
  }
}

}  // namespace ks2::client::world::battle
