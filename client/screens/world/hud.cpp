// The world screen's HUD: the HUD module plugged into the WorldHud seam, and what the
// world does with a click on it.
#include <algorithm>
#include <string>

#include "client/app.h"
#include "client/screens/hud.h"
#include "client/screens/world/world.h"
#include "client/net/session.h"
#include "client/ui/manager.h"
#include "client/ui/panels/guild.h"
#include "client/ui/panels/party.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

class BuiltHud final : public WorldHud {
 public:
  BuiltHud(App& app, ui::Character character, hud::HUD::OnAction on_action)
      : hud_(app, std::move(character), std::move(on_action)) {}
  void update(double dt) override { hud_.update(dt); }
  void draw(SDL_Surface* surface, const std::string& zone_label, std::pair<std::int64_t, std::int64_t> coord) override {
    hud_.draw(surface, zone_label, {static_cast<int>(coord.first), static_cast<int>(coord.second)});
  }
  bool handle_event(const Event& event) override { return hud_.handle_event(event); }
  bool battle_friends_event(const Event& event) override { return hud_.battle_friends_event(event); }
  void draw_battle_friends(SDL_Surface* surface) override { hud_.draw_battle_friends(surface); }
  void draw_strip(SDL_Surface* surface) override { hud_.draw_strip(surface); }
  std::optional<std::string> look() override { return hud_.look(); }
  bool covers(Point pos) const override { return hud_.covers(pos); }
  void set_reborn(std::int64_t reborn) override { hud_.set_reborn(static_cast<int>(reborn)); }
  void cancel_press() override { hud_.cancel_press(); }
  int channel() const override { return hud_.channel; }
  void set_channel(int index) override { hud_.channel = index; }
  std::optional<std::string> hit(Point pos) const override { return hud_._hit(pos); }
  void clear_hover() override { hud_.clear_hover(); }

 private:
  hud::HUD hud_;
};

}  // namespace

std::unique_ptr<WorldHud> make_world_hud(App& app, ui::Character character, std::function<void(const std::string&)> on_action) {
  return std::make_unique<BuiltHud>(app, std::move(character), std::move(on_action));
}

namespace {
constexpr std::string_view PARTY_FLAG_NOT_BUILT = "Raising a party flag is not built yet.";
}  // namespace

void WorldScreen::_hud_action(const std::string& key) {
  if (key.starts_with("drink:")) {
    _drink(key.substr(6));
    return;
  }
  // The channel tab turns its menu over; the nine diamonds are the chat bar's.
  if (key == "channel_menu") {
    if (chat_bar) chat_bar->chat_menu_open = !chat_bar->chat_menu_open;
    return;
  }
  if (key.size() > 5 && key.starts_with("quick") &&
      std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Only the nine diamonds, quick0 to quick8, press a button; any other number (a
    // tenth, a run of digits no int holds) is logged and does nothing.
    if (key.size() == 6 && key[5] <= '8') {
      if (chat_bar) chat_bar->_chat_button(key[5] - '0');
    } else {
      core::log::get("ks2.world")->warn("HUD action {}: no such quick button", key.substr(0, 40));
    }
    return;
  }
  // What has no module yet says so in the player's words rather than doing nothing.
  if (const auto words = unbuilt_action(key)) {
    core::log::get("ks2.world")->info("HUD action {}: {}", key, *words);
    toast_.show(*words);
    return;
  }
  if (!windows) return;
  if (key == "party") {
    // In a party the banner toggles the party window, straight to the applicants when the
    // character leads and some wait; outside one it is the party flag's click mode.
    const net::Session* s = app->session ? app->session->real() : nullptr;
    if (!s || !s->in_party()) {
      core::log::get("ks2.world")->info("HUD action party outside a party: {}", PARTY_FLAG_NOT_BUILT);
      toast_.show(std::string(PARTY_FLAG_NOT_BUILT));
      return;
    }
    windows->toggle("party");
    if (windows->is_open("party") && s->is_party_leader(static_cast<std::uint32_t>(char_.id)) && !s->party->applicants.empty()) {
      if (auto* w = dynamic_cast<ui::panels::PartyWindow*>(windows->get("party"))) w->open_list();
    }
    return;
  }
  if (key == "guild") return ui::panels::guild_button(*windows);
  windows->toggle(key);
}

std::optional<std::string> unbuilt_action(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> NOTICES[] = {
      {"give", "Giving to another player is not built yet."},
      {"trade", "Trading with another player is not built yet."},
      {"pvp", "Duels are not built yet."},
  };
  for (const auto& [k, words] : NOTICES)
    if (k == key) return std::string(words);
  return std::nullopt;
}

}  // namespace ks2::client::screens::world
