#include "client/world/npc_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/gfx/surface.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "client/world/warteam.h"
#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/guildwar/arena.h"

namespace ks2::client::world::npc {

namespace {

// A ground coordinate less another, saturating: the table may place an NPC anywhere in the
// 64-bit range, and such a point lands far off the field instead of wrapping round.
std::int64_t minus(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return a < 0 ? INT64_MIN : INT64_MAX;
  return out;
}

// The outline a statue's or a target's look may add around a frame, at most.
constexpr int FRAME_PAD = 4;

std::vector<Group> checked_stand(assets::loader::AssetStore& assets, const NPCDef& d) {
  const Sheet& mda = sheet(assets, d.rel());
  std::vector<Group> stand = idle_groups(mda);
  if (stand.empty()) throw core::DecodeError(d.rel() + " has no stand frames");
  return stand;
}

Group pick_group(assets::loader::AssetStore& assets, const NPCDef& d) {
  const std::vector<Group> stand = checked_stand(assets, d);
  const auto last = static_cast<std::int64_t>(stand.size()) - 1;
  Group g = stand[static_cast<std::size_t>(std::clamp<std::int64_t>(d.facing, 0, last))];
  const int facing = static_cast<int>(std::clamp<std::int64_t>(d.facing, -1, 4));
  if (auto pick = anim_bank(d.file, "world_idle", facing)) {
    const std::vector<Group> groups = label_groups(sheet(assets, d.rel()), true);
    if (*pick >= 0 && *pick < static_cast<std::int64_t>(groups.size()))
      g = groups[static_cast<std::size_t>(*pick)];
  }
  return g;
}

std::vector<double> npc_holds(assets::loader::AssetStore& assets, const NPCDef& d, const Group& g) {
  const std::vector<int> raw = _frame_holds(sheet(assets, d.rel()), g.start, g.count);
  if (has_battle_sheet(assets, d.file)) return world_idle_holds(raw, d.file);
  const double k = anim_speed(d.file, "world_idle") / TOWNSFOLK_TICKS;
  std::vector<double> out;
  out.reserve(raw.size());
  for (int h : raw) out.push_back(h / k);
  return out;
}

}  // namespace

bool frame_hit(SDL_Surface* frame, std::int64_t left, std::int64_t top, std::int64_t px, std::int64_t py,
               int pad) {
  if (frame == nullptr || frame->w <= 0 || frame->h <= 0) return false;
  const std::int64_t w = frame->w, h = frame->h;
  pad = std::max(pad, 0);
  // The pointer's place in the frame; a distance beyond the 64-bit range is no hit.
  std::int64_t ox = 0, oy = 0;
  if (__builtin_sub_overflow(px, left, &ox) || __builtin_sub_overflow(py, top, &oy)) return false;
  if (ox < -pad || ox >= w + pad || oy < -pad || oy >= h + pad) return false;
  const std::int64_t lx = std::clamp<std::int64_t>(ox, 0, w - 1);
  const std::int64_t ly = std::clamp<std::int64_t>(oy, 0, h - 1);
  for (int dy = -pad; dy <= pad; ++dy) {
    for (int dx = -pad; dx <= pad; ++dx) {
      const std::int64_t x = lx + dx, y = ly + dy;
      if (x < 0 || x >= w || y < 0 || y >= h) continue;
      if (gfx::pixel(frame, static_cast<int>(x), static_cast<int>(y)).a > 8) return true;
    }
  }
  return false;
}

bool _near(std::int64_t dx, std::int64_t dy) {
  return -CULL_MARGIN < dx && dx < CULL_MARGIN && -CULL_MARGIN < dy && dy < CULL_MARGIN;
}

namespace {

// Whether the screen point (px, py) is near the NPC's ground point: only then can it lie on
// the NPC's frame. A place that saturated off the field stands for no real point: nothing
// reaches it.
bool ground_near(const NPCDef& d, std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y) {
  std::int64_t sx = 0, sy = 0;
  if (__builtin_sub_overflow(d.x, cam_x, &sx) || __builtin_sub_overflow(d.y, cam_y, &sy)) return false;
  return _near(minus(sx, px), minus(sy, py));
}

}  // namespace

int _statue_team(std::int64_t npc_id) {
  // The two guild-war team statues, by the war's own table.
  return static_cast<int>(rules::guildwar::statue_team(npc_id).value_or(0));
}

// ---- WorldNPC ------------------------------------------------------------------------------

WorldNPC::WorldNPC(assets::loader::AssetStore& assets, NPCRef definition, std::shared_ptr<ui::Font> font)
    : d(std::move(definition)),
      group(pick_group(assets, *d)),
      holds(npc_holds(assets, *d, group)),
      label(d->name, {}, namelabel::NPC_COLOR, std::nullopt, {}, namelabel::TITLE_COLOR, std::move(font)),
      assets_(assets),
      frames_(assets, d->rel(), group.start, group.count) {
  double sum = 0.0;
  for (double h : holds) sum += h;
  _cycle = std::max(1.0, sum);
  _hold(frames_.at(0));  // a first frame that does not decode fails the build
}

void WorldNPC::_hold(const Frame& frame) {
  // The frame shown stays alive while it is shown, even once the store has let it go.
  if (frame.first != last_.first) held_ = gfx::keep_alive(frame.first);
  last_ = frame;
}

void WorldNPC::log_once(const std::exception& e) {
  if (logged_) return;
  logged_ = true;
  core::log::get("ks2.npc")->error("{}: a frame does not decode ({}); the NPC keeps its last good frame",
                                   d->rel(), e.what());
}

std::size_t WorldNPC::index_at(std::int64_t tick) const {
  return held_frame(holds, frames_.size(), std::fmod(static_cast<double>(tick), _cycle), frames_.size() - 1);
}

int WorldNPC::ticks_to_step(int within) const {
  const std::size_t now = index_at(_tick);
  const LazyFrames::Pair* shown = frames_.peek(now);
  for (int k = 1; k < within; ++k) {
    const std::size_t next = index_at(_tick + k);
    if (next != now && !_looks_alike(shown, frames_.peek(next))) return k;
  }
  return within;
}

bool WorldNPC::_looks_alike(const LazyFrames::Pair* a, const LazyFrames::Pair* b) const {
  // A stand may hold one picture over two frames: a step between frames already compared
  // pixel for pixel and found alike, in one place, shows nothing new. Frames not yet
  // fetched or compared count as a change.
  if (a == nullptr || b == nullptr) return false;
  if (*a == *b) return true;
  if (a->second != b->second) return false;
  const Change* c = _compared(a->first, b->first);
  if (c == nullptr) c = _compared(b->first, a->first);
  return c != nullptr && c->area && SDL_RectEmpty(&*c->area) == SDL_TRUE;
}

const WorldNPC::Change* WorldNPC::_compared(const void* from, const void* to) const {
  // Frames asked for again after the store let some go may sit where others were.
  if (changes_dropped_ != assets_.dropped()) return nullptr;
  for (const Change& c : changes_) {
    if (c.from == from && c.to == to) return &c;
  }
  return nullptr;
}

WorldNPC::Frame WorldNPC::_current() {
  // The look, the hover test and the draw each ask in one tick: the answer stands until the
  // tick moves or the store lets frames go.
  if (current_tick_ == _tick && current_dropped_ == assets_.dropped()) return last_;
  const std::size_t k = index_at(_tick);
  if (!failed_.contains(k)) {
    try {
      _hold(frames_.at(static_cast<std::int64_t>(k)));
    } catch (const std::exception& e) {
      failed_.insert(k);
      log_once(e);
    }
  }
  current_tick_ = _tick;
  current_dropped_ = assets_.dropped();
  return last_;
}

int WorldNPC::shadow_canvas() {
  // The sheet never changes under an NPC: its group's canvas is found once a group.
  if (canvas_ && canvas_->group == group) return canvas_->width;
  try {
    canvas_ = Canvas{group, shadow::bank_width(assets_, d->rel(), group.start, group.count)};
    return canvas_->width;
  } catch (const std::exception& e) {
    log_once(e);
    return 0;
  }
}

void WorldNPC::recolour() {
  label.set_color(targeted ? NPC_TARGET_COLOR : hovered ? namelabel::NPC_HOVER_COLOR : namelabel::NPC_COLOR);
}

void WorldNPC::set_hovered(bool on) {
  if (on == hovered) return;
  hovered = on;
  recolour();
}

void WorldNPC::set_targeted(bool on) {
  if (on == targeted) return;
  targeted = on;
  recolour();
}

ScreenRect WorldNPC::screen_rect(std::int64_t cam_x, std::int64_t cam_y) {
  const auto [frame, anchor] = _current();
  return {minus(minus(d->x, cam_x), anchor.first), minus(minus(d->y, cam_y), anchor.second), frame->w,
          frame->h};
}

bool WorldNPC::hit(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y) {
  if (!ground_near(*d, px, py, cam_x, cam_y)) return false;
  const ScreenRect r = screen_rect(cam_x, cam_y);
  return frame_hit(_current().first, r.x, r.y, px, py, HIT_PAD);
}

SDL_Surface* WorldNPC::_reddened(SDL_Surface* frame) {
  if (auto it = red_.find(frame); it != red_.end()) return it->second.red.get();
  gfx::Surface copy = gfx::copy_surface(frame);
  gfx::multiply_rgb(copy.get(), 255, 70, 70);
  gfx::add_rgb(copy.get(), 110, 0, 0);
  if (red_.size() > RED_MAX) red_.clear();
  return (red_[frame] = Red{gfx::keep_alive(frame), gfx::to_shared(std::move(copy))}).red.get();
}

bool WorldNPC::stands_near_field(int w, int h, std::int64_t cam_x, std::int64_t cam_y) const {
  const std::int64_t x = minus(d->x, cam_x), y = minus(d->y, cam_y);
  return -CULL_MARGIN < x && x < w + CULL_MARGIN && -CULL_MARGIN < y && y < h + CULL_MARGIN;
}

std::optional<WorldNPC::Placed> WorldNPC::placed(const SDL_Surface* surface, std::int64_t cam_x,
                                                 std::int64_t cam_y) {
  if (!stands_near_field(surface->w, surface->h, cam_x, cam_y)) return std::nullopt;
  const std::int64_t x = minus(d->x, cam_x), y = minus(d->y, cam_y);
  Placed p;
  p.x = static_cast<int>(x);  // within the margin of the surface
  p.y = static_cast<int>(y);
  p.frame = _current();
  p.canvas = shadow_canvas();
  const SDL_Surface* ground = shadow::ellipse(p.canvas);
  const auto& [frame, anchor] = p.frame;
  p.under = {p.x - ground->w / 2, p.y - 2 - ground->h / 2, ground->w, ground->h};
  p.body = {p.x - anchor.first - FRAME_PAD, p.y - anchor.second - FRAME_PAD, frame->w + 2 * FRAME_PAD,
            frame->h + 2 * FRAME_PAD};
  return p;
}

std::optional<SDL_Rect> WorldNPC::drawn_box(const SDL_Surface* surface, std::int64_t cam_x,
                                            std::int64_t cam_y) {
  const std::optional<Placed> p = placed(surface, cam_x, cam_y);
  if (!p) return std::nullopt;
  return gfx::rect_union(p->under, p->body);
}

std::optional<SDL_Rect> WorldNPC::change_between(const void* from, const void* to) {
  if (changes_dropped_ != assets_.dropped()) {
    changes_.clear();
    changes_dropped_ = assets_.dropped();
  }
  if (const Change* known = _compared(from, to)) return known->area;
  const auto shown = [this](const void* frame) -> SDL_Surface* {
    for (std::size_t k = 0; k < frames_.size(); ++k) {
      if (frames_.fetched(k) && frames_.at(static_cast<std::int64_t>(k)).first == frame)
        return frames_.at(static_cast<std::int64_t>(k)).first;
    }
    return nullptr;
  };
  std::optional<SDL_Rect> area;
  SDL_Surface* a = shown(from);
  SDL_Surface* b = shown(to);
  if (a && b && a->w == b->w && a->h == b->h && a->format->format == SDL_PIXELFORMAT_ARGB8888 &&
      b->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(a) && !SDL_MUSTLOCK(b)) {
    SDL_Rect all{};
    for (const SDL_Rect& r : gfx::differing_areas(a, b)) all = gfx::rect_union(all, r);
    area = all;
  }
  // A figure's group holds a few frames: the pairs its loop steps between are few too.
  if (changes_.size() >= CHANGES_KEPT) changes_.clear();
  changes_.push_back({from, to, area});
  return area;
}

void WorldNPC::draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover,
                    bool with_label) {
  const std::optional<Placed> p = placed(surface, cam_x, cam_y);
  if (!p) return;
  const int sx = p->x, sy = p->y;
  auto [frame, anchor] = p->frame;
  // Nothing of a figure outside the surface's clip (a frame drawn again in parts) is drawn:
  // its shadow, and its frame with the outline a statue's or a target's look may add.
  if (SDL_HasIntersection(&p->under, &surface->clip_rect) != SDL_TRUE &&
      SDL_HasIntersection(&p->body, &surface->clip_rect) != SDL_TRUE && !with_label) {
    return;
  }
  shadow::draw(surface, p->canvas, sx, sy);
  SDL_Surface* shown = frame;
  std::shared_ptr<SDL_Surface> statue;
  if (targeted) {
    shown = _reddened(frame);
  } else if (const int team = _statue_team(d->npc_id); team != 0) {
    statue = warteam::statue(frame, team);
    shown = statue.get();
  }
  const std::shared_ptr<SDL_Surface> shaded = cover::shade(shown, cover);
  gfx::blit_blend(shaded.get(), surface, sx - anchor.first, sy - anchor.second);
  if (with_label) label.draw(surface, sx, sy + label_dy);
}

