// The world's side of the battle seam: the battle module's scene behind WorldBattle, with
// the world HUD's strip and the world's speech boxes and faces handed to it, installed as
// the world's battle maker at start-up.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/panels/pet/pet.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/bag.h"
#include "client/world/battle/pet_row.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

namespace cb = cw::battle;

// The world HUD as the battle sees it.
class HudStrip final : public cb::BattleHud {
 public:
  // The HUD is borrowed and must outlive this object. It is never null here, because SceneSeat
  // makes a strip only when it was given a HUD, so the calls below go through unchecked.
  explicit HudStrip(WorldHud* hud) : hud_(hud) {}
  bool handle_event(const Event& event) override { return hud_->handle_event(event); }
  void draw(SDL_Surface* surface) override { hud_->draw_strip(surface); }
  void clear_hover() override { hud_->clear_hover(); }
  std::optional<std::string> look() override { return hud_->look(); }

 private:
  WorldHud* hud_;
};

// The world's speech boxes and faces as the battle draws them over fighters.
class WorldFaces final : public cb::SpeechBubbles, public cb::FaceApi {
 public:
  // The layer is borrowed and may be null. Then draw does nothing and active answers false, while
  // the face and text calls still work because they do not use the layer.
  explicit WorldFaces(cw::bubbles::BubbleLayer* layer) : layer_(layer) {}
  void draw(SDL_Surface* surface, std::int64_t who, int x, int top) override {
    if (layer_) layer_->draw(surface, who, x, top);
  }
  bool active(std::int64_t who) const override { return layer_ && layer_->active(who); }
  gfx::Surface icon(int face, int size) override {
    const ui::emoticons::FaceSurface f = ui::emoticons::icon(face, size);
    // The caller receives a surface of its own, independent of the one looked up, or null when the
    // face has no icon.
    return f ? gfx::copy_surface(f.get()) : nullptr;
  }
  std::optional<int> code_of(int face) override { return ui::emoticons::code_of(face); }
  std::string token(int code) override { return ui::emoticons::token(code); }
  gfx::Surface render(std::string_view text) override { return cw::bubbles::render(text); }

 private:
  cw::bubbles::BubbleLayer* layer_;
};

// The target markers' look-ups: the scene's own hit tests and order questions, the ones
// its clicks answer by.
class SceneTargets final : public cb::TargetQueries {
 public:
  // This class holds no state: each question carries its scene and is passed to that scene's own
  // method, so markers and clicks cannot disagree about a target.
  cb::Unit* enemy_at(const cb::BattleScene& scene, Point pos) const override { return scene._enemy_at(pos); }
  cb::Unit* ally_at(const cb::BattleScene& scene, Point pos) const override { return scene._ally_at(pos); }
  std::optional<std::string> click_row(const cb::BattleScene& scene, const cb::Unit* unit) const override {
    return scene._click_row(unit);
  }
  bool aimed_armed(const cb::BattleScene& scene) const override { return scene._aimed_armed(); }
  bool armed_wants_ally(const cb::BattleScene& scene) const override { return scene._armed_wants_ally(); }
  bool pet_aimed_armed(const cb::BattleScene& scene) const override { return scene._pet_aimed_armed(); }
  bool pet_armed_wants_ally(const cb::BattleScene& scene) const override {
    return scene._pet_armed_wants_ally();
  }
};

// Joins one battle scene to the interface the world knows. It owns the scene together with the
// adapters the scene calls back into, and nearly every method below forwards straight to it.
class SceneSeat final : public WorldBattle {
 public:
  // Members are built in the order they are declared, not in the order of this list. strip_ must
  // therefore stay declared ahead of scene_, whose constructor takes its pointer. Without a HUD
  // the strip is null and the scene is given a null pointer.
  SceneSeat(App& app, const PlayCharacter& who, std::uint32_t background,
            const std::vector<net::session::FightMember>& members, gfx::Surface snapshot, WorldHud* hud,
            bool spectate, cw::bubbles::BubbleLayer* bubbles)
      : strip_(hud ? std::make_unique<HudStrip>(hud) : nullptr),
        faces_(bubbles),
        scene_(cb::host_of(app), who, background, members, snapshot.get(), strip_.get(), spectate) {
    // The scene keeps plain pointers to members of this object, so a SceneSeat must not be moved
    // or copied once built. The maker below holds it by unique_ptr, which leaves its address fixed
    // when ownership passes on.
    scene_.bubbles = &faces_;
    scene_.faces = &faces_;
    scene_.targets = &targets_;
    // Looked up afresh on each call, so the answer follows the current setting. A scene with no
    // auto battle memory counts as off.
    scene_.auto_on = [this] {
      const cb::AutoBattle* memory = scene_._auto();
      return memory && memory->on;
    };
  }

