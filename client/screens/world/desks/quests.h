// The quest desk: the server's quest snapshot, picks and treasure spots taken into the
// quest log, give-up answers told in the notice box, an open NPC page filled again when a
// push its placeholders read lands, the Messenger's page after a hand-over, the spawn
// layer after a spawn push; and the quests that come by themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

class QuestDesk final : public Desk {
 public:
  explicit QuestDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;
  // Once a frame: the quests that come by themselves at the character's level (each asked
  // at most once: the quest log's guard).
  void check_auto_quests();
  // An open NPC page is filled again when its raw text holds one of `keys`.
  void refresh_page(std::span<const std::string_view> keys);

 private:
  WorldScreen& world_;
  std::optional<std::tuple<std::int64_t, std::size_t, bool>> auto_quest_key_;
  std::int64_t events_seen_ = -1, zadud_seen_ = -1, my_rumors_seen_ = -1;
};

}  // namespace ks2::client::screens::world
