// Drawing a skill effect: each layer of the frame the clock has reached, placed by
// translating the script's stage onto the target, added onto the field (each channel
// summed and capped, the field's alpha kept), as many whole passes as the gain holds and
// one pass of a dimmed copy for the rest; and the ally cell snapping, which places cells
// the same way.
#include <algorithm>
#include <cmath>
#include <limits>

#include "client/world/battle/skill_effect.h"

namespace ks2::client::world::battle::skill_fx {

namespace {

// Cut toward zero, held to a range an SDL coordinate can take.
int cut(double v) {
  // The clamp passes NaN through, and converting NaN to int is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -1.0e9, 1.0e9)));
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int rounded(double v) {
  return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

// A scale as whole ten-thousandths, 1.25 as "12500", so that tiny floating-point differences do
// not create new cache entries.
std::string scale_key(double s) {
  return std::to_string(static_cast<long long>(std::nearbyint(s * 10000.0)));
}

// A copy of `src` mirrored left to right (each row reversed).
gfx::Surface mirrored(SDL_Surface* src) {
  // Works on a copy because the source may belong to the asset store, where others draw it
  // unmirrored.
  gfx::Surface out = gfx::copy_surface(src);
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) + y * out->pitch);
    std::reverse(row, row + out->w);
  }
  return out;
}

}  // namespace

// The distance from the art's centre is scaled and, for a mirrored cast, reversed in x only; the
// shift is never mirrored. With the centre at 300, sx 310, art scale 2, target 500 and shift 5, x
// is 530, or 490 when mirrored.
FxPoint SkillEffect::_place(double sx, double sy) const {
  const double k = art_scale;
  const double dx = (sx - _centre.x) * layout_scale_x * k;
  const double dy = (sy - _centre.y) * layout_scale_y * k;
  return {target.x + (_flip ? -dx : dx) + shift.x * k, target.y + dy + shift.y * k};
}

// Fetches, then scales, then mirrors, storing each altered picture in `_dim`. A returned pointer
// into `_dim` stays valid until that map is cleared, as a map does not move its entries when it
// grows.
std::pair<SDL_Surface*, std::pair<int, int>> SkillEffect::_sprite(int sheet, double frame, bool flip,
                                                                  std::optional<double> scale) {
  const int n =
      sheet >= 0 && static_cast<std::size_t>(sheet) < _len.size() ? _len[static_cast<std::size_t>(sheet)] : 0;
  if (n <= 0) return {nullptr, {0, 0}};
  // The effective scale and the scaled picture are bounded: a tuning from the server
  // must not make the field's caches unbounded.
  const double s = std::clamp(scale.value_or(sprite_scale) * art_scale, MIN_SPRITE_SCALE, MAX_SPRITE_SCALE);
  const int age = cut(frame);
  // A layer older than its sheet is long keeps showing the last frame.
  const int index = std::clamp(age, 0, n - 1);
  SDL_Surface* sprite = nullptr;
  std::pair<int, int> anchor;
  try {
    std::tie(sprite, anchor) = assets_->frame_anchored(_sheets[static_cast<std::size_t>(sheet)], index, HUE);
  } catch (const std::exception&) {
    return {nullptr, {0, 0}};
  }
  if (!sprite) return {nullptr, {0, 0}};
  const std::string base = std::to_string(sheet) + "|" + std::to_string(age) + "|" + scale_key(s);
  // Close to scale 1 the store's own picture is used, which spares a copy.
  if (std::abs(s - 1.0) > 0.001) {
    const std::string key = "scale|" + base;
    auto it = _dim.find(key);
    if (it == _dim.end()) {
      // Each side is cut on its own: a 300 x 200 frame at scale 4 becomes 1024 x 800. The lower
      // bound of 1 keeps a tiny scale from giving an empty surface.
      const gfx::Size size{std::clamp(rounded(sprite->w * s), 1, MAX_SCALED_SIDE),
                           std::clamp(rounded(sprite->h * s), 1, MAX_SCALED_SIDE)};
      it = _dim.emplace(key, gfx::scale_smooth(sprite, size)).first;
    }
    sprite = it->second.get();
    anchor = {rounded(anchor.first * s), rounded(anchor.second * s)};
  }
  // Mirroring follows scaling, so it works on the scaled picture and anchor. The anchor is then
  // measured from the other edge: 30 in a width of 100 becomes 70.
  if (flip) {
    const std::string key = "flip|" + base;
    auto it = _dim.find(key);
    if (it == _dim.end()) it = _dim.emplace(key, mirrored(sprite)).first;
    sprite = it->second.get();
    anchor.first = sprite->w - anchor.first;
  }
  return {sprite, anchor};
}

