/*
 * Scans the players in play for those whose `talk` equals the asker's.
 */
#include "server/world/company.h"

namespace ks2::server::world {

std::vector<std::int64_t> company_of(const Players& players, std::int64_t character) {
  std::vector<std::int64_t> out{character};
  const Player* me = players.find(character);
  // Without this return, two players with no talk would compare equal below.
  if (!me || !me->talk) return out;
  for (const std::int64_t id : players.all()) {
    const Player* p = players.find(id);
    if (id != character && p && p->talk == me->talk) out.push_back(id);
  }
  return out;
}

}  // namespace ks2::server::world
