/*
 * Turns presence records into walking, drawn figures of the other players, each with an optional
 * pet. PlayerLayer::sync builds, updates or drops a RemotePlayer per table row; apply only sets a
 * target position, and the movement ticks then walk the figure there, push its path onto the trail
 * and step the pet along it. entries spreads the labels and returns draw closures with their
 * ground y. Drawing leaves flag_rect and shop_rect behind, and flag_at and shop_at test the
 * pointer against those, so they answer for the last draw. LeaderFlag is one animation shared by
 * all leaders.
 */
#include "client/world/players.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/world/npc_layer.h"
#include "client/world/shadow.h"
#include "client/world/shopbar.h"
#include "client/world/warteam.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/rank_colors.h"
#include "rules/titles.h"

namespace ks2::client::world::players {

namespace {

// The margin kept around a figure's drawn box before its draw is skipped as out of reach.
constexpr int CULL_PAD = 4;

// The layer's clock when its constructor is given none. Only differences between two readings mean
// anything; being steady, it cannot jump and stretch or cut a decoding budget.
double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A map coordinate cut toward zero, less the camera's, held to what a screen can use.
int screen(double map, std::int64_t cam) {
  // The map value loses its fraction before the camera is taken off, so a figure and its camera
  // offset never round apart: 100.7 with the camera at 30 gives 70.
  const double v = std::trunc(map) - static_cast<double>(cam);
  // The clamp keeps a far-off coordinate inside int for the cast, with room left for the anchor
  // and label offsets added afterwards.
  return static_cast<int>(std::clamp(v, -1e8, 1e8));
}

}  // namespace

const char* crowd_text(int level) {
  if (level >= CROWD_ALONE) return "Crowd view: other players and pets hidden.";
  if (level >= CROWD_SPRITES) return "Crowd view: other players' sprites hidden.";
  return "Crowd view off: all players shown.";
}

// ---- LeaderFlag ----------------------------------------------------------------------------

LeaderFlag::LeaderFlag(assets::loader::AssetStore& assets, const std::vector<int>& numbers, double fps)
    : fps_(fps) {
  // The order of `numbers` is the order of play, since current() indexes frames directly.
  for (int n : numbers) {
    frames.push_back(assets::loader::HeldFrame::anchored(assets, std::string(FLAG_SHEET), n,
                                                         assets::vexa::UI_HUE_ROTATION));
  }
}

// Elapsed time times the rate, cut to a whole step and wrapped: at 5 frames a second, 1.3 s gives
// step 6, which in a loop of four is index 2. The empty check also keeps the remainder from
// dividing by zero.
std::optional<LeaderFlag::Frame> LeaderFlag::current() const {
  if (frames.empty()) return std::nullopt;
  const auto k = static_cast<std::int64_t>(_t * fps_);
  return frames[static_cast<std::size_t>(k % static_cast<std::int64_t>(frames.size()))].get();
}

// Time left until current() moves on, at most `within`. At 4 frames a second and 0.6 s the step is
// 2, the next starts at 0.75 s, so 0.15 is returned. A single frame or a rate that is not positive
// never changes and gives `within`; a result that is not finite gives 0.
double LeaderFlag::seconds_to_step(double within) const {
  if (frames.size() < 2 || !(fps_ > 0.0)) return within;
  const double next = (std::floor(_t * fps_) + 1.0) / fps_;
  return std::isfinite(next) ? std::clamp(next - _t, 0.0, within) : 0.0;
}

// This is the anchor's y, the rows between the frame's top and its anchor point, not the surface's
// height. draw_over and plate_foot stack the things above the pennant by it.
int LeaderFlag::height() const {
  const std::optional<Frame> f = current();
  return f ? f->second.second : 0;
}

// The frame's anchor point lands on (x, top - FLAG_LIFT), so the pennant stands just above a
// figure whose upper edge is `top`.
std::optional<SDL_Rect> LeaderFlag::rect(int x, int top) const {
  const std::optional<Frame> f = current();
  if (!f) return std::nullopt;
  return SDL_Rect{x - f->second.first, top - FLAG_LIFT - f->second.second, f->first->w, f->first->h};
}

void LeaderFlag::draw(SDL_Surface* surface, int x, int top) const {
  if (auto r = rect(x, top)) gfx::blit_blend(current()->first, surface, r->x, r->y);
}

// ---- RemotePlayer --------------------------------------------------------------------------

gfx::Surface tinted(SDL_Surface* frame, gfx::Rgba colour) {
  // The multiplication works in place and the sprite shows the same frame again later, so the tint
  // goes on a copy.
  gfx::Surface copy = gfx::copy_surface(frame);
  gfx::multiply_rgb(copy.get(), colour.r, colour.g, colour.b);
  return copy;
}

namespace {

// The figure of `file`, or the fallback figure with the reason the sheet did not build.
std::unique_ptr<charsprite::CharacterSprite> figure_of(assets::loader::AssetStore& store, std::int64_t file,
                                                       std::optional<std::string>& fallback) {
  // The constructor and sync share this path: a failure of the fallback figure as well leaves as
  // an exception and the player is not created.
  try {
    return std::make_unique<charsprite::CharacterSprite>(store, file);
  } catch (const std::exception& e) {
    // The sheet that failed is already the fallback, so a second attempt would be the same one.
    if (file == FALLBACK_FIGURE) throw;
    auto sprite = std::make_unique<charsprite::CharacterSprite>(store, FALLBACK_FIGURE);
    fallback = e.what();
    return sprite;
  }
}

}  // namespace

// Members are initialised in their declared order, not in this list's. rec has to precede
// everything that reads it, fallback has to precede sprite because figure_of writes to it, and
// label has to precede font_, which takes the font by move.
RemotePlayer::RemotePlayer(assets::loader::AssetStore& store, PresenceRef r, const LeaderFlag* f,
                           const CombatMark* m, DecodeGate* gate, std::shared_ptr<ui::Font> font,
                           petfollow::FollowPet::Clock clock)
    : assets(store),
      flag(f),
      mark(m),
      rec(std::move(r)),
      id(rec->id),
      decodes(gate),
      sprite(figure_of(store, rec->file, fallback)),
      file(rec->file),
      label(rec->name, rank_text(), namelabel::TEXT_COLOR, std::nullopt,
            rules::titles::title_line(rec->title, rec->guild, rec->spouse),
            rules::titles::title_color(rec->title), font),
      x(static_cast<double>(rec->x)),
      y(static_cast<double>(rec->y)),
      tx(x),
      ty(y),
      font_(std::move(font)),
      clock_(std::move(clock)) {
  // The pet comes last, as it needs the position and the sprite's facing. A player seen for the
  // first time gets its pet already at its station, not walking out.
  set_gate();
  sync_pet(*rec, false);
}

// The gate belongs to the sprite, so this must run again whenever the sprite is replaced. The
// lambda holds a plain pointer: the gate has to outlive the sprite.
void RemotePlayer::set_gate() {
  if (decodes) {
    DecodeGate* g = decodes;
    sprite->gate = [g] { return (*g)(); };
  }
}

// A GM's label shows the fixed GM rank whatever its level or reborn count.
std::string RemotePlayer::rank_text() const {
  if (rec->is_gm) return GM_RANK;
  return std::string(rules::rank_colors::rank_for(rec->level, rec->reborn));
}

// Name colour first, rank colour second: the name follows the reborn count and the rank line the
// skill total, except for a GM, who has a fixed pair.
std::pair<namelabel::Rgb, namelabel::Rgb> RemotePlayer::_label_colors() const {
  if (rec->is_gm) return {GM_NAME_COLOR, GM_RANK_COLOR};
  return {namelabel::reborn_color(rec->reborn), rules::rank_colors::skill_color(rec->skill_total)};
}

// Needs a pet. A freshly seeded trail is 1.5 times FOLLOW_GAP long, 135 pixels for a gap of 90, so
// the station is found on it; a shorter trail puts the pet on its owner's own spot.
void RemotePlayer::place_pet_at_station() {
  const auto station = trail.point_back(petfollow::FOLLOW_GAP);
  pet->place(station ? station->x : x, station ? station->y : y);
}

// Builds, replaces or removes the pet when the sheet, name or reborn count in the record changes.
// The shiny flag is outside the key, so turning it on or off keeps the pet, its place and its
// decoded frames.
void RemotePlayer::sync_pet(const Presence& r, bool walk_out) {
  auto key = std::tuple{r.pet_file, r.pet_name, r.pet_reborn};
  if (pet) pet->shiny = r.pet_shiny;
  if (_pet_key == key) return;
  // Stored before the build, so a sheet that fails is not read again with every later record.
  _pet_key = key;
  pet.reset();
  trail.clear();
  if (r.pet_file == 0) return;
  try {
    // The pet row made from the presence record's pet fields (design name: _PetLike).
    pet = std::make_shared<petfollow::FollowPet>(assets, petfollow::PetRecord{0, r.pet_file, r.pet_name},
                                                 r.name, r.pet_reborn, font_, clock_);
  } catch (const std::exception&) {
    return;  // no pet until its sheet, name or reborn count changes
  }
  pet->shiny = r.pet_shiny;
  // The old path was cleared above; the new one runs straight back from the owner, against its
  // facing, giving the pet somewhere to stand before the owner has taken a step.
  trail.seed(x, y, sprite->facing);
  if (walk_out) {
    pet->walk_out(x, y, sprite->facing);
  } else {
    place_pet_at_station();
  }
}

// Takes the next record: figure, label, target, then pet. Apart from a jump beyond SNAP_PX the
// figure does not move here; step_tick walks it to (tx, ty).
void RemotePlayer::apply(PresenceRef next) {
  rec = std::move(next);
  // `file` holds the number asked for even while the fallback figure is shown, so a fallback is
  // not retried until the record names another sheet.
  if (rec->file != file) {
    try {
      // Built aside first: if this throws, sprite, file and fallback are all untouched. Facing and
      // motion are carried over so that a change of figure in mid-walk does not turn or halt it.
      auto fresh = std::make_unique<charsprite::CharacterSprite>(assets, rec->file);
      fresh->facing = sprite->facing;
      fresh->moving = sprite->moving;
      sprite = std::move(fresh);
      file = rec->file;
      fallback.reset();
      set_gate();
    } catch (const std::exception&) {
      // The old figure walks on; the next record tries again.
    }
  }
  label.set_text(rec->name, rank_text());
  label.set_title(rules::titles::title_line(rec->title, rec->guild, rec->spouse),
                  rules::titles::title_color(rec->title));
  const double nx = static_cast<double>(rec->x), ny = static_cast<double>(rec->y);
  const double jump = std::hypot(nx - x, ny - y);
  // A player that has stood for IDLE_BEFORE_HOLD seconds waits START_HOLD seconds before its first
  // step, during which further records can move the target on. Party mates set off at once. The
  // exact comparison with 0.0 works because update() clamps hold to exactly that.
  if (ARRIVE_EPS < jump && jump <= SNAP_PX && idle >= IDLE_BEFORE_HOLD && hold == 0.0 && !party_mate) {
    hold = START_HOLD;
  }
  // Too far to walk: the figure is put there at once. The trail is seeded anew because the old
  // path lies at the former place, and the pet would otherwise have to cross the whole gap.
  if (jump > SNAP_PX) {
    x = nx;
    y = ny;
    sprite->set_motion(false);
    if (pet) {
      trail.seed(x, y, sprite->facing);
      place_pet_at_station();
    }
  }
  tx = nx;
  ty = ny;
  // Has to follow the jump above, because a new pet's trail is seeded from x and y.
  sync_pet(*rec, true);
}

// Only real movement extends the trail, but the pet is stepped either way, so it can still reach
// its station after the owner has stopped.
void RemotePlayer::step_pet(double step, bool moved) {
  if (!pet) return;
  if (moved) trail.push(x, y);
  pet->step_tick(trail, step);
}

// Also true during a hold, when the figure stands but has a target to reach. Written as a
// negation, so a distance that is not a number counts as walking.
bool RemotePlayer::walking() const {
  return !(std::hypot(tx - x, ty - y) <= ARRIVE_EPS);
}

void RemotePlayer::step_tick(double step) {
  const double dx = tx - x, dy = ty - y;
  const double dist = std::hypot(dx, dy);
  // The target is kept and the pet goes on stepping; only the figure waits for update() to run the
  // hold down.
  if (hold > 0.0) {
    sprite->set_motion(false);
    step_pet(step, false);
    return;
  }
  // Settling on the exact target removes the last fraction, and a distance of zero ends here,
  // before the division by dist below.
  if (dist <= ARRIVE_EPS) {
    x = tx;
    y = ty;
    sprite->set_motion(false);
    step_pet(step, false);
    return;
  }
  // `step` is this call's own copy, and the changed value also goes to step_pet, so the pet keeps
  // pace with an owner that is catching up.
  if (dist > (party_mate ? PARTY_CATCH_UP_PX : CATCH_UP_PX)) step *= CATCH_UP;
  // Never past the target. With dx 30, dy 40 and a step of 5, dist is 50 and the figure moves by 3
  // and 4; with only 2 pixels left it moves 2.
  const double move = std::min(dist, step);
  x += dx / dist * move;
  y += dy / dist * move;
  sprite->set_motion(true, dx, dy);
  sprite->step_walk();
  step_pet(step, true);
}

// `idle` counts the seconds at rest that apply() compares with IDLE_BEFORE_HOLD; any distance left
// to walk or hold still running sets it back to zero.
void RemotePlayer::update(double dt) {
  sprite->update(dt);
  hold = std::max(0.0, hold - dt);
  const bool at_rest = std::hypot(tx - x, ty - y) <= ARRIVE_EPS && hold == 0.0;
  idle = at_rest ? idle + dt : 0.0;
}

// With no frame to show this gives a null surface and a zero anchor, so callers test the surface
// and may use the anchor regardless.
charsprite::CharacterSprite::Frame RemotePlayer::current_frame() {
  return sprite->_current().value_or(charsprite::CharacterSprite::Frame{nullptr, {0, 0}});
}

SDL_Rect RemotePlayer::screen_rect(std::int64_t cam_x, std::int64_t cam_y) {
  const auto [frame, anchor] = current_frame();
  return {screen(x, cam_x) - anchor.first, screen(y, cam_y) - anchor.second, frame ? frame->w : 0,
          frame ? frame->h : 0};
}

// The union of the figure, its shadow, its name and a leader's pennant, in screen pixels. The
// fight mark and the stall plate are not in it, so draw() and PlayerLayer::seconds_to_step treat
// those separately.
SDL_Rect RemotePlayer::drawn_box(std::int64_t cam_x, std::int64_t cam_y) {
  const auto [frame, anchor] = current_frame();
  const int sx = screen(x, cam_x), sy = screen(y, cam_y);
  SDL_Rect box{};
  if (frame) {
    box = {sx - anchor.first, sy - anchor.second, frame->w, frame->h};
    const SDL_Surface* s = shadow::ellipse(sprite->shadow_canvas());
    box = gfx::rect_union(box, {sx - s->w / 2, sy - 2 - s->h / 2, s->w, s->h});
  }
  if (const auto& c = label.composed(); c.surface) {
    box = gfx::rect_union(box, {sx + c.x, sy + label_dy + c.y, c.surface->w, c.surface->h});
  }
  if (is_leader() && flag) {
    if (const auto r = flag->rect(sx, sy - anchor.second)) box = gfx::rect_union(box, *r);
  }
  return box;
}

bool RemotePlayer::hit(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y, int pad) {
  const auto [frame, anchor] = current_frame();
  return npc::frame_hit(frame, screen(x, cam_x) - anchor.first, screen(y, cam_y) - anchor.second, px, py,
                        pad);
}

// Measured from the sprite's stand_top, not the current frame's anchor, and raised by the pennant
// for a leader. plates_on_map uses the same foot, so both agree on where the plate is.
int RemotePlayer::plate_foot(int sy) {
  int foot = sprite->stand_top(sy);
  if (is_leader() && flag) foot -= flag->height() + FLAG_LIFT;
  return foot;
}

// Stacks upward from the figure: each item drawn moves `top` up for the next, pennant before fight
// mark. shop_rect stays empty for a covered plate, so a plate that is not shown cannot be hit by
// shop_at.
void RemotePlayer::draw_over(SDL_Surface* surface, int sx, int sy, int top) {
  label.draw(surface, sx, sy + label_dy);
  if (is_leader() && flag) {
    flag_rect = flag->rect(sx, top);
    flag->draw(surface, sx, top);
    top -= flag->height() + FLAG_LIFT;
  }
  if (in_battle() && mark) mark->draw(surface, sx, top);
  shop_rect.reset();
  if (!rec->shop.empty() && !plate_covered(shopbar::plate_rect(sx, plate_foot(sy), rec->shop)))
    shop_rect = shopbar::draw(surface, sx, plate_foot(sy), rec->shop);
}

// plate_covers is handed over by entries() before the draw closures run. Rectangles that merely
// share an edge do not count as covering.
bool RemotePlayer::plate_covered(const SDL_Rect& plate) const {
  return std::any_of(plate_covers.begin(), plate_covers.end(),
                     [&plate](const SDL_Rect& c) { return SDL_HasIntersection(&plate, &c) == SDL_TRUE; });
}

void RemotePlayer::draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover,
                        int crowd) {
  // Cleared before any return, so a figure that draws no pennant or plate leaves no old place for
  // the pointer to hit.
  flag_rect.reset();
  shop_rect.reset();
  if (crowd >= CROWD_ALONE) return;
  const auto [frame, anchor] = current_frame();
  const int sx = screen(x, cam_x), sy = screen(y, cam_y);
  const int top = sy - anchor.second;
  auto ladder = [this] {
    const auto [name, rank] = _label_colors();
    label.set_colors(name, rank);
  };
  // Hidden sprites, or no frame to show, still leave the name, pennant, fight mark and plate; the
  // shadow goes with the figure.
  if (crowd >= CROWD_SPRITES || frame == nullptr) {
    ladder();
    draw_over(surface, sx, sy, top);
    return;
  }
  // A figure with no team outline or fight mark draws inside its drawn box and its
  // stall's plate: where those miss the surface's clip (a frame drawn again in parts)
  // nothing is drawn, and only what a draw leaves for the pointer's hits (the pennant's
  // and the plate's places, the name's colours) is kept as a draw keeps it.
  if (rec->war_team == 0 && !in_battle()) {
    SDL_Rect reach = drawn_box(cam_x, cam_y);
    reach = {reach.x - CULL_PAD, reach.y - CULL_PAD, reach.w + 2 * CULL_PAD, reach.h + 2 * CULL_PAD};
    // The plate stands outside drawn_box, so it is tested by its own reach: a figure below the
    // clip may still have its plate inside it.
    const std::optional<SDL_Rect> plate =
        rec->shop.empty() ? std::nullopt : std::optional(shopbar::plate_rect(sx, plate_foot(sy), rec->shop));
    const auto meets = [surface](const SDL_Rect& r) {
      return SDL_HasIntersection(&r, &surface->clip_rect) == SDL_TRUE;
    };
    if (!meets(reach) && !(plate && meets(shopbar::reach(*plate)))) {
      if (hovered) {
        label.set_color(HOVER_LABEL);
      } else {
        ladder();
      }
      if (is_leader() && flag) flag_rect = flag->rect(sx, top);
      if (plate && !plate_covered(*plate)) shop_rect = plate;
      return;
    }
  }
  shadow::draw(surface, sprite->shadow_canvas(), sx, sy);
  // Hover comes before the team outline: a hovered team member is shown tinted and without its
  // outline.
  if (hovered) {
    gfx::Surface red = tinted(frame, HOVER_TINT);
    const auto shaded = cover::shade(red.get(), cover, false);
    gfx::blit_blend(shaded.get(), surface, sx - anchor.first, sy - anchor.second);
    label.set_color(HOVER_LABEL);
  } else if (rec->war_team != 0) {
    const auto [img, pad] = warteam::marked(frame, rec->war_team);
    const auto shaded = cover::shade(img.get(), cover);
    // The marked image has a border of `pad` on its left and top, so it starts that much earlier.
    // With an anchor x of 20 and a pad of 2 it begins at sx - 22, and the figure itself stays at
    // sx - 20.
    gfx::blit_blend(shaded.get(), surface, sx - anchor.first - pad, sy - anchor.second - pad);
    ladder();
  } else {
    const auto shaded = cover::shade(frame, cover);
    gfx::blit_blend(shaded.get(), surface, sx - anchor.first, sy - anchor.second);
    ladder();
  }
  draw_over(surface, sx, sy, top);
}

