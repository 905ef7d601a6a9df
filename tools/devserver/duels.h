// The development server's side of the duels between the characters in play: one DuelDesk
// per conversation in the world, which seats the character in the server library's duels
// hall (server/world/duels.h: `KungFuHall`, the characters in play and the Kung Fu board
// on its store, whose week the world jobs close) as it comes in, sends the lines of the
// Kung Fu prizes the hall handed it, tells the hall where the character stands, and sends
// what the sentence it serves tells (server/world/prison.h). The challenges, the setting,
// the watches and the duel's rounds are the request layer's rows on server/world/duels.h
// and the fights registry.
#pragma once

#include <cstdint>
#include <optional>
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
  // Puts the character in play in the hall (on the core's loop thread), which hands over the
  // Kung Fu prizes it is owed.
  DuelDesk(ServerCore& core, StoredCharacter who, std::string name);
  // Takes the character out of the hall. Never throws.
  ~DuelDesk();
  DuelDesk(const DuelDesk&) = delete;
  DuelDesk& operator=(const DuelDesk&) = delete;

  // The character's standing told to the hall and its sentence served (server/world/prison.h).
  std::vector<Reply> tick(const DuelStanding& st, Clock::time_point now);
  std::optional<Clock::time_point> due() const;

 private:
  void tell(const DuelStanding& st);

  ServerCore& core_;
  StoredCharacter who_;
  std::optional<DuelStanding> told_;
  std::vector<std::string> prizes_;  // the prize lines handed over at the entry
};

}  // namespace ks2::devserver
