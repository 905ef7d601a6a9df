// Who stands with whom before an NPC, on the players in play (server/world/company.h): a
// character's talk in reach is kept on its record there (`Player::talk`), and left with its
// next talk, with a saved spot out of that NPC's reach, or when its conversation leaves the
// world.
//
// Kept by the server core in memory (nothing of it outlives the process); reached only on
// the core's loop thread.
#pragma once

#include <cstdint>
#include <optional>

#include "server/world/players.h"

namespace ks2::devserver {

class Company {
 public:
  explicit Company(server::world::Players& players) : players_(players) {}

  // The character talks to `npc` now (in reach of it), or to nobody; nothing for one out of
  // play.
  void talked(std::int64_t char_id, std::optional<std::int64_t> npc) {
    if (server::world::Player* p = players_.find(char_id)) p->talk = npc;
  }
  // The NPC the character talks to, when any.
  std::optional<std::int64_t> with(std::int64_t char_id) const {
    const server::world::Player* p = players_.find(char_id);
    return p ? p->talk : std::nullopt;
  }

 private:
  server::world::Players& players_;
};

}  // namespace ks2::devserver