// ---- PlayerLayer ---------------------------------------------------------------------------

PlayerLayer::PlayerLayer(assets::loader::AssetStore& store, std::shared_ptr<ui::Font> font, Clock clock)
    : assets(store),
      flag((shopbar::load(store), store)),
      mark(store),
      font_(std::move(font)),
      clock_(clock ? std::move(clock) : Clock(monotonic_seconds)) {}

// Version -1 makes the next sync run even for a table whose version was already seen, and emptying
// _unbuildable lets those players be tried again.
void PlayerLayer::clear() {
  players.clear();
  _unbuildable.clear();
  _fallbacks = 0;
  _version = -1;
}

// The pointer is borrowed from the layer; a later sync() or clear() may drop the figure behind it.
RemotePlayer* PlayerLayer::get(std::int64_t pid) const {
  for (const auto& [id, p] : players) {
    if (id == pid) return p.get();
  }
  return nullptr;
}

// Brings the figures in line with the table, and does nothing while its version is the one last
// taken.
void PlayerLayer::sync(const PresenceTable& table) {
  if (_version >= 0 && static_cast<std::uint64_t>(_version) == table.version) return;
  _version = static_cast<std::int64_t>(table.version);
  const std::int64_t mine = table.party_id;
  std::unordered_set<std::int64_t> present;
  present.reserve(table.players.size());
  for (const auto& row : table.players) present.insert(row.first);
  std::erase_if(players, [&](const auto& entry) { return !present.contains(entry.first); });
  // Made after the departed are erased, so it holds no pointer to a dropped figure. The figures
  // sit behind shared pointers, so the pointers stay good when `players` grows below.
  std::unordered_map<std::int64_t, RemotePlayer*> by_id;
  by_id.reserve(players.size());
  for (const auto& [id, p] : players) by_id.emplace(id, p.get());
  for (const auto& [pid, rec] : table.players) {
    if (!rec) continue;
    // Party id 0 means no party; without the first test all players without one would count as
    // mates of an owner who has none.
    const bool mate = mine != 0 && rec->party_id == mine;
    if (auto it = by_id.find(pid); it != by_id.end()) {
      RemotePlayer* have = it->second;
      have->party_mate = mate;
      // A player who becomes a mate during a start hold sets off at the next tick.
      if (mate) have->hold = 0.0;
      if (have->rec != rec) have->apply(rec);
      continue;
    }
    if (_unbuildable.contains(pid)) continue;
    try {
      auto sprite = std::make_shared<RemotePlayer>(assets, rec, &flag, &mark, &decodes, font_, clock_);
      sprite->party_mate = mate;
      if (sprite->fallback) {
        // Said in full for the first of a run, as a figure that does not build at all.
        const auto level = ++_fallbacks == 1 ? spdlog::level::warn : spdlog::level::debug;
        core::log::get("ks2.world")
            ->log(level,
                  "player {} ({}) has a figure this client cannot build ({}: {}); it is drawn with the "
                  "fallback figure {}",
                  pid, core::log::escaped(rec->name), rec->file, *sprite->fallback, FALLBACK_FIGURE);
      }
      // The raw pointer is taken before the next line moves the owner away. A second row with this
      // id in the same table then updates this figure and adds no twin.
      by_id.emplace(pid, sprite.get());
      players.emplace_back(pid, std::move(sprite));
    } catch (const std::exception& e) {
      // Said once for the player (and in full for the first of a run): it is not drawn
      // until it leaves the map.
      _unbuildable.insert(pid);
      static const core::log::PeerLog undrawn("ks2.world", "players not drawn");
      const auto level = _unbuildable.size() == 1 ? spdlog::level::warn : spdlog::level::debug;
      undrawn.log(level, "player {} ({}) is not drawn: its figure {} does not build ({})", pid, rec->name,
                  rec->file, e.what());
    }
  }
}

