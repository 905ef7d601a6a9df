/*
 * Moves and draws a pet that walks along a recorded trail. PetTrail keeps recent points, newest
 * first, and step_tick heads for the point FOLLOW_GAP back along them. The constructor checks the
 * sheet and decodes a single stand frame; warm() decodes the rest in slices of time. draw and
 * frame_rect both take their picture from _current, which picks it by bank, facing and tick and
 * falls back to what is already decoded.
 */
#include "client/world/petfollow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::world::petfollow {

namespace {

constexpr double HUE = assets::vexa::UI_HUE_ROTATION;

// The default clock for warm(). A steady clock cannot jump when the system time is changed, so a
// deadline stays meaningful.
double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A map coordinate less the camera's, cut toward zero; nothing beyond the screen's range.
std::optional<int> screen_coord(double map, std::int64_t cam) {
  const double v = map - static_cast<double>(cam);
  // Casting NaN or a value outside int's range is undefined. The 1e9 limit also leaves room below
  // int's maximum, about 2.1e9, for the anchor arithmetic that follows.
  if (!std::isfinite(v) || std::fabs(v) > 1e9) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

// ---- PetTrail ----------------------------------------------------------------------------

void PetTrail::clear() {
  points_.clear();
  // back_ caches the last answer of point_back, so each change to points_ has to drop it.
  back_.reset();
}

// Lays a straight trail behind the given facing, so that a pet has a path to follow before its
// owner has moved.
void PetTrail::seed(double x, double y, int facing) {
  points_.clear();
  // Bit 0 is south, and west is bit 1 flipped by south: 0 is north-east, 1 south-west, 2
  // north-west, 3 south-east. For 3 the trail runs up and to the left, since y grows downward.
  const int south = facing & 1;
  const int west = ((facing >> 1) & 1) ^ south;
  const double diag = 1.0 / std::sqrt(2.0);
  const double bx = west ? diag : -diag;
  const double by = south ? -diag : diag;
  const std::size_t count = TRAIL_POINTS / 2;
  // The points cover one and a half gaps, so point_back(FOLLOW_GAP) finds its point within the
  // trail straight after seeding.
  const double step = FOLLOW_GAP * 1.5 / static_cast<double>(count);
  for (std::size_t i = 0; i <= count; ++i) {
    const double k = step * static_cast<double>(i);
    points_.push_back({x + bx * k, y + by * k});
  }
  back_.reset();
}

void PetTrail::push(double x, double y) {
  // An owner standing still adds nothing; repeated points would otherwise push the real path out
  // of the limited trail.
  if (!points_.empty() && points_.front() == Point{x, y}) return;
  points_.push_front({x, y});
  while (points_.size() > TRAIL_POINTS) points_.pop_back();
  back_.reset();
}

// Walks from the newest point towards the oldest and interpolates inside the segment where the
// distance is reached. For (0,0), (3,4), (3,14) and distance 10, the first segment uses 5, t is
// 5/10, and the result is (3,9). A trail that is too short gives nothing.
std::optional<Point> PetTrail::point_back(double distance) {
  if (points_.empty()) return std::nullopt;
  // A cached "too short" counts as an answer too, since the optional point is stored inside the
  // pair.
  if (back_ && back_->first == distance) return back_->second;
  std::optional<Point> result;
  double walked = 0.0;
  for (std::size_t k = 0; k + 1 < points_.size(); ++k) {
    const Point& a = points_[k];
    const Point& b = points_[k + 1];
    const double seg = std::hypot(b.x - a.x, b.y - a.y);
    // Skips segments of no length, which would divide by zero below; written this way, the test
    // also skips NaN.
    if (!(seg > 0.0)) continue;
    if (walked + seg >= distance) {
      const double t = (distance - walked) / seg;
      result = Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      break;
    }
    walked += seg;
  }
  back_ = std::pair{distance, result};
  return result;
}

std::optional<Point> PetTrail::tail() const {
  if (points_.empty()) return std::nullopt;
  return points_.back();
}

// ---- FollowPet: banks, placement and movement --------------------------------------------

std::optional<std::vector<Span>> FollowPet::_walk_groups(const std::vector<Span>& groups,
                                                         const std::vector<Span>& idle) {
  return charsprite::walk_groups(groups, idle);
}

std::vector<Span> FollowPet::_four(const std::optional<std::vector<Span>>& bank) {
  if (!bank || bank->empty()) return {};
  std::vector<Span> out;
  // A bank with fewer than four groups repeats its last one: two groups become 0, 1, 1, 1.
  for (std::size_t i = 0; i < 4; ++i) out.push_back((*bank)[std::min(i, bank->size() - 1)]);
  return out;
}

FollowPet::FollowPet(assets::loader::AssetStore& assets, const PetRecord& pet, std::string_view owner_name,
                     std::int64_t owner_reborn, std::shared_ptr<ui::Font> font, Clock clock)
    : uid(pet.uid),
      file(pet.file),
      rel(npc::world_sheet(pet.file)),
      label(std::string(owner_name) + "'s Pet", pet.name, namelabel::PET_OWNER_COLOR,
            namelabel::reborn_color(owner_reborn), {}, namelabel::TITLE_COLOR, std::move(font)),
      assets_(assets),
      clock_(clock ? std::move(clock) : Clock(monotonic_seconds)) {
  // The sheet number comes from the server: a sheet without a stand, or with a bank
  // outside its frame table, is refused here rather than met while drawing.
  const charsprite::SpriteSet set = charsprite::checked_sets(assets_, rel, file);
  const npc::Sheet& mda = npc::sheet(assets_, rel);
  idle = set.idle;
  walk = set.walk;
  for (std::size_t f = 0; f < 4; ++f) {
    Slot& s = slots_[IDLE][f];
    // Only slots marked present are ever decoded; without a walk bank the WALK slots stay absent
    // and the stand is shown instead.
    s.present = true;
    s.holds = npc::world_idle_holds(npc::_frame_holds(mda, idle[f].start, idle[f].count), file);
    if (walk) {
      Slot& w = slots_[WALK][f];
      w.present = true;
      const Span& span = (*walk)[f];
      // The walk's holds are stretched to STRIDE_TICKS, while the stand keeps holds of its own
      // from world_idle_holds.
      const std::vector<int> raw = npc::stretch_holds(npc::_frame_holds(mda, span.start, span.count),
                                                      static_cast<int>(charsprite::STRIDE_TICKS));
      w.holds.assign(raw.begin(), raw.end());
    }
  }
  // A pet that cannot show even this frame is refused at construction.
  if (!_decode_next(IDLE, facing_default)) {
    throw core::DecodeError(rel + ": the first stand frame does not decode");
  }
}

void FollowPet::set_owner_reborn(std::int64_t reborn) {
  label.set_colors(namelabel::PET_OWNER_COLOR, namelabel::reborn_color(reborn));
}

// Sets the position only: the facing, the ticks and the trail stay as they were.
void FollowPet::place(double px, double py) {
  x = px;
  y = py;
  moving = false;
}

void FollowPet::walk_out(double px, double py, int /*facing*/) {
  place(px, py);
}

void FollowPet::step_tick(PetTrail& trail, double step) {
  // Counted before the early returns, so the sparkle keeps playing when the pet has no target or
  // stands still.
  ++_glow_tick;
  std::optional<Point> target = trail.point_back(FOLLOW_GAP);
  // While the trail is shorter than the gap, the pet heads for its oldest point.
  if (!target) target = trail.tail();
  if (!target) {
    moving = false;
    return;
  }
  const double dx = target->x - x;
  const double dy = target->y - y;
  const double dist = std::hypot(dx, dy);
  // Close enough counts as arrived, which stops jitter around the target and keeps a zero distance
  // out of the division below. The tick still advances, so the stand loop plays.
  if (dist <= 0.5) {
    moving = false;
    ++_tick;
    return;
  }
  // The cap prevents overshooting. With dx 3, dy 4 and step 2, the distance is 5 and the pet moves
  // by (1.2, 1.6).
  const double move = std::min(dist, step);
  x += dx / dist * move;
  y += dy / dist * move;
  const int next = charsprite::facing_from_vector(dx, dy, facing);
  if (next != facing) {
    facing = next;
    // A turn restarts the loop; the increment below then leaves the tick at 1.
    _tick = 0;
  }
  moving = true;
  ++_tick;
}

// ---- FollowPet: warming and drawing -------------------------------------------------------

Span FollowPet::_span(Bank bank, int f) const {
  const std::size_t i = static_cast<std::size_t>(std::clamp(f, 0, 3));
  return bank == WALK && walk ? (*walk)[i] : idle[i];
}

void FollowPet::log_once(const std::exception& e) {
  if (logged_) return;
  logged_ = true;
  core::log::get("ks2.petfollow")
      ->error("{}: a frame of the pet does not decode ({}); the pet keeps the frames it has", rel, e.what());
}

// Decodes one frame, the next in the slot, using the number already held as the cursor. False
// means there is nothing more to get: the slot is absent, failed or full. warm() relies on that to
// end its loop.
bool FollowPet::_decode_next(Bank bank, int f) {
  Slot& s = slot(bank, std::clamp(f, 0, 3));
  if (!s.present || s.failed) return false;
  const Span span = _span(bank, std::clamp(f, 0, 3));
  if (std::cmp_greater_equal(s.frames.size(), span.count)) return false;
  try {
    s.frames.push_back(assets_.frame_anchored(rel, span.start + static_cast<int>(s.frames.size()), HUE));
    // Frames hold plain surface pointers, so the handle from keep_alive is stored beside them for
    // as long as the slot lives.
    s.held.push_back(gfx::keep_alive(s.frames.back().first));
  } catch (const std::exception& e) {
    // Counted as complete with what it holds: never tried again, never thrown into the tick.
    s.failed = true;
    log_once(e);
    return false;
  }
  return true;
}

std::vector<std::pair<Bank, int>> FollowPet::_warm_order() const {
  const Bank here = moving && walk ? WALK : IDLE;
  const Bank there = here == WALK ? IDLE : WALK;
  const int f = std::clamp(facing, 0, 3);
  // What is on screen now comes first, then the same facing in the other bank, then the rest. The
  // loop repeats these two pairs at no cost, because a finished slot returns false at once.
  std::vector<std::pair<Bank, int>> order{{here, f}, {there, f}};
  for (int i = 0; i < 4; ++i) {
    order.emplace_back(here, i);
    order.emplace_back(there, i);
  }
  return order;
}

void FollowPet::warm(double budget) {
  if (whole) return;
  const double deadline = clock_() + budget;
  for (const auto& [bank, f] : _warm_order()) {
    while (_decode_next(bank, f)) {
      // The clock is read after a decode, so even a zero budget makes progress by one frame. The
      // next call carries on where the slots stopped, in an order fitted to the facing at that
      // time.
      if (clock_() >= deadline) return;
    }
  }
  // Reached only when no slot has anything left. Failed slots count as finished, so one bad frame
  // does not keep the pet warming forever.
  whole = true;
}

std::optional<Frame> FollowPet::_current() {
  const int f = std::clamp(facing, 0, 3);
  Bank name = moving && walk ? WALK : IDLE;
  // A walk that is not decoded yet is replaced by the stand, and an empty stand gets one frame
  // decoded on the spot, outside warm()'s budget.
  if (slot(name, f).frames.empty()) {
    name = IDLE;
    if (slot(IDLE, f).frames.empty()) _decode_next(IDLE, f);
  }
  const Slot& s = slot(name, f);
  if (s.frames.empty()) return last_;  // that facing's stand does not decode: the last frame shown
  last_ = s.frames[index_at(s, _tick)];
  return last_;
}

// Needs at least one frame, which both callers check first. The cycle covers only decoded frames:
// with holds 4, 4, 8 and tick 26, all three give 26 mod 16 = 10, while the first two alone give 26
// mod 8 = 2. The minimum of 1 keeps fmod from dividing by zero.
std::size_t FollowPet::index_at(const Slot& s, std::int64_t tick) {
  double cycle = 0.0;
  for (std::size_t i = 0; i < s.frames.size() && i < s.holds.size(); ++i) cycle += s.holds[i];
  const double into = std::fmod(static_cast<double>(tick), std::max(1.0, cycle));
  return npc::held_frame(s.holds, s.frames.size(), into, s.frames.size() - 1);
}

int FollowPet::ticks_to_step(int within) const {
  // Walking, glowing or still decoding its banks, it may change on any tick.
  if (moving || shiny || !whole) return 1;
  const Slot& s = slot(IDLE, std::clamp(facing, 0, 3));
  // Nothing of this stand could be decoded, so the picture does not change by itself.
  if (s.frames.empty()) return within;
  const std::size_t now = index_at(s, _tick);
  for (int k = 1; k < within; ++k) {
    if (index_at(s, _tick + k) != now) return k;
  }
  return within;
}

const std::vector<Frame>& FollowPet::_glow_frames() {
  if (!glow_) {
    // Created before the attempt, so a failure is remembered as an empty list and the sheet is not
    // read again on each draw.
    glow_.emplace();
    try {
      const std::size_t n = npc::sheet(assets_, GLOW).size();
      for (std::size_t i = 0; i < n; ++i) {
        glow_->push_back(assets_.frame_anchored(GLOW, static_cast<int>(i), HUE));
        glow_held_.push_back(gfx::keep_alive(glow_->back().first));
      }
    } catch (const std::exception&) {
      glow_->clear();  // no sparkle: the art is optional
      glow_held_.clear();
    }
  }
  return *glow_;
}

void FollowPet::draw_glow(SDL_Surface* surface, int cx, int cy) {
  const std::vector<Frame>& frames = _glow_frames();
  if (frames.empty()) return;
  // Scaling is done once per glow frame; the result is kept in glow_scaled_ under the frame's
  // index.
  const std::size_t i = static_cast<std::size_t>(_glow_tick / GLOW_TICKS) % frames.size();
  auto it = glow_scaled_.find(i);
  if (it == glow_scaled_.end()) {
    const auto& [src, anchor] = frames[i];
    // A tiny frame could round down to zero pixels, so each side is kept at 1 or more.
    const int w = std::max(1, static_cast<int>(src->w * GLOW_SCALE));
    const int h = std::max(1, static_cast<int>(src->h * GLOW_SCALE));
    gfx::Surface scaled = gfx::scale_smooth(src, {w, h});
    it = glow_scaled_
             .emplace(i, std::pair{std::shared_ptr<SDL_Surface>(scaled.release(), gfx::SurfaceDeleter{}),
                                   std::pair{static_cast<int>(anchor.first * GLOW_SCALE),
                                             static_cast<int>(anchor.second * GLOW_SCALE)}})
             .first;
  }
  const auto& [glow, anchor] = it->second;
  const int gx = cx - anchor.first;
  const int gy = cy + static_cast<int>(GLOW_NATIVE_H * GLOW_SCALE / 2) - anchor.second;
  // The same picture is added several times over, which makes the glow stronger than one pass
  // would.
  for (int layer = 0; layer < GLOW_LAYERS; ++layer) gfx::add_onto(glow.get(), surface, gx, gy);
}

// Covers the body's picture only, not the shadow, glow or label. It goes through _current, so it
// may decode a frame and update last_.
std::optional<SDL_Rect> FollowPet::frame_rect(std::int64_t cam_x, std::int64_t cam_y) {
  const std::optional<Frame> current = _current();
  const std::optional<int> sx = screen_coord(x, cam_x);
  const std::optional<int> sy = screen_coord(y, cam_y);
  if (!current || !sx || !sy) return std::nullopt;
  const auto& [frame, anchor] = *current;
  return SDL_Rect{*sx - anchor.first, *sy - anchor.second, frame->w, frame->h};
}

// Order matters: the shadow goes under the body, the glow over it and the label on top. The label
// is drawn even when there is no frame to show.
void FollowPet::draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover) {
  const std::optional<Frame> current = _current();
  const std::optional<int> sx = screen_coord(x, cam_x);
  const std::optional<int> sy = screen_coord(y, cam_y);
  if (!sx || !sy) return;
  if (current) {
    const auto& [frame, anchor] = *current;
    const Span stand = _span(IDLE, facing);
    try {
      // Measured on the stand bank even while walking, so the shadow keeps one width through the
      // stride. A failure here is logged and the body is still drawn.
      shadow::draw(surface, shadow::bank_width(assets_, rel, stand.start, stand.count), *sx, *sy);
    } catch (const std::exception& e) {
      log_once(e);
    }
    const std::shared_ptr<SDL_Surface> shaded = cover::shade(frame, cover);
    // When shade returns null, the plain frame is drawn.
    gfx::blit_blend(shaded ? shaded.get() : frame, surface, *sx - anchor.first, *sy - anchor.second);
    if (shiny) {
      // Taken once, from the first frame drawn shiny, so the glow does not bob as frame heights
      // change. An anchor of 60 and a height of 80 give 20, which centres the glow 20 pixels above
      // the pet's map point.
      if (!_body) _body = anchor.second - frame->h / 2;
      draw_glow(surface, *sx, *sy - *_body);
    }
  }
  label.draw(surface, *sx, *sy + label_dy);
}

}  // namespace ks2::client::world::petfollow
