// The seam through which a fight's round playback plays a skill cast's art: it asks the
// installed maker for one CastArt per placement, advances and draws it every frame,
// plays its sound cues as its clock reaches them and drops it once it is done. The skill
// effect module installs its maker (skill_fx::install); until then no cast shows art.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace ks2::client::assets::loader {
class AssetStore;
}

namespace ks2::client::world::battle {

// One timed sound clip of a cast: seconds after the cast's zero, the clip's cache key
// ("<sheet>#wave<n>") and its WAVE bytes.
struct CastCue {
  double at = 0.0;
  std::string key;
  std::shared_ptr<const std::string> data;
};

struct CastRequest {
  std::int64_t bank = 0;
  std::pair<double, double> caster;
  std::vector<std::pair<double, double>> target;  // centred on their mean; empty: the caster
  bool single = false;                            // draw the earliest cell only
  std::int64_t skill = 0;
  double art_scale = 1.0;
  double pace = 1.0;
};

class CastArt {
 public:
  virtual ~CastArt() = default;
  // Advances the clock; false once the cast is over.
  virtual bool update(double dt) = 0;
  virtual void draw(SDL_Surface* surface, std::pair<int, int> cam) = 0;
  virtual bool done() const = 0;
  virtual double clock() const = 0;
  // Seconds the whole cast holds the field.
  virtual double duration() const = 0;
  // The light drawn in the last drawn frame (it drives the field's shake).
  virtual double total_light() const = 0;
  // The merged tuning record the cast plays with (its scene fields arm the scene).
  virtual const core::Json& tuning() const = 0;
  // The sound still to play, earliest first; each frame the playback plays the cues now
  // due, reading them in order, and then drops them from the front at once.
  virtual std::vector<CastCue>& cues() = 0;
  // Moves the single-layer cells onto the points (nearest first); how many moved.
  virtual int snap_cells(const std::vector<std::pair<double, double>>& first,
                         const std::vector<std::pair<double, double>>& then = {}) = 0;
};

// Builds the art of one placement; nothing when the bank has no art to draw.
using CastArtMaker = std::function<std::unique_ptr<CastArt>(assets::loader::AssetStore&, const CastRequest&)>;
CastArtMaker& cast_art_maker();

}  // namespace ks2::client::world::battle
