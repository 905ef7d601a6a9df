// The bag desk: equip refusals and consumed items.
#include "client/screens/world/desks/bag.h"

#include <array>
#include <cctype>
#include <string>

#include "client/net/session.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/potions.h"
#include "core/log.h"
#include "rules/items/effects.h"
#include "rules/items/families.h"
#include "rules/items/restore.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;

// Turns what the link hands over into feedback on the world screen. Equip refusals become toasts,
// while a consumed item becomes a toast, a battle animation or an effect appended to the effects
// desk's running list, which steps it from then on. Nothing is held between passes, so take()
// always returns true.
constexpr std::array TAKERS{ns::Taker::Equip, ns::Taker::UsedItems};

}  // namespace

std::span<const ns::Taker> BagDesk::takers() const {
  return TAKERS;
}

bool BagDesk::take(ns::Taker taker, double) {
  if (taker == ns::Taker::Equip) take_refusals();
  if (taker == ns::Taker::UsedItems) take_used_items();
  return true;
}

void BagDesk::take_refusals() {
  for (std::string line : world_.link->take_equip_notices()) {
    if (line.empty()) continue;
    // toupper is undefined for negative values, hence the unsigned char cast. "bag is full" is
    // shown as "Bag is full."
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    const char last = line.back();
    if (last != '.' && last != '!' && last != '?') line += '.';
    world_.toast_.show(line);
  }
}

void BagDesk::take_used_items() {
  WorldScreen& w = world_;
  for (const auto& used : w.link->take_used_items()) {
    const auto effect = rules::items::use_effect(used.item_type);
    if (effect && rules::items::is_timed_use(effect->effect)) {
      const net::Session* s = w._session();
      const std::string line = s ? client::world::potions::timed_use_notice(used.item_type, *s, w.char_.id)
                                 : rules::items::get(used.item_type)->name;
      w.toast_.show(line, WorldScreen::QUEST_NOTICE_HOLD);
      // A timed item gets its notice only, in a fight or out of it, and never reaches the restore
      // branch.
      continue;
    }
    if (!rules::items::restore(used.item_type)) continue;
    if (w.battle) {
      w.battle->play_restore(used.target != 0);
      continue;
    }
    double x = w.px, y = w.py;
    // The sparkle stays over the character unless the target is the very pet now following;
    // another pet's uid leaves x and y alone.
    if (used.target != 0 && w.pet && w._pet_uid && *w._pet_uid == static_cast<std::int64_t>(used.target)) {
      x = w.pet->x;
      y = w.pet->y;
    }
    const auto& make = heal_maker();
    if (!make) continue;
    try {
      // A null effect is not queued, and a throw costs only this item's sparkle: the loop goes on.
      if (auto effect_made = make(*w.app, x, y)) w.desks->effects.running.push_back(std::move(effect_made));
    } catch (const std::exception& e) {
      core::log::get("ks2.world")->warn("the heal sparkle cannot be shown: {}", e.what());
    }
  }
}

}  // namespace ks2::client::screens::world
