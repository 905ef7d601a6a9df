/*
 * Chooses and draws the frame a world figure shows. The constructor takes the stand and walk banks
 * from the listed table, or derives and checks them from the sheet when its number is not listed.
 * set_motion, step_walk and update then move the facing, the stride position and the clock;
 * index_at turns those into a frame index, and _current turns the index into a surface for draw
 * and top. Frames are requested through fetch, which remembers the indexes that threw, so a sprite
 * does not ask for them again.
 */
#include "client/world/charsprite.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/gfx/surface.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "client/world/warteam.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/install/world_poses.h"

namespace ks2::client::world::charsprite {

namespace {

constexpr double HUE = assets::vexa::UI_HUE_ROTATION;

// The sheets whose failing frames were logged (lower-cased paths).
std::set<std::string>& logged() {
  static std::set<std::string> s;
  return s;
}

// The set is shared by all sprites, so a sheet is logged once however many figures use it. Paths
// are lower-cased first, so two spellings that differ only in case count as one sheet.
void log_once(const std::string& rel, const std::exception& e) {
  if (logged().insert(assets::vfs::lower(rel)).second) {
    core::log::get("ks2.charsprite")
        ->error("{}: a frame does not decode ({}); the figure keeps its last good frame", rel, e.what());
  }
}

double sum(const std::vector<double>& v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < std::min(n, v.size()); ++i) s += v[i];
  return s;
}

}  // namespace

double idle_fps_of(std::int64_t file) {
  static const std::map<std::int64_t, double> BY_FILE{
      {11, 15.0}, {12, 13.0}, {13, 12.0}, {14, 12.0}, {15, 13.0},  {16, 16.0},
      {17, 16.0}, {18, 16.0}, {21, 16.0}, {22, 16.0}, {23, 16.0},  {24, 16.0},
      {25, 15.0}, {26, 16.0}, {27, 16.0}, {28, 16.0}, {159, 16.0},
  };
  auto it = BY_FILE.find(file);
  return it == BY_FILE.end() ? IDLE_FPS : it->second;
}

double walk_cycles_of(std::int64_t file) {
  if (file == 17) return 4.0;
  if (file == 18) return 5.0;
  return 1.0;
}

const std::map<std::int64_t, SpriteSet>& WORLD_SETS() {
  static const std::map<std::int64_t, SpriteSet> sets = [] {
    namespace iw = rules::install::world;
    const auto bank = [](const iw::Runs& runs) {
      Bank out;
      for (std::size_t f = 0; f < 4; ++f) out[f] = Span{runs[f].start, runs[f].count};
      return out;
    };
    std::map<std::int64_t, SpriteSet> out;
    for (const iw::WorldSheet& w : iw::WORLD_SHEETS)
      out[w.sheet] = {bank(w.stand), w.walk ? std::optional(bank(*w.walk)) : std::nullopt, std::nullopt};
    return out;
  }();
  return sets;
}

// Bit 0 of a facing is south and bit 1 is west XOR south, so the previous west side has to be
// unpacked with the south bit. For example (-1, 1) has west 1 and south 1 and gives 1, while (1,
// 1) gives 3. With prev 0, the step (-1, 0) keeps north and gives 2. A zero step returns prev's
// facing.
int facing_from_vector(double dx, double dy, int prev) {
  const int prev_south = prev & 1;
  const int prev_west = ((prev >> 1) & 1) ^ prev_south;
  const int west = dx > 0 ? 0 : dx < 0 ? 1 : prev_west;
  const int south = dy > 0 ? 1 : dy < 0 ? 0 : prev_south;
  return ((west ^ south) << 1) | south;
}

std::optional<std::vector<Span>> walk_groups(const std::vector<Span>& groups,
                                             const std::vector<Span>& stand) {
  // This test must come first: the comparison reads four entries of groups, and the two slices are
  // only disjoint halves when there are eight.
  if (groups.size() != WALK_BANK_GROUPS || stand.size() != 4) return std::nullopt;
  if (std::equal(stand.begin(), stand.end(), groups.begin()))
    return std::vector<Span>(groups.end() - 4, groups.end());
  return std::vector<Span>(groups.begin(), groups.begin() + 4);
}