void WorldNPC::draw_label(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y) {
  if (!stands_near_field(surface->w, surface->h, cam_x, cam_y)) return;
  const std::int64_t x = minus(d->x, cam_x), y = minus(d->y, cam_y);
  label.draw(surface, static_cast<int>(x), static_cast<int>(y) + label_dy);
}

std::optional<SDL_Rect> WorldNPC::label_drawn_box(const SDL_Surface* surface, std::int64_t cam_x,
                                                  std::int64_t cam_y) {
  if (!stands_near_field(surface->w, surface->h, cam_x, cam_y)) return std::nullopt;
  const ScreenRect b = label_box();
  if (b.w <= 0 || b.h <= 0) return std::nullopt;
  return SDL_Rect{static_cast<int>(minus(b.x, cam_x)), static_cast<int>(minus(b.y, cam_y)) + label_dy, b.w,
                  b.h};
}

ScreenRect WorldNPC::label_box() {
  const namelabel::NameLabel::Composed& c = label.composed();
  if (!c.surface) return {d->x, d->y, 0, 0};
  return {minus(d->x, -std::int64_t{c.x}), minus(d->y, -std::int64_t{c.y}), c.surface->w, c.surface->h};
}

std::vector<int> label_drops(const std::vector<ScreenRect>& boxes, std::span<const ScreenRect> kept_clear) {
  const auto meets = [](const ScreenRect& a, const ScreenRect& b) {
    // In 128 bits: a table may place an NPC at either end of the 64-bit range.
    using W = __int128;
    return W{a.x} < W{b.x} + b.w && W{b.x} < W{a.x} + a.w && W{a.y} < W{b.y} + b.h && W{b.y} < W{a.y} + a.h;
  };
  // Each move lowers the label past one placed box, so a label moves at most once per
  // label placed before it, and never further than this below its place.
  constexpr std::int64_t MOST_LOWERED = 600;
  std::vector<int> drops(boxes.size(), 0);
  std::vector<ScreenRect> placed(kept_clear.begin(), kept_clear.end());
  placed.reserve(kept_clear.size() + boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    ScreenRect box = boxes[i];
    if (box.w > 0 && box.h > 0) {
      for (std::size_t moves = 0; moves <= placed.size(); ++moves) {
        const auto it = std::ranges::find_if(placed, [&](const ScreenRect& p) { return meets(box, p); });
        if (it == placed.end()) break;
        const std::int64_t below = minus(it->y, -std::int64_t{it->h});
        const std::int64_t dy = minus(below, box.y);
        if (dy <= 0 || drops[i] + dy > MOST_LOWERED) break;  // a crowd that far down keeps its overlap
        drops[i] += static_cast<int>(dy);
        box.y = below;
      }
    }
    placed.push_back(box);
  }
  return drops;
}

