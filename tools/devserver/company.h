// Who stands with whom before an NPC, on the players in play (server/world/company.h): a
// character's talk in reach is kept on its record there (`Player::talk`), and left with its
// next talk, with a saved spot out of that NPC's reach, or when its conversation leaves the
// world. Beside it, the weddings being celebrated now.
//
// Kept by the server core in memory (nothing of it outlives the process); reached only on
// the core's loop thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/world/company.h"
#include "server/world/players.h"

namespace ks2::devserver {

class Company {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Company(server::world::Players& players) : players_(players) {}

  // The character talks to `npc` now (in reach of it), or to nobody; nothing for one out of
  // play.
  void talked(std::int64_t char_id, std::optional<std::int64_t> npc) {
    if (server::world::Player* p = players_.find(char_id)) p->talk = npc;
  }
  void left(std::int64_t char_id) { talked(char_id, std::nullopt); }
  // The NPC the character talks to, when any.
  std::optional<std::int64_t> with(std::int64_t char_id) const {
    const server::world::Player* p = players_.find(char_id);
    return p ? p->talk : std::nullopt;
  }
  // The asker and then the others that talk to the asker's NPC, lowest id first.
  std::vector<std::int64_t> party_of(std::int64_t char_id) const {
    return server::world::company_of(players_, char_id);
  }

  // A wedding's celebration: the couple, when it ends, and who has celebrated it.
  struct Celebration {
    std::int64_t a = 0, b = 0;
    std::string a_name, b_name;
    Clock::time_point until{};
    std::set<std::int64_t> celebrated;
  };
  // The celebrations still running at `now`, the newest last (ended ones are dropped).
  std::vector<Celebration>& celebrations(Clock::time_point now) {
    std::erase_if(celebrations_, [now](const Celebration& c) { return c.until <= now; });
    return celebrations_;
  }

 private:
  server::world::Players& players_;
  std::vector<Celebration> celebrations_;
};

}  // namespace ks2::devserver