SpriteSet derived_sets(assets::loader::AssetStore& assets, std::string_view rel, std::int64_t file) {
  const npc::Sheet& mda = npc::sheet(assets, rel);
  const std::vector<npc::Group> groups = npc::label_groups(mda, true);
  const std::vector<npc::Group> stand = npc::idle_groups(mda);
  SpriteSet out;
  out.idle = npc::facing_order(mda, stand);
  if (const auto rest_groups = walk_groups(groups, stand)) {
    const std::vector<npc::Group>& rest = *rest_groups;
    const auto perm = npc::facing_permutation(mda, stand);
    const npc::Facings ordered =
        npc::facing_order(mda, rest, npc::WALK_COMMANDS, std::vector<int>(perm.begin(), perm.end()));
    auto picked = npc::walk_picks(file, mda, std::vector<npc::Group>(ordered.begin(), ordered.end()));
    Bank walk;
    std::copy_n(picked->begin(), 4, walk.begin());
    out.walk = walk;
  }
  Holds holds;
  // The holds are indexed by facing like the bank itself, so out.idle must already be in facing
  // order here.
  for (std::size_t f = 0; f < 4; ++f) {
    holds[f] = npc::world_idle_holds(npc::_frame_holds(mda, out.idle[f].start, out.idle[f].count), file);
  }
  out.idle_holds = std::move(holds);
  return out;
}

SpriteSet checked_sets(assets::loader::AssetStore& assets, std::string_view rel, std::int64_t file) {
  const npc::Sheet& mda = npc::sheet(assets, rel);
  // Checked before the derivation, so a sheet without labels is refused here and never reaches the
  // grouping of derived_sets.
  if (npc::label_groups(mda, true).empty())
    throw core::DecodeError(std::string(rel) + " has no stand frames");
  SpriteSet set = derived_sets(assets, rel, file);
  const auto frames = static_cast<int>(mda.frames.size());
  // A count of at least 1 matters to index_at, which takes a remainder by it. The end is
  // exclusive: in a sheet of 40 frames, start 36 with count 4 passes and count 5 does not.
  auto inside = [frames](const Bank& bank) {
    return std::all_of(bank.begin(), bank.end(), [frames](const Span& s) {
      return s.count >= 1 && s.start >= 0 && s.start + s.count <= frames;
    });
  };
  if (!inside(set.idle) || (set.walk && !inside(*set.walk))) {
    throw core::DecodeError(std::string(rel) + ": a stand or walk span lies outside the sheet");
  }
  return set;
}

// ---- CharacterSprite

CharacterSprite::CharacterSprite(assets::loader::AssetStore& store, std::int64_t number)
    : assets(store), file(number), rel(npc::world_sheet(number)) {
  SpriteSet set;
  const auto& listed = WORLD_SETS();
  if (auto it = listed.find(file); it != listed.end()) {
    set = it->second;
  } else {
    set = checked_sets(assets, rel, file);
  }
  idle = set.idle;
  // With the stand copied in, step_walk and index_at can read walk without a test. Such a figure
  // steps through its stand frames by stride position while it moves, not by the clock.
  walk = set.walk.value_or(set.idle);
  idle_fps = idle_fps_of(file);
  idle_holds = std::move(set.idle_holds);
}

// The facing changes only while moving, so a figure that stops keeps looking the way it went. A
// turn restarts the stride alone; starting or stopping restarts both the stride and the stand
// clock.
void CharacterSprite::set_motion(bool now_moving, double dx, double dy) {
  if (now_moving) {
    const int next = facing_from_vector(dx, dy, facing);
    if (next != facing) _walk_pos = 0.0;
    facing = next;
  }
  if (now_moving != moving) {
    moving = now_moving;
    _t = 0.0;
    _walk_pos = 0.0;
  }
}

