// The fight's bag window hosted by the battle scene: the storage windows' battle bag,
// built for the scene's application and character at each opening, fed the scene's
// events, drawn over the battle (its hover card apart, when the screen draws it last), and
// dropped when it asks to close.
#include <memory>

#include "client/ui/panels/bag/battle.h"
#include "client/world/battle/bag.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

class HostedBag final : public BattlePanel {
 public:
  HostedBag(BattleScene& scene, std::unique_ptr<ui::panels::BattleBagWindow> window)
      : scene_(scene), window_(std::move(window)) {}

  // The scene's routing asks the window itself whether it took an event, asks to close
  // and covers a point, and closes it through the scene (which runs on_close once).
  bool handle_event(const Event& event) override {
    if (event.pos) pointer_ = *event.pos;
    return window_->handle_event(event);
  }
  bool want_close() const override { return window_->want_close; }
  bool covers(client::Point pos) const override { return window_->covers(pos); }
  void on_open() override { window_->on_open(); }
  void on_close() override { window_->on_close(); }

  void update(double dt) override {
    window_->update(dt);
    if (window_->want_close) scene_._close_bag();  // retires this panel after this call
  }

  void draw(SDL_Surface* surface) override { window_->draw(surface); }
  void draw_tip(SDL_Surface* surface) override {
    if (window_->tooltip && window_->covers(pointer_))
      window_->tooltip->draw_at(surface, window_->app, pointer_);
  }

 private:
  BattleScene& scene_;
  std::unique_ptr<ui::panels::BattleBagWindow> window_;
  client::Point pointer_{};
};

}  // namespace

void install_bag_window() {
  bag_window_maker() = [](BattleScene& scene, std::function<void(std::int64_t)> pick,
                          const std::string& actor) -> std::unique_ptr<BattleBagWindow> {
    if (scene.app() == nullptr) return nullptr;
    ui::Character who;
    who.id = static_cast<std::uint32_t>(scene.character().id);
    who.name = scene.character().name;
    auto window = ui::make_window<ui::panels::BattleBagWindow>(*scene.app(), who);
    window->battle_pick = std::move(pick);
    window->actor = actor;
    window->on_open();
    return std::make_unique<HostedBag>(scene, std::move(window));
  };
}

}  // namespace ks2::client::world::battle