// Darkening the colours dims an additive pass, since black adds nothing; a fraction of 0.5 gives
// level 128. The fraction is not checked against a stored copy, so a change of gain requires
// `_dim` to be cleared first, as `retune` does.
SDL_Surface* SkillEffect::_dimmed(SDL_Surface* sprite, const std::string& key, double frac) {
  auto it = _dim.find(key);
  if (it == _dim.end()) {
    const auto level = static_cast<std::uint8_t>(std::clamp(rounded(frac * 255.0), 0, 255));
    gfx::Surface copy = gfx::copy_surface(sprite);
    gfx::multiply(copy.get(), {level, level, level, 255});
    it = _dim.emplace(key, std::move(copy)).first;
  }
  return it->second.get();
}

void SkillEffect::_blit_additive(SDL_Surface* surface, SDL_Surface* sprite, std::pair<int, int> at,
                                 const std::string& dim_key) {
  // A gain of 2.5 makes two full passes and one at half strength; a gain of 0 draws nothing.
  const int whole = static_cast<int>(std::trunc(gain));
  const double frac = gain - whole;
  for (int pass = 0; pass < whole; ++pass) gfx::add_onto(sprite, surface, at.first, at.second);
  // A fraction this small is about one colour level in 255, too little to be worth a copy.
  if (frac > 0.004) gfx::add_onto(_dimmed(sprite, dim_key, frac), surface, at.first, at.second);
}

void SkillEffect::draw(SDL_Surface* surface, std::pair<int, int> cam) {
  // Cleared before the early returns, so a finished cast or a waiting part reports no light from
  // an earlier frame.
  light = 0.0;
  for (auto& p : parts) p->light = 0.0;
  if (done_ || (!ani && !sheet_only)) return;
  for (auto& p : parts) {
    const double u = t - p->delay;
    // A part draws only inside its own window. This comes before the check on this effect's own
    // length, so a part can go on after the main art has ended.
    if (u >= 0.0 && u < p->own_duration()) p->draw(surface, cam);
  }
  if (sheet_only) {
    if (t < own_duration()) _draw_sheet(surface, cam);
    return;
  }
  if (t >= own_duration()) return;
  const int i = frame_index();

  struct Item {
    const Layer* layer;
    double x, y;
  };
  std::vector<Item> placed;
  // A single copy's layers already carry offsets from the target, so they skip `_place` and with
  // it the layout scales and the shift.
  if (_cell) {
    if (auto it = _cell->find(i); it != _cell->end()) {
      for (const Placed& p : it->second) {
        placed.push_back(
            {&p.layer, target.x + (_flip ? -p.dx : p.dx) * art_scale, target.y + p.dy * art_scale});
      }
    }
  } else {
    std::vector<const Layer*> layers;
    for (const Layer& l : ani->frames[static_cast<std::size_t>(i)].layers) layers.push_back(&l);
    // Sorted through pointers, leaving the script's frame untouched; equal orders keep their place
    // in the file.
    std::stable_sort(layers.begin(), layers.end(),
                     [](const Layer* a, const Layer* b) { return a->order < b->order; });
    for (const Layer* l : layers) {
      // Depth lifts a layer: it is taken, scaled, from y.
      const FxPoint at = _place(l->x, l->y - l->depth * depth_scale);
      placed.push_back({l, at.x, at.y});
    }
  }
  for (const Item& item : placed) {
    const Layer& layer = *item.layer;
    CellOffset off;
    if (!_cell && !_cells.empty()) {
      const auto k = _cell_of.find(layer.order);
      off = cell_offsets(k == _cell_of.end() ? -1 : k->second);
    }
    // `art_scale` is left out because `_sprite` multiplies it in itself; the key below has to
    // include it.
    const double s = sprite_scale * off.scale;
    auto [sprite, anchor] = _sprite(layer.sheet, layer.frame, _flip, s);
    if (!sprite) continue;
    const double x = item.x + off.dx * art_scale;
    const double y = item.y + off.dy * art_scale;
    // Cut in field coordinates before the camera is taken off, so a moving camera does not change
    // which way a fraction is cut.
    const int ax = cut(x - anchor.first) - cam.first;
    const int ay = cut(y - anchor.second) - cam.second;
    const int n = _len[static_cast<std::size_t>(layer.sheet)];
    // Light grows with the area, hence the scale twice: at scale 2 a frame gives four times its
    // light.
    light += frame_light(*assets_, _sheets[static_cast<std::size_t>(layer.sheet)],
                         std::clamp(layer.frame, 0, n - 1)) *
             s * s * gain;
    // The prefix keeps dimmed copies apart from the scaled and mirrored pictures in the same map.
    const std::string key = "d|" + std::to_string(layer.sheet) + "|" + std::to_string(layer.frame) + "|" +
                            (_flip ? "1" : "0") + "|" + scale_key(s * art_scale);
    _blit_additive(surface, sprite, {ax, ay}, key);
  }
}

