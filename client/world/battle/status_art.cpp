/*
 * Adapts statusfx to the StatusArt interface that fighters draw through, and answers which look a
 * status gives by searching the statusfx tables. install_status_art fills the shared
 * StatusArtMaker with two callbacks; before that, Unit::status_on adds no looping art and
 * Unit::flash_colour gives none. The table lookups do not depend on the installation.
 */
#include "client/world/battle/status_art.h"

#include <algorithm>
#include <string>

#include "client/world/battle/unit.h"
#include "client/world/spelleffect.h"
#include "client/world/statusfx.h"

namespace ks2::client::world::battle {

namespace {

class StatusArtOf final : public StatusArt {
 public:
  explicit StatusArtOf(statusfx::StatusEffect fx) : fx_(std::move(fx)) {}
  bool empty() const override { return fx_.empty(); }
  void update(double dt) override { fx_.update(dt); }
  void draw(SDL_Surface* surface, int x, int y) override { fx_.draw(surface, x, y); }

 private:
  statusfx::StatusEffect fx_;
};

}  // namespace

bool has_status_art(Status status) {
  return statusfx::STATUS_ART().contains(status);
}

bool status_flashes(Status status) {
  return statusfx::FLASH().contains(status);
}

bool status_greys(Status status) {
  return std::find(statusfx::GREY.begin(), statusfx::GREY.end(), status) != statusfx::GREY.end();
}

bool status_art_under(Status status) {
  return std::find(statusfx::UNDER.begin(), statusfx::UNDER.end(), status) != statusfx::UNDER.end();
}

const std::vector<Status>& RING_STATUSES() {
  // The lambda runs on the first call only, and the static keeps the returned reference valid for
  // wears_ring's default argument.
  static const std::vector<Status> ring = [] {
    std::vector<Status> out;
    for (Status id : BUFF_STATUSES)
      if (!has_status_art(id) && !status_flashes(id)) out.push_back(id);
    return out;
  }();
  return ring;
}

bool wears_ring(const std::set<Status>& buffs, const std::vector<Status>& ring) {
  return std::ranges::any_of(ring, [&](Status id) { return buffs.contains(id); });
}

void install_status_art() {
  StatusArtMaker maker;
  maker.art = [](assets::loader::AssetStore& assets, Status status, int anchor_y,
                 double scale) -> std::unique_ptr<StatusArt> {
    // Unit::status_on has no handler of its own, so a failed load ends here as null, which it
    // treats like art without frames: the status wears nothing.
    try {
      auto fx = std::make_unique<StatusArtOf>(statusfx::StatusEffect(assets, status, anchor_y, scale));
      if (fx->empty()) return nullptr;
      return fx;
    } catch (const std::exception& e) {
      // The report is keyed by the sheet chosen for this anchor, or by the status number when none
      // is chosen.
      const auto chosen = statusfx::sheet_for(status, anchor_y);
      spelleffect::report_unreadable(chosen ? chosen->first : std::to_string(status), e,
                                     "that status shows no art");
      return nullptr;
    }
  };
  maker.flash_colour = [](const std::vector<Status>& flashing, double t) -> std::optional<Rgb> {
    const auto c = statusfx::flash_colour(flashing, t);
    if (!c) return std::nullopt;
    return Rgb{(*c)[0], (*c)[1], (*c)[2]};
  };
  status_art_maker() = std::move(maker);
}

}  // namespace ks2::client::world::battle
