/*
 * Works out the Talent Points a level earns and builds the table of uses per charged item, which
 * is the only state kept here.
 */
#include "rules/items/grants.h"

#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "rules/items/bond.h"
#include "rules/items/chests.h"

namespace ks2::rules::items {

std::int64_t dispel_talent(std::int64_t level) {
  const std::int64_t lv = std::clamp<std::int64_t>(level, 1, 160);
  // The exponent runs from 0 at level 1 to 1 at level 160, so both end figures come out exactly.
  // Level 54 gives 53/159, a third of the way: 100 * 168.47^(1/3), about 552.3, so 552.
  const double ratio =
      std::pow(static_cast<double>(DISPEL_TALENT_HIGH) / static_cast<double>(DISPEL_TALENT_LOW),
               static_cast<double>(lv - 1) / 159.0);
  return core::round_to<std::int64_t>(static_cast<double>(DISPEL_TALENT_LOW) * ratio);
}

const std::unordered_map<ItemType, std::int64_t>& CHARGES() {
  // Built once, on the first call, so the returned reference stays good for later callers.
  static const std::unordered_map<ItemType, std::int64_t> table = [] {
    std::unordered_map<ItemType, std::int64_t> t;
    for (ItemType w : WINDSEEKERS) t.insert_or_assign(w, 50);
    for (ItemType c : TELEPORT_CRYSTALS) t.insert_or_assign(c, 10);
    // The later families add their charged items, in the module's order.
    for (ItemType store : CONVENIENCE_STORES) t.insert_or_assign(store, 30);
    for (ItemType firework : CHARGED_FIREWORKS) t.insert_or_assign(firework, 3);
    t.insert_or_assign(ESPOUSAL_RINGS, ESPOUSAL_RING_CHARGES);
    return t;
  }();
  return table;
}

}  // namespace ks2::rules::items