void CharacterSprite::step_walk() {
  // Call this once per movement tick. A span of 8 frames advances 8 / 16 = 0.5 frame a tick and so
  // plays once in 16 ticks; for file 17 it advances 2 frames a tick and plays four times.
  // STRIDE_TICKS is a double, which keeps the fraction.
  _walk_pos += walk[static_cast<std::size_t>(facing & 3)].count / STRIDE_TICKS * walk_cycles_of(file);
}

void CharacterSprite::update(double dt) {
  _t += dt;
}

int CharacterSprite::_index() const {
  return index_at(_t);
}

double CharacterSprite::seconds_to_step(double within) const {
  if (moving) return 0.0;
  const int now = index_at(_t);
  // A frame not decoded yet may come on any pass (the decode budget).
  if (!assets.cached(rel, now, HUE)) return 0.0;
  // The stand steps on whole ticks (a set with holds) or whole frames of its rate.
  const double step = idle_holds ? npc::TICK_SECONDS : 1.0 / idle_fps;
  // idle_fps is a public field: a rate of zero makes the step infinite and a negative one makes it
  // negative. Both answer 0 here instead of entering the loop.
  if (!(step > 0.0) || !std::isfinite(step)) return 0.0;
  const double first = std::floor(_t / step);
  // Tries each later boundary until the index differs, since a boundary need not change the frame:
  // a held frame spans several ticks, and a one-frame stand never changes and runs on to `within`.
  // At 8 frames a second and _t 0.3, the first boundary is 0.375, so a change there returns 0.075.
  for (int k = 1;; ++k) {
    const double at = (first + k) * step;
    if (!std::isfinite(at) || at - _t >= within) return within;
    // (A hair past the step, so that the rounding of its time cannot put it before.)
    if (index_at(at + step * 1e-6) != now) return std::max(0.0, at - _t);
  }
}

int CharacterSprite::index_at(double t) const {
  const std::size_t f = static_cast<std::size_t>(facing & 3);
  if (moving) {
    const Span& s = walk[f];
    const auto step = static_cast<std::int64_t>(std::floor(_walk_pos));
    // Adding the count before the second remainder keeps a negative step inside the span: step -1
    // of 6 frames becomes 5.
    return s.start + static_cast<int>(((step % s.count) + s.count) % s.count);
  }
  const Span& s = idle[f];
  if (idle_holds) {
    const std::vector<double>& holds = (*idle_holds)[f];
    // The smaller of the two lengths, so a holds list shorter than the span is not read past its
    // end.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(s.count), holds.size());
    // Whole ticks into the current cycle: with holds adding up to 8, tick 13 gives 5. The floor of
    // 1.0 keeps fmod from a zero divisor when the holds are empty or add up to nothing.
    const double into = std::fmod(std::floor(t / npc::TICK_SECONDS), std::max(1.0, sum(holds, n)));
    return s.start + static_cast<int>(npc::held_frame(holds, n, into, static_cast<std::size_t>(s.count - 1)));
  }
  const auto step = static_cast<std::int64_t>(std::floor(t * idle_fps));
  return s.start + static_cast<int>(((step % s.count) + s.count) % s.count);
}

std::optional<CharacterSprite::Frame> CharacterSprite::fetch(int index) {
  if (failed_.contains(index)) return std::nullopt;
  try {
    return assets.frame_anchored(rel, index, HUE);
  } catch (const std::exception& e) {
    failed_.insert(index);
    log_once(rel, e);
    return std::nullopt;
  }
}

std::optional<CharacterSprite::Frame> CharacterSprite::_current() {
  const int index = _index();
  // The frame asked for last is still the store's while the store has let none go.
  if (last_ && last_index_ == index && last_dropped_ == assets.dropped()) return last_;
  // A frame that failed once is not tried again, nor does it spend the decode budget.
  if (failed_.contains(index)) return last_;
  // The gate is asked last, so budget is used only when a decode is really due. A sprite with
  // nothing to show yet skips the gate and decodes its first frame at once.
  if (gate && last_ && !assets.cached(rel, index, HUE) && !gate()) return last_;
  // A failed fetch leaves last_ and its index alone, so the former frame is returned below.
  if (auto got = fetch(index)) {
    // The frame shown stays alive while it is shown, even once the store has let it go.
    if (got->first && (!last_ || got->first != last_->first)) last_held_ = gfx::keep_alive(got->first);
    last_ = got;
    last_index_ = index;
    last_dropped_ = assets.dropped();
  }
  return last_;
}