void spread_labels(const std::vector<WorldNPC*>& npcs, std::span<const ScreenRect> kept_clear) {
  std::vector<std::pair<WorldNPC*, ScreenRect>> order;
  order.reserve(npcs.size());
  for (WorldNPC* n : npcs) {
    if (n == nullptr) continue;
    n->label_dy = 0;
    const ScreenRect box = n->label_box();
    if (box.w > 0 && box.h > 0) order.emplace_back(n, box);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first->d->y != b.first->d->y ? a.first->d->y < b.first->d->y : a.first->d->x < b.first->d->x;
  });
  std::vector<ScreenRect> boxes;
  boxes.reserve(order.size());
  for (const auto& entry : order) boxes.push_back(entry.second);
  const std::vector<int> drops = label_drops(boxes, kept_clear);
  for (std::size_t i = 0; i < order.size(); ++i) order[i].first->label_dy = drops[i];
}

void LabelSpread::spread(const std::vector<WorldNPC*>& npcs, std::span<const ScreenRect> kept_clear) {
  std::vector<Seen> now;
  now.reserve(npcs.size());
  for (WorldNPC* n : npcs) {
    if (n != nullptr) now.push_back({n, n->d->x, n->d->y, n->label_box()});
  }
  if (now == seen_ && std::ranges::equal(kept_clear, kept_clear_)) {
    for (std::size_t i = 0; i < now.size(); ++i) now[i].npc->label_dy = dy_[i];
    return;
  }
  spread_labels(npcs, kept_clear);
  kept_clear_.assign(kept_clear.begin(), kept_clear.end());
  dy_.clear();
  for (const Seen& s : now) dy_.push_back(s.npc->label_dy);
  seen_ = std::move(now);
}