void PlayerLayer::step_tick(double step) {
  for (auto& [id, p] : players) p->step_tick(step);
  warm_pets();
}

// Shares one CROWD_WARM_BUDGET a tick among all pets with frames left to decode, starting with a
// different pet as the turns go on.
void PlayerLayer::warm_pets() {
  std::vector<petfollow::FollowPet*> pets;
  for (auto& [id, p] : players) {
    if (p->pet && !p->pet->whole) pets.push_back(p->pet.get());
  }
  if (pets.empty()) return;
  const double end = clock_() + CROWD_WARM_BUDGET;
  const std::size_t n = pets.size();
  const std::size_t start = _warm_turn % n;
  for (std::size_t i = 0; i < n; ++i) {
    const double left = end - clock_();
    if (left <= 0) {
      // The next tick begins with the first pet that got no time. With five pets and start 3, pets
      // 3 and 4 served leave 5, which the remainder turns into pet 0. The remainder is taken at
      // use because the number of pets changes between ticks.
      _warm_turn = start + i;
      return;
    }
    // A pet may use all the time that is left, and warm() decodes at least one frame, so the last
    // one served can run over the end.
    pets[(start + i) % n]->warm(left);
  }
  // Everyone had a turn, so only the first place moves on by one.
  _warm_turn = start + 1;
}