void SkillEffect::_draw_sheet(SDL_Surface* surface, std::pair<int, int> cam) {
  // Works out its own frame, because `frame_index` gives 0 without a script. At 1/15 s a frame, t
  // = 0.5 shows frame 7.
  const double k = std::trunc(t / std::max(0.000001, frame_seconds()));
  const int i = static_cast<int>(std::clamp(k, 0.0, static_cast<double>(std::max(0, _frames - 1))));
  auto [sprite, anchor] = _sprite(0, i, false);
  if (!sprite) return;
  const int x = cut(target.x + shift.x * art_scale - anchor.first) - cam.first;
  const int y = cut(target.y + shift.y * art_scale - anchor.second) - cam.second;
  _blit_additive(surface, sprite, {x, y},
                 "g|" + std::to_string(i) + "|" + scale_key(sprite_scale * art_scale));
  light += frame_light(*assets_, _sheets[0], std::min(i, _len[0] - 1)) * sprite_scale * sprite_scale * gain;
}

// Averages the placed positions of each cell's layers in the current frame; layers in no cell are
// gathered under -1. A bare sheet or a single copy gives an empty map.
std::map<int, FxPoint> SkillEffect::cell_anchors() const {
  std::map<int, FxPoint> out;
  if (!ani || sheet_only || _cell) return out;
  std::map<int, std::pair<FxPoint, int>> sums;
  for (const Layer& l : ani->frames[static_cast<std::size_t>(frame_index())].layers) {
    const auto c = _cell_of.find(l.order);
    const int k = c == _cell_of.end() ? -1 : c->second;
    const FxPoint p = _place(l.x, l.y - l.depth * depth_scale);
    const CellOffset off = cell_offsets(k);
    auto& [sum, count] = sums[k];
    sum.x += p.x + off.dx * art_scale;
    sum.y += p.y + off.dy * art_scale;
    ++count;
  }
  // No division by zero: an entry exists only once a layer has been added to it.
  for (const auto& [k, s] : sums) out[k] = {s.first.x / s.second, s.first.y / s.second};
  return out;
}

// Pairs cells with points greedily: in each round the closest pair left, by horizontal plus
// vertical distance, is matched and removed. Cells at x 0 and 10 with points at 9 and 100 pair 10
// with 9 first, then 0 with 100. Returns how many cells were given a point.
int SkillEffect::snap_cells(const std::vector<std::pair<double, double>>& first,
                            const std::vector<std::pair<double, double>>& then) {
  if (!ani || sheet_only) return 0;
  const CellGroups groups = cell_groups(*ani);
  struct Candidate {
    int index;
    double x, y, scale;
  };
  std::vector<Candidate> free;
  for (std::size_t k = 0; k < groups.cells.size(); ++k) {
    // Only a cell with exactly one slot is moved; the others keep their offsets.
    if (groups.cells[k].size() != 1) continue;
    const FxPoint slot = groups.slots.at(groups.cells[k].front());
    const FxPoint at = _place(slot.x, slot.y);
    const CellOffset off = cell_offsets(static_cast<int>(k));
    free.push_back({static_cast<int>(k), at.x + off.dx, at.y + off.dy, off.scale});
  }
  int moved = 0;
  // `then` gets only the cells left over once the points in `first` have run out.
  for (const auto* points : {&first, &then}) {
    std::vector<std::pair<double, double>> pool = *points;
    while (!free.empty() && !pool.empty()) {
      std::size_t best_c = 0, best_p = 0;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t c = 0; c < free.size(); ++c) {
        for (std::size_t p = 0; p < pool.size(); ++p) {
          const double d = std::abs(free[c].x - pool[p].first) + std::abs(free[c].y - pool[p].second);
          // Strictly less, so on a tie the earlier cell and point win and the result is
          // repeatable.
          if (d < best) {
            best = d;
            best_c = c;
            best_p = p;
          }
        }
      }
      const Candidate cand = free[best_c];
      const auto point = pool[best_p];
      free.erase(free.begin() + static_cast<std::ptrdiff_t>(best_c));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best_p));
      const CellOffset off = cell_offsets(cand.index);
      _cells[cand.index] = {off.dx + point.first - cand.x, off.dy + point.second - cand.y, cand.scale};
      ++moved;
    }
  }
  return moved;
}

}  // namespace ks2::client::world::battle::skill_fx
