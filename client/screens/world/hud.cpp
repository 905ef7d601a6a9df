// The world screen's HUD: the HUD module plugged into the WorldHud seam, and what the
// world does with a click on it.
#include "client/screens/hud.h"

#include <algorithm>
#include <string>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/guild/guild.h"
#include "client/ui/panels/party.h"
#include "client/ui/shortcuts.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

class BuiltHud final : public WorldHud {
 public:
  BuiltHud(App& app, ui::Character character, hud::HUD::OnAction on_action, hud::HUD::OnAction on_idle)
      : hud_(app, std::move(character), std::move(on_action)) {
    hud_.on_idle = std::move(on_idle);
  }
  void update(double dt) override { hud_.update(dt); }
  void draw(SDL_Surface* surface, const std::string& zone_label,
            std::pair<std::int64_t, std::int64_t> coord) override {
    hud_.draw(surface, zone_label, {static_cast<int>(coord.first), static_cast<int>(coord.second)});
  }
  bool handle_event(const Event& event) override { return hud_.handle_event(event); }
  bool battle_friends_event(const Event& event) override { return hud_.battle_friends_event(event); }
  void draw_battle_friends(SDL_Surface* surface) override { hud_.draw_battle_friends(surface); }
  void draw_strip(SDL_Surface* surface) override { hud_.draw_strip(surface); }
  std::optional<std::string> look() override { return hud_.look(); }
  std::optional<std::string> steady_look() override { return hud_.steady_look(); }
  std::vector<UiPart> parts() override { return hud_.parts(); }
  std::optional<double> next_change() const override { return hud_.next_change(); }
  std::optional<int> top_row_left() const override { return hud_.top_row_left(); }
  std::optional<SDL_Rect> battle_friends_area() const override {
    const auto r = hud_.battle_friends_rect();
    if (!r) return std::nullopt;
    return SDL_Rect{r->x, r->y, r->w, r->h};
  }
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

std::unique_ptr<WorldHud> make_world_hud(App& app, ui::Character character,
                                         std::function<void(const std::string&)> on_action,
                                         std::function<void(const std::string&)> on_idle) {
  return std::make_unique<BuiltHud>(app, std::move(character), std::move(on_action), std::move(on_idle));
}

void WorldScreen::_hud_action(const std::string& key) {
  auto log = core::log::get("ks2.world");
  if (key == "give") return modes.enter_give();
  if (key == "trade") return modes.enter_trade();
  if (key == "pvp") return modes.enter_pvp();
  // Unread friend mail: the reader shows the oldest message, each press the next one.
  if (key == "friends" && windows && link->friend_mail_waiting()) {
    if (ui::Window* w = windows->get("friendmail")) {
      if (auto* reader = dynamic_cast<ui::MailReader*>(w)) {
        reader->open_next();
      } else {
        log->info("HUD action friends: the friend-mail reader cannot show a message yet");
      }
      windows->open("friendmail");
    }
    return;
  }
  // The channel tab turns its menu over; the nine diamonds are the chat bar's.
  if (key == "channel_menu") {
    if (ChatBar* bar = world_chat.bar.get()) bar->chat_menu_open = !bar->chat_menu_open;
    return;
  }
  if (key.size() > 5 && key.starts_with("quick") &&
      std::all_of(key.begin() + 5, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Only the nine diamonds, quick0 to quick8, press a button; any other number (a
    // tenth, a run of digits no int holds) is logged and does nothing.
    if (key.size() == 6 && key[5] <= '8') {
      if (world_chat.bar) world_chat.bar->_chat_button(key[5] - '0');
    } else {
      log->warn("HUD action {}: no such quick button", key.substr(0, 40));
    }
    return;
  }
  if (key.starts_with("drink:")) {
    _drink(key.substr(6));
    return;
  }
  // Applicants wait for the guild's head: the guild and its management window open (not
  // toggled), the latter on its Approval list.
  if (key == "guild" && windows) return ui::panels::guild_button(*windows, link->guild_applicants_waiting());
  if (key != "party") {
    if (windows) windows->toggle(key);
    return;
  }
  // In a party the banner toggles the party window, straight to the applicants when the
  // character leads and some wait; outside one it is the party flag's pick.
  if (!link->in_party()) return modes.enter_flag();
  if (!windows) return;
  windows->toggle("party");
  if (windows->is_open("party") && link->is_party_leader(char_.id) && link->party_applicants_waiting()) {
    if (auto* w = dynamic_cast<ui::panels::PartyWindow*>(windows->get("party"))) w->open_list();
  }
}

}  // namespace ks2::client::screens::world
