// The development server's side of the duels between the characters in play. The hall
// (server/world/duels.h: `KungFuHall`, the characters in play and the Kung Fu board on its
// store, whose week the world jobs close) seats a connection's character as it enters the
// world and hears where it stands at each tick, and the sentence it serves is served there
// (server/serve/conversation.h); the challenges, the setting, the watches and the duel's
// rounds are the request layer's rows on server/world/duels.h and the fights registry.
// `DuelDesk` is a seat in the hall alone, for a character the world seats without a
// connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/world/duels.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

class ServerCore;

// The duel rules' names the development world reads (server/world/duels.h).
inline constexpr std::string_view BLOOD_EFFECT = server::world::BLOOD_EFFECT;
inline constexpr std::string_view JAILED_FOR_KILLS = server::world::JAILED_FOR_KILLS;

// What a conversation tells the hall of its character: where it stands (map, x, y) and
// whether it stands in a fight of the server's registry.
using server::world::DuelStanding;

class DuelDesk {
 public:
  // Puts the character in the hall (on the core's loop thread), which hands over the Kung Fu
  // prizes it is owed.
  DuelDesk(ServerCore& core, StoredCharacter who, std::string name);
  // Takes the character out of the hall. Never throws.
  ~DuelDesk();
  DuelDesk(const DuelDesk&) = delete;
  DuelDesk& operator=(const DuelDesk&) = delete;

  // The prize lines the hall handed over at the seat.
  const std::vector<std::string>& prizes() const { return prizes_; }

 private:
  ServerCore& core_;
  StoredCharacter who_;
  std::vector<std::string> prizes_;
};

}  // namespace ks2::devserver
