/*
 * Supplies the pet window with three callbacks: one makes an idling sprite, one finds the
 * south-east stand group of a sheet, and one draws the shadow. The sprite is a thin adapter around
 * a WorldNPC built from a made-up definition, whose facing is the group asked for. The first two
 * callbacks look up the asset store each time they are called and throw when there is none.
 */
#include "client/world/pet_portrait.h"

#include <algorithm>
#include <memory>

#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/pet/pet.h"
#include "client/world/npc_layer.h"
#include "client/world/shadow.h"
#include "core/error.h"

namespace ks2::client::world::pet_portrait {

namespace {

using ui::panels::IdleSprite;

class NpcIdle final : public IdleSprite {
 public:
  NpcIdle(assets::loader::AssetStore& assets, std::int64_t file, int group)
      : npc_(assets, definition(file, group)) {}

  std::int64_t file() const override { return npc_.d->file; }
  void step_tick() override { npc_.step_tick(); }
  Frame current() override {
    const auto [surface, anchor] = npc_._current();
    // The frame's place in the loop, by the loop's own fetched slots.
    int index = 0;
    // _current() gives a surface but no index, so the index is found by comparing pointers.
    // Testing fetched() first means at() is called only on slots already filled; with no match the
    // index stays 0.
    auto& frames = npc_.frames();
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (frames.fetched(k) && frames.at(static_cast<std::int64_t>(k)).first == surface) {
        index = static_cast<int>(k);
        break;
      }
    }
    return {index, surface, anchor};
  }
  // Asks for each frame of the loop, fetched or not. An entry keeps its own slot number, so if
  // slot 1 fails the indexes run 0, 2.
  std::vector<Frame> frames() override {
    std::vector<Frame> out;
    auto& frames = npc_.frames();
    for (std::size_t k = 0; k < frames.size(); ++k) {
      try {
        const auto& [surface, anchor] = frames.at(static_cast<std::int64_t>(k));
        out.push_back({static_cast<int>(k), surface, anchor});
      } catch (const std::exception&) {
        // A frame that does not decode does not count towards the body.
      }
    }
    return out;
  }
  int shadow_canvas() override { return npc_.shadow_canvas(); }

 private:
  // Only the sheet number and the group matter here; the id and the name are left blank.
  static npc::NPCRef definition(std::int64_t file, int group) {
    auto d = std::make_shared<npc::NPCDef>();
    d->npc_id = 0;
    d->name.clear();
    d->file = file;
    d->facing = group;
    return d;
  }
  npc::WorldNPC npc_;
};

assets::loader::AssetStore& store_of(App& app) {
  // Both the asset service and its store may be null; either case ends in the same NotFoundError.
  assets::loader::AssetStore* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
  if (!store) throw core::NotFoundError("no asset store");
  return *store;
}

}  // namespace

int se_group(const npc::Sheet& mda) {
  const std::vector<npc::Group> stand = npc::idle_groups(mda);
  const int count = static_cast<int>(stand.size());
  // facing_order below is given four groups, so shorter sheets are settled here. For an empty one,
  // max(0, -1) gives 0 and the index is not negative.
  if (count < 4) return std::min(npc::DIR_SE, std::max(0, count - 1));
  const std::vector<npc::Group> first(stand.begin(), stand.begin() + 4);
  const npc::Facings order = npc::facing_order(mda, first);
  // The order is worked out from the first four groups, but the result must be a storage index, so
  // the chosen group is looked up again in the full list.
  const auto it = std::find(stand.begin(), stand.end(), order[npc::DIR_SE]);
  return it == stand.end() ? npc::DIR_SE : static_cast<int>(it - stand.begin());
}

int se_group(assets::loader::AssetStore& assets, std::int64_t file) {
  return se_group(npc::sheet(assets, npc::world_sheet(file)));
}

// The callbacks capture nothing and receive the App with each call, so this can run before an
// asset store exists.
void install() {
  ui::panels::PortraitArt art;
  art.sprite = [](App& app, std::int64_t file, int group) -> std::unique_ptr<IdleSprite> {
    return std::make_unique<NpcIdle>(store_of(app), file, group);
  };
  art.se_group = [](App& app, std::int64_t file) { return se_group(store_of(app), file); };
  art.shadow = [](SDL_Surface* surface, double canvas, int x, int y) { shadow::draw(surface, canvas, x, y); };
  ui::panels::set_portrait_art(std::move(art));
}

}  // namespace ks2::client::world::pet_portrait
