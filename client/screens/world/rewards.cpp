// The world screen's gold line, and the heal sparkle's maker that a module plugs in
// (quest payouts are the rewards desk's, a fight's gains the fight desk's).
//
// Nothing is predicted: every line answers a push. Main thread only.
#include "client/screens/world/world.h"

namespace ks2::client::screens::world {

HealMaker& heal_maker() {
  static HealMaker maker;
  return maker;
}

void WorldScreen::obtained_gold(std::int64_t amount) {
  sysmsg.gold(amount);
}

}  // namespace ks2::client::screens::world
