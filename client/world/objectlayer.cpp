/*
 * Holds the placements whose sheets loaded, sorted by y, with one Sheet per asset name shared
 * between them. The constructor lets no other placement into items, which is why later code looks
 * sheets up with at() and no test. One tick counter drives them all: drawing, listing pieces and
 * predicting the next change take the frame from frame_index and its box from placed_box, so their
 * answers agree.
 */
#include "client/world/objectlayer.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::world::objectlayer {

namespace {

// Where a placement's frame lies on the field, with the camera at cam.
SDL_Rect placed_box(const Placement& p, const npc::LazyFrames::Pair& frame, std::int64_t cam_x,
                    std::int64_t cam_y) {
  // The anchor is the pixel of the image that sits on the map point: x 500, camera 300 and anchor
  // 20 put the left edge at 180.
  const auto& [image, anchor] = frame;
  return {static_cast<int>(p.x - cam_x - anchor.first), static_cast<int>(p.y - cam_y - anchor.second),
          image->w, image->h};
}

int frame_count(assets::loader::AssetStore& assets, const std::string& rel) {
  const std::size_t n = npc::sheet(assets, rel).frames.size();
  // frame_index divides by the frame count, so an empty sheet must never get into the layer.
  if (n == 0) throw core::DecodeError(rel + " has no frames");
  return static_cast<int>(n);
}

}  // namespace

// The modulo keeps the start frame in range for a short sheet: with one frame, 1 % 1 is 0. It is
// the same frame that frame_index gives at tick 0.
Sheet::Sheet(assets::loader::AssetStore& assets, const std::string& rel)
    : frames(assets, rel, 0, frame_count(assets, rel)) {
  (void)frames.at(START_FRAME % static_cast<int>(frames.size()));
}

ObjectLayer::ObjectLayer(assets::loader::AssetStore& assets, const std::vector<Placement>& placements) {
  std::vector<Placement> sorted = placements;
  // The order has to come from a stable sort; std::sort promises nothing about placements with
  // equal y.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Placement& a, const Placement& b) { return a.y < b.y; });
  for (Placement& p : sorted) {
    const std::string rel = p.rel();
    if (!sheets_.contains(p.asset)) {
      try {
        // When the Sheet throws, emplace has not run, so no null entry is left under the asset.
        sheets_.emplace(p.asset, std::make_unique<Sheet>(assets, rel));
      } catch (const std::exception& e) {
        // draw uses the same map, so a sheet gets one log line across loading and drawing
        // together.
        if (!logged_[rel]) {
          logged_[rel] = true;
          core::log::get("ks2.objectlayer")->warn("{} left out of the zone: {}", rel, e.what());
        }
        continue;
      }
    }
    items.push_back(std::move(p));
  }
}

int ObjectLayer::frame_index(std::size_t n) const {
  const auto count = static_cast<std::int64_t>(n);
  // With 4 frames, ticks 0 and 1 show frame 1, ticks 2 and 3 frame 2, ticks 4 and 5 frame 3, and
  // ticks 6 and 7 frame 0.
  return static_cast<int>((START_FRAME + _tick / TICKS_PER_FRAME) % count);
}

int ObjectLayer::ticks_to_step(int within) const {
  for (const auto& [asset, sheet] : sheets_) {
    // All sheets change on the same tick, so the first one with more than one frame answers for
    // the rest. At tick 5 one tick is left, at tick 4 two.
    if (sheet && sheet->frames.size() > 1) {
      const auto left = TICKS_PER_FRAME - core::floor_mod(_tick, std::int64_t{TICKS_PER_FRAME});
      return static_cast<int>(std::min<std::int64_t>(left, within));
    }
  }
  return within;
}

int ObjectLayer::ticks_to_step(int within, const SDL_Rect& field, std::int64_t cam_x, std::int64_t cam_y) {
  const int left = ticks_to_step(within);
  // Either nothing animates or the change comes no sooner than the caller's limit, so no frame
  // needs decoding to find out where it lies.
  if (left == within) return within;
  for (const Placement& p : items) {
    npc::LazyFrames& frames = sheets_.at(p.asset)->frames;
    const std::size_t n = frames.size();
    if (n < 2) continue;
    const int now = frame_index(n);
    // The next frame counts as well as the present one, because boxes differ in size and anchor: a
    // change can bring an object into the field or take it out.
    for (const int k : {now, static_cast<int>((static_cast<std::size_t>(now) + 1) % n)}) {
      try {
        const SDL_Rect box = placed_box(p, frames.at(k), cam_x, cam_y);
        if (SDL_HasIntersection(&box, &field) == SDL_TRUE) return left;
      } catch (const std::exception&) {
        return left;  // a frame that cannot tell its box counts as seen
      }
    }
  }
  return within;
}

void ObjectLayer::draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y) {
  for (const Placement& p : items) {
    npc::LazyFrames& frames = sheets_.at(p.asset)->frames;
    // The try is inside the loop so that one bad frame does not stop the objects after it.
    try {
      const auto& frame = frames.at(frame_index(frames.size()));
      const SDL_Rect box = placed_box(p, frame, cam_x, cam_y);
      gfx::blit_blend(frame.first, surface, box.x, box.y);
    } catch (const std::exception& e) {
      const std::string rel = p.rel();
      if (!logged_[rel]) {
        logged_[rel] = true;
        core::log::get("ks2.objectlayer")
            ->error("{}: a frame does not decode ({}); it is left out", rel, e.what());
      }
    }
  }
}

std::vector<std::pair<const SDL_Surface*, SDL_Rect>> ObjectLayer::pieces(std::int64_t cam_x,
                                                                         std::int64_t cam_y) {
  std::vector<std::pair<const SDL_Surface*, SDL_Rect>> out;
  out.reserve(items.size());
  for (const Placement& p : items) {
    npc::LazyFrames& frames = sheets_.at(p.asset)->frames;
    try {
      const auto& frame = frames.at(frame_index(frames.size()));
      out.emplace_back(frame.first, placed_box(p, frame, cam_x, cam_y));
    } catch (const std::exception&) {
      // The empty entry keeps the list in step with items: entry i belongs to items[i].
      out.emplace_back(nullptr, SDL_Rect{});  // draw leaves it out and says so
    }
  }
  return out;
}

}  // namespace ks2::client::world::objectlayer
