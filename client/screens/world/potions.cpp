// Drinking from the HUD's grooves, and the automatic potion the world drives.
#include "client/world/potions.h"

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/shell/services.h"
#include "core/log.h"
#include "rules/items/catalog.h"

namespace ks2::client::screens::world {

namespace potions = cw::potions;

namespace {

// Null when the app holds no session or the session's real() gives none, so tick and _drink test
// the result before they use it.
net::Session* real_session(App& app) {
  return app.session ? app.session->real() : nullptr;
}

class PotionRule final : public WorldAutoPot {
 public:
  std::optional<std::string> tick(App& app, double dt, bool in_battle,
                                  const std::set<std::int64_t>& held) override {
    net::Session* s = real_session(app);
    if (!s) return std::nullopt;
    const auto bar = rule_.tick(*s, dt, in_battle, held);
    // The tick leaves what was drunk, and for whom, in the rule's own fields, so they are read
    // only after it; a bar without a drunk item gives no line.
    if (!bar || !rule_.drunk) return std::nullopt;
    return potions::AutoPot::drank_line(rules::items::get(*rule_.drunk)->name, *bar, rule_.drunk_for_pet,
                                        rule_._drinks);
  }
  std::string toggle(App& app) override {
    const auto mode = rule_.toggle();
    // Only the step to BOTH asks for a drink at once; the other modes just return their notice.
    if (mode == potions::AutoPot::BOTH) rule_.request(real_session(app));
    return std::string(potions::AutoPot::mode_text(mode));
  }
  void request(App& app) override { rule_.request(real_session(app)); }

 private:
  potions::AutoPot rule_;
};

}  // namespace

void install_potions() {
  autopot_maker() = [] { return std::make_unique<PotionRule>(); };
}

void WorldScreen::_drink(std::string_view groove) {
  // Tested before the session, so a click during a fight gets its notice even with no session.
  if (battle) {
    toast_.show("Not in a fight.");
    return;
  }
  net::Session* session = real_session(*app);
  if (!session) return;
  // An std::invalid_argument from the drink ends as a logged warning; other exceptions pass
  // through to the caller.
  try {
    potions::drink(*session, groove, [this](std::string_view line) { toast_.show(line); });
  } catch (const std::invalid_argument& e) {
    core::log::get("ks2.world")->warn("HUD drink: {}", e.what());
  }
}

}  // namespace ks2::client::screens::world