void PlayerLayer::update(double dt) {
  flag.update(dt);
  mark.update(dt);
  for (auto& [id, p] : players) p->update(dt);
}

// Ticks until something here changes by movement, at most `within`: one walker makes it 1,
// otherwise the earliest pet decides.
int PlayerLayer::ticks_to_step(int within) const {
  int ticks = within;
  for (const auto& [id, p] : players) {
    if (p->walking()) return 1;
    if (p->pet) ticks = std::min(ticks, p->pet->ticks_to_step(ticks));
  }
  return ticks;
}

// The shortest wait until an animation inside `field` changes. `field` is in screen pixels, as
// drawn_box is. A fight mark counts even when the box misses the field, since it is not part of
// the box.
double PlayerLayer::seconds_to_step(double within, const SDL_Rect& field, std::int64_t cam_x,
                                    std::int64_t cam_y) {
  double due = within;
  for (const auto& [id, p] : players) {
    if (p->in_battle()) due = std::min(due, mark.seconds_to_step(due));  // it stands over the box
    const SDL_Rect box = p->drawn_box(cam_x, cam_y);
    if (SDL_HasIntersection(&box, &field) != SDL_TRUE) continue;
    due = std::min(due, p->sprite->seconds_to_step(due));
    if (p->is_leader()) due = std::min(due, flag.seconds_to_step(due));
  }
  return due;
}