  void update(double dt) override { scene_.update(dt); }
  bool wants_world_frame() const override { return scene_.wants_world_frame(); }
  std::optional<std::int64_t> result_mode() const override { return scene_.result_mode(); }
  void provide_world_frame(gfx::Surface frame) override { scene_.provide_world_frame(std::move(frame)); }
  bool finished() const override { return scene_.finished(); }
  void feed(const net::session::FightEntry& entry) override { scene_.feed(entry); }
  void handle_event(const Event& event) override { scene_.handle_event(event); }
  void draw_field(SDL_Surface* surface) override { scene_.draw_field(surface); }
  void draw_ui(SDL_Surface* surface) override { scene_.draw_ui(surface); }
  void draw_tip(SDL_Surface* surface) override { scene_.draw_tip(surface); }
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface) override {
    return scene_.field_damage(surface);
  }
  void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) override {
    scene_.draw_field_areas(surface, areas);
  }
  // A constant answer: the scene is not consulted.
  bool field_in_any_area() const override { return true; }
  std::optional<std::vector<UiPart>> ui_parts() override { return scene_.ui_parts(); }
  // The player counts as choosing for as long as the scene has any window open.
  bool choosing() const override { return scene_.windows().any(); }
  void set_open_window(std::function<void(const std::string&)> open) override {
    scene_.open_window = std::move(open);
  }
  std::optional<net::session::FightEnd> end_record() const override { return scene_.result(); }
  std::vector<std::string> captured() const override { return scene_.captured_names(); }
  void play_restore(bool on_pet) override { scene_.play_restore(on_pet); }

 private:
  // Keep scene_ last among these members. Destruction runs in reverse order, so the scene goes
  // first, while the strip, faces and targets it points to are still alive.
  std::unique_ptr<HudStrip> strip_;
  WorldFaces faces_;
  SceneTargets targets_;
  cb::BattleScene scene_;
};

// The pet status window as the fight's change picker: the window lives outside the window
// manager, and the scene drives it through the battle's panel interface.
class PetPickerPanel final : public cb::BattlePanel {
 public:
  // Takes sole ownership of the window, so the window is destroyed together with the panel.
  explicit PetPickerPanel(std::unique_ptr<ui::panels::PetStatusWindow> window) : window_(std::move(window)) {}
  bool handle_event(const Event& event) override { return window_->handle_event(event); }
  void update(double dt) override { window_->update(dt); }
  void draw(SDL_Surface* surface) override { window_->draw(surface); }
  // The window asks to be closed by setting a flag. It is only reported here; closing is left to
  // whoever polls the panel.
  bool want_close() const override { return window_->want_close; }
  bool covers(Point pos) const override { return window_->covers(pos); }
  // The window was opened when it was made; only its close is passed on.
  void on_close() override { window_->on_close(); }

 private:
  std::unique_ptr<ui::panels::PetStatusWindow> window_;
};

}  // namespace

// Fills two maker slots, one for the pet change picker and one for the battle itself, and installs
// the bag window. It has to run before the first fight. Neither maker captures anything, so both
// work from their arguments alone and hold no screen or app alive.
void install_battle_scene() {
  cb::change_picker_maker() = [](cb::BattleScene& scene, std::function<void(const net::session::Pet&)> pick,
                                 std::size_t row) -> std::unique_ptr<cb::BattlePanel> {
    // The picker is built from the app, so a scene without one gets no panel and the caller has to
    // accept null.
    if (!scene.app()) return nullptr;
    // The scene's character is of a different type from the one the picker takes, so the fields
    // are copied by hand. Any field not set here keeps its default, and the id is narrowed to 32
    // bits.
    net::session::Character who;
    who.id = static_cast<std::uint32_t>(scene.character().id);
    who.name = scene.character().name;
    who.cls = scene.character().cls;
    who.gender = scene.character().gender;
    who.level = scene.character().level;
    who.reborn = scene.character().reborn;
    return std::make_unique<PetPickerPanel>(
        ui::panels::make_pet_picker(*scene.app(), who, std::move(pick), row));
  };
  cb::install_bag_window();  // the BAG order opens the storage windows' fight bag
  battle_maker() = [](App& app, const PlayCharacter& who, std::uint32_t background,
                      const std::vector<net::session::FightMember>& members, gfx::Surface snapshot,
                      WorldHud* hud, bool spectate,
                      cw::bubbles::BubbleLayer* bubbles) -> std::unique_ptr<WorldBattle> {
    // Checked before anything is built: with no asset store the fight is declined with a warning.
    // Null is this maker's answer for a fight that cannot be shown, and its caller must be ready
    // for it.
    if (!app.assets || !app.assets->store()) {
      core::log::get("ks2.world")->warn("a fight started but this build holds no art to show it");
      return nullptr;
    }
    // Building the scene may throw. Members already built are then unwound, the reason is logged
    // and null is returned, as for missing art. Only exceptions derived from std::exception are
    // caught; others pass through to the caller.
    try {
      return std::make_unique<SceneSeat>(app, who, background, members, std::move(snapshot), hud, spectate,
                                         bubbles);
    } catch (const std::exception& e) {
      core::log::get("ks2.world")
          ->error(
              "the fight cannot be shown ({}); the world stays up; reinstall the game's art if this keeps "
              "happening",
              e.what());
      return nullptr;
    }
  };
}

}  // namespace ks2::client::screens::world
