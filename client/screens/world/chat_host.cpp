// The world's side of the chat: the host the chat bar asks (the windows, the HUD's tab,
// the chat window, the notice box, the session), the bar plugged into the input and
// drawing hooks, the whisper target and the player card, and the chat feed that hands
// new flagged lines to the speech boxes.
#include "client/screens/world/chat_host.h"

#include <algorithm>

#include "client/assets/audio.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/manager.h"
#include "client/world/players.h"
#include "core/peer_log.h"

namespace ks2::client::screens::world {

namespace {

// Names a player picked (the server's) and chat lines, in their senders' words.
const core::log::PeerLog& chat_lines() {
  static const core::log::PeerLog log("ks2.world.chat", "chat lines");
  return log;
}

// The PM tab: the place of the PM channel in the tab's channel order.
constexpr int PM_TAB = 5;

class WorldChatHost final : public ChatHost {
 public:
  explicit WorldChatHost(WorldScreen& w) : w_(w) {}

  bool talk_open() const override { return w_.dialog; }
  bool in_fight() const override { return w_.battle != nullptr; }
  bool fight_choosing() const override { return w_.battle && w_.battle->choosing(); }
  bool windows_want_keys() const override { return w_.windows && w_.windows->wants_keys(); }
  std::vector<std::string> open_windows() const override {
    return w_.windows ? w_.windows->order() : std::vector<std::string>{};
  }
  bool window_covers(Point pos) const override { return w_.windows && w_.windows->covers(pos); }
  void blur_windows() override {
    if (w_.windows) w_.windows->blur();
  }
  void toggle_window(std::string_view key) override {
    if (w_.windows) w_.windows->toggle(key);
  }

  bool has_hud() const override { return w_.hud != nullptr; }
  bool hud_covers(Point pos) const override { return w_.hud && w_.hud->covers(pos); }
  std::optional<std::string> hud_hit(Point pos) const override {
    return w_.hud ? w_.hud->hit(pos) : std::nullopt;
  }
  int channel() const override { return w_.hud ? w_.hud->channel() : 0; }
  void set_channel(int index) override {
    if (w_.hud) w_.hud->set_channel(index);
  }
  bool is_gm() const override { return w_.link->is_gm(); }

  bool chat_hidden() const override { return w_.app->chat && w_.app->chat->hidden(); }
  void chat_toggle_hidden() override {
    if (w_.app->chat) w_.app->chat->toggle_hidden();
  }
  bool chat_toggle_freeze() override { return window() && window()->toggle_freeze(); }
  int chat_grow_box() override { return window() ? window()->grow_box() : 0; }
  void chat_scroll_by(int n) override {
    if (window()) window()->scroll_by(n);
  }
  std::optional<std::pair<std::string, std::uint32_t>> pm_target() const override {
    if (const auto* c = window()) return c->pm_target;
    return w_.world_chat.pm_target;
  }
  void draw_chat_box(SDL_Surface* surface, const SDL_Rect& rect, bool fill) override {
    if (w_.app->chat) w_.app->chat->draw_mini(surface, rect, fill);
  }

  void notice(std::string_view text) override { w_.toast_.show(text); }
  bool say(std::uint32_t channel, std::string_view text, std::string_view target) override {
    return w_.link->say(channel, text, target);
  }
  void append_chat(std::vector<net::session::ChatLine> lines) override {
    if (auto* log = w_.link->chat_log()) {
      net::session::append_chat(*log, std::move(lines));
    } else {
      for (const auto& l : lines) chat_lines().info("chat (no session): {}", l.text);
    }
  }
  std::optional<Point> mouse() const override { return w_._mouse; }

 private:
  ui::chatwindow::ChatWindow* window() const {
    return dynamic_cast<ui::chatwindow::ChatWindow*>(w_.app->chat.get());
  }
  WorldScreen& w_;
};

}  // namespace

void WorldChat::install() {
  host_ = std::make_unique<WorldChatHost>(world_);
  bar = std::make_unique<ChatBar>(*host_);
  WorldHooks& hooks = world_.hooks;
  hooks.chat_focus_click = [this](const Event& e) { bar->_chat_focus_click(e); };
  hooks.chat_key = [this](const Event& e) { return bar->_chat_key(e); };
  hooks.chat_click = [this](const Event& e) { return bar->_chat_click(e); };
  hooks.chat_escape = [this] { return bar->_chat_escape(); };
  hooks.whisper = [this](cw::players::RemotePlayer& p) {
    (void)pm_player(p.name(), static_cast<std::uint32_t>(p.rec->id));
  };
  hooks.player_info = [this](cw::players::RemotePlayer& p) { (void)player_info(*p.rec); };
  hooks.draw_chat = [this](SDL_Surface* surface, bool fight) { bar->_draw_chat(surface, fight); };
  // The transparent box moves on its own (faces, blinking, new lines), and so do the
  // caret and the picker: a frame that shows one is always drawn.
  hooks.look = [this]() -> std::optional<std::string> {
    if (world_.app->chat && world_.app->chat->hidden()) return std::nullopt;
    auto line = bar->look();
    if (!line) return std::nullopt;
    return *line + "|" + std::to_string(world_.sysmsg.seq);
  };
}

std::optional<bool> WorldChat::link_to_chat(std::string_view kind, std::int64_t slot, std::string_view name) {
  return bar->link_to_chat(kind, slot, name);
}

// ---- The whisper target and the player card ------------------------------------------------

void WorldChat::pm_target_set(const std::string& name, std::uint32_t char_id) {
  pm_target = std::pair{name, char_id};
  chat_lines().info("whisper target: {} ({})", name, char_id);
  bar->_chat_local_system("#RWhisper target set to#N(#Y" + markup_safe(name) + "#N)#G" +
                          std::to_string(char_id));
  if (world_.hud) world_.hud->set_channel(PM_TAB);
}

bool WorldChat::pm_player(const std::string& name, std::uint32_t id) {
  pm_target = std::pair{name, id};
  // Set straight on the window: its hook would confirm a second time.
  if (auto* c = dynamic_cast<ui::chatwindow::ChatWindow*>(world_.app->chat.get()))
    c->pm_target = std::pair{name, id};
  chat_lines().info("whisper target (in the world): {} ({})", name, id);
  bar->_chat_local_system("#R" + markup_safe(name) + " #GID: " + std::to_string(id) + " #Rset as PM target.");
  if (world_.hud) world_.hud->set_channel(PM_TAB);
  if (world_.app->audio) world_.app->audio->play_effect("Button02");
  return true;
}

bool WorldChat::player_info(const cw::players::Presence& rec) {
  const std::string race =
      std::string(rec.gender != 0 ? "Female" : "Male") + " " +
      (rec.cls >= 0 && rec.cls < static_cast<std::int64_t>(net::session::CLASS_NAMES.size())
           ? std::string(net::session::CLASS_NAMES[static_cast<std::size_t>(rec.cls)])
           : std::string("?"));
  const std::vector<std::string> texts{"Name: " + markup_safe(rec.name), "ID: " + std::to_string(rec.id),
                                       "Race: " + race, "Level: " + std::to_string(rec.level)};
  std::vector<net::session::ChatLine> card;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto line = local_system_line(texts[i]);
    line.main = true;
    line.bare = i != 0;
    card.push_back(std::move(line));
  }
  host_->append_chat(std::move(card));
  if (world_.app->audio) world_.app->audio->play_effect("Button02");
  return true;
}

}  // namespace ks2::client::screens::world