// A larger y is nearer the viewer. The stable sort leaves players at the same y in the order of
// `players`.
std::vector<RemotePlayer*> PlayerLayer::nearest_first() const {
  std::vector<RemotePlayer*> order;
  order.reserve(players.size());
  for (const auto& [id, p] : players) order.push_back(p.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const RemotePlayer* a, const RemotePlayer* b) { return a->y > b->y; });
  return order;
}

RemotePlayer* PlayerLayer::at(std::int64_t px, std::int64_t py, std::int64_t cam_x,
                              std::int64_t cam_y) const {
  if (crowd >= CROWD_SPRITES) return nullptr;
  // The frontmost hit, as nearest_first() orders them, without sorting everyone.
  RemotePlayer* front = nullptr;
  for (const auto& [id, p] : players) {
    // Passing over equal y keeps the earlier player, the same choice the stable sort makes, and
    // the cheap comparison spares the frame test for those behind.
    if (front && p->y <= front->y) continue;
    if (p->hit(px, py, cam_x, cam_y)) front = p.get();
  }
  return front;
}

namespace {
// Right and bottom edges are outside: x 10 with width 5 covers 10 to 14. The sums are made in 64
// bits so that they cannot overflow int.
bool inside(const SDL_Rect& r, std::int64_t px, std::int64_t py) {
  return r.x <= px && px < std::int64_t{r.x} + r.w && r.y <= py && py < std::int64_t{r.y} + r.h;
}
}  // namespace