void CharacterSprite::draw(SDL_Surface* surface, int x, int y, std::optional<gfx::Rgba> tint, double cover,
                           int team) {
  const std::optional<Frame> current = _current();
  if (!current) return;
  auto [frame, anchor] = *current;
  auto [ax, ay] = anchor;
  shadow::draw(surface, shadow_canvas(), x, y);
  // These copies are declared outside the branches because `shown` is a bare pointer into one of
  // them and must stay valid until the blit at the end.
  gfx::Surface tinted;
  std::shared_ptr<SDL_Surface> marked;
  SDL_Surface* shown = frame;
  if (tint) {
    tinted = gfx::copy_surface(frame);
    // Alpha is multiplied by 255, so the tint's own alpha has no effect.
    gfx::multiply(tinted.get(), {tint->r, tint->g, tint->b, 255});
    shown = tinted.get();
  } else if (team != 0) {
    auto [m, pad] = warteam::marked(frame, team);
    if (m) {
      marked = std::move(m);
      shown = marked.get();
      // The marked copy has a border of `pad`, so the anchor moves with it: an anchor x of 20 with
      // pad 2 becomes 22, and the figure stays on its ground point.
      ax += pad;
      ay += pad;
    }
  }
  std::shared_ptr<SDL_Surface> shaded;
  if (cover > 0.0) {
    // A tinted copy dies with this call, so its shaded copy is kept out of the cache, where its
    // key could not be asked for again.
    shaded = cover::shade(shown, cover, !tint);
    if (shaded) shown = shaded.get();
  }
  gfx::blit_blend(shown, surface, x - ax, y - ay);
}

int CharacterSprite::shadow_canvas() {
  // Uses the stand span even while walking, so the shadow's width does not change from one walk
  // frame to the next.
  const Span& s = idle[static_cast<std::size_t>(facing & 3)];
  try {
    return shadow::bank_width(assets, rel, s.start, s.count);
  } catch (const std::exception& e) {
    log_once(rel, e);
    return 0;
  }
}

int CharacterSprite::top(int y) {
  const auto current = _current();
  return current ? y - current->second.second : y;
}

int CharacterSprite::head(int y) {
  // The first call fetches every stand and walk frame in all four facings without asking the gate,
  // so it can be costly. The height is then kept for the sprite's life; frames that fail are left
  // out.
  if (!head_) {
    int tallest = 0;
    for (const Bank* bank : {&idle, &walk}) {
      for (const Span& s : *bank) {
        for (int i = s.start; i < s.start + s.count; ++i) {
          if (auto f = fetch(i)) tallest = std::max(tallest, f->second.second);
        }
      }
    }
    head_ = tallest;
  }
  return y - *head_;
}

int CharacterSprite::stand_top(int y) {
  // The height belongs to one facing, so a turn starts it afresh.
  if (!stand_top_ || stand_top_->facing != facing) stand_top_ = StandTop{facing, 0, false};
  if (!stand_top_->done) {
    int best = stand_top_->height;
    bool done = true;
    const Span& s = idle[static_cast<std::size_t>(facing & 3)];
    for (int i = s.start; i < s.start + s.count; ++i) {
      // Under a gate, frames not yet decoded are skipped, not requested. `done` stays false, so
      // later calls scan again, and the height found so far can only grow until all are in.
      if (gate && !assets.cached(rel, i, HUE)) {
        done = false;
        continue;
      }
      if (auto f = fetch(i)) best = std::max(best, f->second.second);
    }
    // While the scan is incomplete, the last frame shown also counts, so the top is not below that
    // frame's.
    if (!done && last_) best = std::max(best, last_->second.second);
    if (best == 0) {
      const auto current = _current();
      best = current ? current->second.second : 0;
    }
    stand_top_->height = best;
    stand_top_->done = done;
  }
  return y - stand_top_->height;
}

namespace testing {
void reset() {
  logged().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::charsprite
