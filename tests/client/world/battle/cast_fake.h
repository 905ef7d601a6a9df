// A cast effect of fixed figures for the cast and staging tests, and a maker that
// records every request it is asked for.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "client/world/battle/cast_art.h"

namespace ks2::client::world::battle::test_fixture {

class FakeCast : public CastArt {
 public:
  bool update(double dt) override {
    t += dt;
    return !done();
  }
  void draw(SDL_Surface*, std::pair<int, int>) override {}
  bool done() const override { return finished || t >= length; }
  double clock() const override { return t; }
  double duration() const override { return length; }
  double total_light() const override { return light; }
  const core::Json& tuning() const override { return record; }
  std::vector<CastCue>& cues() override { return cue_list; }
  int snap_cells(const std::vector<std::pair<double, double>>& first,
                 const std::vector<std::pair<double, double>>& then) override {
    snapped = {first, then};
    return static_cast<int>(first.size());
  }

  double t = 0.0;
  double length = 1.0;
  double light = 0.0;
  bool finished = false;
  core::Json record = core::Json::object();
  std::vector<CastCue> cue_list{{0.0, "cue", nullptr}};
  std::pair<std::vector<std::pair<double, double>>, std::vector<std::pair<double, double>>> snapped;
};

// Installs a maker of FakeCasts for the life of the object, keeping every request.
struct FakeMaker {
  explicit FakeMaker(core::Json record = core::Json::object(), bool empty = false) {
    cast_art_maker() = [this, record, empty](assets::loader::AssetStore&, const CastRequest& r) {
      requests.push_back(r);
      auto fx = std::make_unique<FakeCast>();
      fx->record = record;
      fx->finished = empty;
      made.push_back(fx.get());
      return std::unique_ptr<CastArt>(std::move(fx));
    };
  }
  ~FakeMaker() { cast_art_maker() = nullptr; }
  std::vector<CastRequest> requests;
  std::vector<FakeCast*> made;
};

}  // namespace ks2::client::world::battle::test_fixture