RemotePlayer* PlayerLayer::flag_at(std::int64_t px, std::int64_t py) const {
  for (RemotePlayer* p : nearest_first()) {
    // Leadership is asked again because the rectangle dates from the last draw and the record may
    // have changed since; shop_at does the same with the shop text.
    if (!p->flag_rect || !p->is_leader()) continue;
    const SDL_Rect r = *p->flag_rect;
    if (inside({r.x - FLAG_PAD, r.y - FLAG_PAD, r.w + 2 * FLAG_PAD, r.h + 2 * FLAG_PAD}, px, py)) return p;
  }
  return nullptr;
}

RemotePlayer* PlayerLayer::shop_at(std::int64_t px, std::int64_t py) const {
  for (RemotePlayer* p : nearest_first()) {
    if (p->shop_rect && !p->rec->shop.empty() && inside(*p->shop_rect, px, py)) return p;
  }
  return nullptr;
}

// Null clears the hover everywhere, as no figure compares equal to it.
void PlayerLayer::set_hover(const RemotePlayer* player) {
  for (auto& [id, p] : players) p->hovered = p.get() == player;
}

void PlayerLayer::spread_labels(const std::vector<std::shared_ptr<RemotePlayer>>& shown) {
  // Every name these players bring, theirs and (while pets are drawn) their pets', taken
  // from the top of the map down and lowered below the names placed before it.
  struct Named {
    int x, y;  // the ground point, map pixels cut toward zero
    int* dy;
    npc::ScreenRect box;
  };
  std::vector<Named> order;
  order.reserve(shown.size() * 2);
  // Resets the drop and notes where the label would stand without one. The boxes are in map
  // pixels, with a camera of 0, so scrolling alone does not alter how labels clear each other. A
  // label without a surface still adds an empty box, keeping boxes and drops index for index.
  const auto add = [&order](double x, double y, namelabel::NameLabel& label, int& dy) {
    dy = 0;
    const int gx = screen(x, 0), gy = screen(y, 0);
    const auto& c = label.composed();
    const npc::ScreenRect box = c.surface ? npc::ScreenRect{std::int64_t{gx} + c.x, std::int64_t{gy} + c.y,
                                                            c.surface->w, c.surface->h}
                                          : npc::ScreenRect{};
    order.push_back({gx, gy, &dy, box});
  };
  for (const auto& p : shown) {
    add(p->x, p->y, p->label, p->label_dy);
    if (p->pet) {
      if (crowd < CROWD_SPRITES) {
        add(p->pet->x, p->pet->y, p->pet->label, p->pet->label_dy);
      } else {
        p->pet->label_dy = 0;
      }
    }
  }
  // Sorting by y and then x makes the placing order depend on positions, not on the order in which
  // the players arrived.
  std::stable_sort(order.begin(), order.end(),
                   [](const Named& a, const Named& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<npc::ScreenRect> boxes;
  boxes.reserve(order.size());
  for (const Named& n : order) boxes.push_back(n.box);
  const std::vector<int> drops = npc::label_drops(boxes, kept_clear);
  for (std::size_t i = 0; i < order.size(); ++i) *order[i].dy = drops[i];
}

// Tests the ground point alone, edges included, which is why the margins differ: a figure standing
// below the view's lower edge still reaches up into it. Without a view everyone counts as seen.
bool PlayerLayer::in_view(const RemotePlayer& p, std::int64_t cam_x, std::int64_t cam_y,
                          std::optional<std::pair<int, int>> view) {
  if (!view) return true;
  const double x0 = static_cast<double>(cam_x - CULL_X),
               x1 = static_cast<double>(cam_x + view->first + CULL_X);
  const double y0 = static_cast<double>(cam_y - CULL_BELOW);
  const double y1 = static_cast<double>(cam_y + view->second + CULL_ABOVE);
  return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
}

// Plate places in map pixels for the players in view, whether or not something covers them.
std::vector<npc::ScreenRect> PlayerLayer::plates_on_map(std::int64_t cam_x, std::int64_t cam_y,
                                                        std::pair<int, int> view) const {
  std::vector<npc::ScreenRect> out;
  if (crowd >= CROWD_ALONE) return out;  // no figure, no plate
  for (const auto& [id, p] : players) {
    if (p->rec->shop.empty() || !p->sprite || !in_view(*p, cam_x, cam_y, view)) continue;
    const SDL_Rect r = shopbar::plate_rect(screen(p->x, 0), p->plate_foot(screen(p->y, 0)), p->rec->shop);
    out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

// One answer per player, in the order of `players`. It also sets the label drops, as entries()
// does, but builds no draw entries and does not refill the decode gate.
std::vector<bool> PlayerLayer::spread_shown(std::int64_t cam_x, std::int64_t cam_y,
                                            std::pair<int, int> view) {
  std::vector<bool> out;
  std::vector<std::shared_ptr<RemotePlayer>> shown;
  for (auto& [id, p] : players) {
    out.push_back(in_view(*p, cam_x, cam_y, view));
    if (out.back()) shown.push_back(p);
  }
  spread_labels(shown);
  return out;
}

std::vector<PlayerLayer::Entry> PlayerLayer::entries(std::int64_t cam_x, std::int64_t cam_y,
                                                     cover::CoverLayer* cover,
                                                     std::optional<std::pair<int, int>> view) {
  std::vector<Entry> out;
  // Nobody is drawn at this level, so draw() will not run to clear the old hit places; the same
  // holds below for players out of view.
  if (crowd >= CROWD_ALONE) {
    for (auto& [id, p] : players) {
      p->flag_rect.reset();
      p->shop_rect.reset();
    }
    return out;
  }
  decodes.refill();
  std::vector<std::shared_ptr<RemotePlayer>> shown;
  for (auto& [id, p] : players) {
    if (!in_view(*p, cam_x, cam_y, view)) {
      p->flag_rect.reset();
      p->shop_rect.reset();
      continue;
    }
    shown.push_back(p);
  }
  // Has to come before the closures run, since drawing and drawn_box both read label_dy.
  spread_labels(shown);
  const int level = crowd;
  for (const auto& p : shown) {
    p->plate_covers = covered;
    // The closure shares ownership, so a figure dropped by sync() before the drawing is still
    // valid, and it keeps the crowd level of this call.
    out.emplace_back(p->y, [p, cam_x, cam_y, cover, level](SDL_Surface* s) {
      const double c = cover ? cover->level(p, p->x, p->y) : 0.0;
      p->draw(s, cam_x, cam_y, c, level);
    });
  }
  if (level < CROWD_SPRITES) {
    for (const auto& p : shown) {
      if (!p->pet) continue;
      std::shared_ptr<petfollow::FollowPet> pet = p->pet;
      // The pet is entered under its own y, so it can be ordered before or behind its owner, and
      // has its own cover level.
      out.emplace_back(pet->y, [pet, cam_x, cam_y, cover](SDL_Surface* s) {
        const double c = cover ? cover->level(pet, pet->x, pet->y) : 0.0;
        pet->draw(s, cam_x, cam_y, c);
      });
    }
  }
  return out;
}

}  // namespace ks2::client::world::players