// ---- NPCLayer ------------------------------------------------------------------------------

NPCLayer::NPCLayer(assets::loader::AssetStore& assets, const NPCList& definitions,
                   std::shared_ptr<ui::Font> font) {
  // An NPC whose sheet does not build is left out; the others stand. The first is said in
  // full, the rest at debug and counted in one line at the end, so a map of broken sheets
  // does not flood the log at every entry.
  std::size_t left_out = 0;
  auto log = core::log::get("ks2.npc");
  static const core::log::PeerLog left_out_line("ks2.npc", "NPCs left out");  // the NPC file's names
  for (const NPCRef& def : definitions) {
    try {
      npcs.push_back(std::make_shared<WorldNPC>(assets, def, font));
    } catch (const std::exception& e) {
      ++left_out;
      const auto level = left_out == 1 ? spdlog::level::warn : spdlog::level::debug;
      left_out_line.log(level, "NPC {} ({}) is left out: its sheet {} does not build ({})", def->npc_id,
                        def->name, def->rel(), e.what());
    }
  }
  if (left_out > 1) {
    log->warn(
        "{} NPCs in all are left out, their sheets not building (the first is named above, the others "
        "at debug)",
        left_out);
  }
}

void NPCLayer::step_tick() {
  for (auto& n : npcs) n->step_tick();
}

WorldNPC* NPCLayer::at(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y) {
  // The frontmost hit: the lowest ground point, the first in the layer's order among equals.
  // Only an NPC whose ground point is near the pointer can be under it, and one no lower
  // than the hit found so far need not be tried.
  WorldNPC* front = nullptr;
  for (auto& n : npcs) {
    if (front && n->d->y <= front->d->y) continue;
    if (n->hit(px, py, cam_x, cam_y)) front = n.get();
  }
  return front;
}

void NPCLayer::set_hover(WorldNPC* npc) {
  if (npc == hovered) return;
  if (hovered) hovered->set_hovered(false);
  hovered = npc;
  if (npc) npc->set_hovered(true);
}

void NPCLayer::set_target(WorldNPC* npc) {
  if (npc == targeted) return;
  if (targeted) targeted->set_targeted(false);
  targeted = npc;
  if (npc) npc->set_targeted(true);
}

}  // namespace ks2::client::world::npc
