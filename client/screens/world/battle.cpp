// The world's side of the battle seam: the battle module's scene behind WorldBattle, with
// the world HUD's strip handed to it, installed as the world's battle maker at start-up.
#include <memory>
#include <utility>

#include "client/app.h"
#include "client/screens/world/world.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

namespace cb = cw::battle;

// The world HUD as the battle sees it.
class HudStrip final : public cb::BattleHud {
 public:
  explicit HudStrip(WorldHud* hud) : hud_(hud) {}
  bool handle_event(const Event& event) override { return hud_->handle_event(event); }
  bool covers(Point pos) const override { return hud_->covers(pos); }

 private:
  WorldHud* hud_;
};

class SceneSeat final : public WorldBattle {
 public:
  SceneSeat(App& app, const PlayCharacter& who, std::uint32_t background,
            const std::vector<net::session::FightMember>& members, gfx::Surface snapshot, WorldHud* hud,
            bool spectate)
      : strip_(hud ? std::make_unique<HudStrip>(hud) : nullptr),
        scene_(cb::host_of(app), who, background, members, snapshot.get(), strip_.get(), spectate) {}

  void update(double dt) override { scene_.update(dt); }
  bool wants_world_frame() const override { return scene_.wants_world_frame(); }
  std::optional<std::int64_t> result_mode() const override { return scene_.result_mode(); }
  void provide_world_frame(gfx::Surface frame) override { scene_.provide_world_frame(std::move(frame)); }
  bool finished() const override { return scene_.finished; }
  void feed(const net::session::FightEntry& entry) override { scene_.feed(entry); }
  void handle_event(const Event& event) override { scene_.handle_event(event); }
  void draw_field(SDL_Surface* surface) override { scene_.draw_field(surface); }
  void draw_ui(SDL_Surface* surface) override { scene_.draw_ui(surface); }

 private:
  std::unique_ptr<HudStrip> strip_;
  cb::BattleScene scene_;
};

}  // namespace

void install_battle_scene() {
  battle_maker() = [](App& app, const PlayCharacter& who, std::uint32_t background,
                      const std::vector<net::session::FightMember>& members, gfx::Surface snapshot, WorldHud* hud,
                      bool spectate) -> std::unique_ptr<WorldBattle> {
    if (!app.assets || !app.assets->store()) {
      core::log::get("ks2.world")->warn("a fight started but this build holds no art to show it");
      return nullptr;
    }
    try {
      return std::make_unique<SceneSeat>(app, who, background, members, std::move(snapshot), hud, spectate);
    } catch (const std::exception& e) {
      core::log::get("ks2.world")
          ->error("the fight cannot be shown ({}); the world stays up; reinstall the game's art if this keeps happening",
                  e.what());
      return nullptr;
    }
  };
}

}  // namespace ks2::client::screens::world
