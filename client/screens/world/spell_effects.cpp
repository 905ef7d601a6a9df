// The spell effects put behind the world's and the battle's seams: the firework lit on
// the map, the level-up burst over the character, and the heal sparkle the battle plays
// over a fighter restored by an item.
#include <memory>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/battle/effects.h"
#include "client/world/spelleffect.h"

namespace ks2::client::screens::world {

namespace {

namespace fx = cw::spelleffect;

// Owns its effect and forwards to it unchecked, so it must be built from a non-null pointer;
// in_world sees to that.
class WorldOneShot final : public WorldEffect {
 public:
  explicit WorldOneShot(std::unique_ptr<fx::OneShot> e) : e_(std::move(e)) {}
  void update(double dt) override { e_->update(dt); }
  bool finished() const override { return e_->finished(); }
  void draw(SDL_Surface* surface, int cam_x, int cam_y) override { e_->draw(surface, cam_x, cam_y); }

 private:
  std::unique_ptr<fx::OneShot> e_;
};

class FieldOneShot final : public cw::battle::FieldEffect {
 public:
  explicit FieldOneShot(std::unique_ptr<fx::OneShot> e) : e_(std::move(e)) {}
  // The battle's seam has no separate finished(): one call advances the effect and returns true
  // while it still has something to play, false on the step that ends it.
  bool update(double dt) override {
    e_->update(dt);
    return !e_->finished();
  }
  // The battle hands over a single camera offset, used for x; y gets 0, so the effect's y is taken
  // as already on the surface.
  void draw(SDL_Surface* surface, int cam) override { e_->draw(surface, cam, 0); }

 private:
  std::unique_ptr<fx::OneShot> e_;
};

assets::loader::AssetStore* store_of(App& app) {
  return app.assets ? app.assets->store() : nullptr;
}
// Takes a pointer, unlike store_of, because the app captured by the heal sparkle may be null; the
// result is then null too.
audio::Audio* audio_of(App* app) {
  return app && app->audio ? app->audio->layer() : nullptr;
}

// An effect that could not be made stays null here instead of becoming a wrapper that would crash
// on its first update.
std::unique_ptr<WorldEffect> in_world(std::unique_ptr<fx::OneShot> e) {
  if (!e) return nullptr;
  return std::make_unique<WorldOneShot>(std::move(e));
}

}  // namespace

// Installing again simply replaces the four makers.
void install_spell_effects(App* app) {
  firework_maker() = [](App& a, std::uint32_t bank, double x, double y) -> std::unique_ptr<WorldEffect> {
    auto* store = store_of(a);
    if (!store) return nullptr;
    return in_world(fx::firework(*store, audio_of(&a), bank, x, y));
  };
  level_up_maker() = [](App& a, double x, double y) -> std::unique_ptr<WorldEffect> {
    auto* store = store_of(a);
    if (!store) return nullptr;
    return in_world(fx::level_up(*store, x, y));
  };
  // On the map the sparkle plays at a fixed scale of 1.0; in a fight the caller gives the scale.
  heal_maker() = [](App& a, double x, double y) -> std::unique_ptr<WorldEffect> {
    auto* store = store_of(a);
    if (!store) return nullptr;
    return in_world(fx::heal(*store, audio_of(&a), x, y, 1.0));
  };
  // This maker is given a store but no App, so it keeps the raw app pointer for the audio: the App
  // must outlive it or uninstall_spell_effects must run first.
  cw::battle::heal_sparkle_maker() = [app](assets::loader::AssetStore& store, double x, double y,
                                           double scale) -> std::unique_ptr<cw::battle::FieldEffect> {
    auto e = fx::heal(store, audio_of(app), x, y, scale);
    if (!e) return nullptr;
    return std::make_unique<FieldOneShot>(std::move(e));
  };
}

void uninstall_spell_effects() {
  firework_maker() = nullptr;
  level_up_maker() = nullptr;
  heal_maker() = nullptr;
  cw::battle::heal_sparkle_maker() = nullptr;
}

}  // namespace ks2::client::screens::world
