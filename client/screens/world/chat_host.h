// The world's side of the chat (chat_host.cpp): the host the chat bar asks, the bar
// plugged into the world's input and drawing hooks, the whisper target and the player card.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/screens/world/chat.h"

namespace ks2::client::world::players {
struct Presence;
}

namespace ks2::client::screens::world {

class WorldScreen;

class WorldChat {
 public:
  explicit WorldChat(WorldScreen& world) : world_(world) {}
  // Builds the bar and plugs it into the input and drawing hooks (construction).
  void install();
  // The link an item or a pet makes in the line being typed (the bar's answer).
  std::optional<bool> link_to_chat(std::string_view kind, std::int64_t slot, std::string_view name);
  // The chat window's whisper pick: confirmed in a System line, the tab turned to PM.
  void pm_target_set(const std::string& name, std::uint32_t char_id);
  // A right click on another player: the whisper target; a left click: their card.
  // (The routing finds the player under the press.)
  bool pm_player(const std::string& name, std::uint32_t id);
  bool player_info(const client::world::players::Presence& rec);

  std::unique_ptr<ChatBar> bar;
  // The whisper target (the chat window's when it is the real one).
  std::optional<std::pair<std::string, std::uint32_t>> pm_target;

 private:
  WorldScreen& world_;
  std::unique_ptr<ChatHost> host_;
};

}  // namespace ks2::client::screens::world
