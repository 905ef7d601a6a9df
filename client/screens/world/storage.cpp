// The world screen's storage windows: the sack window for a used sack.
#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/shell/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/vault/sack.h"
#include "client/world/talk/talk.h"
#include "core/log.h"
#include "rules/items/sacks.h"

namespace ks2::client::screens::world {

bool WorldScreen::open_sack(std::int64_t slot, std::int64_t item_type) {
  if (battle || !windows || item_type < 0 || item_type > 0xFFFFFFFFLL) return false;
  if (!rules::items::is_sack(static_cast<rules::items::ItemType>(item_type))) return false;
  windows->open("sack");
  // The use was taken in hand even when no sack window can be had.
  if (auto* sack = dynamic_cast<ui::panels::SackWindow*>(windows->get("sack"))) {
    sack->open_for(slot);
  } else {
    core::log::get("ks2.world")->warn("the sack window cannot be built: sack {} is not shown", slot);
  }
  return true;
}

}  // namespace ks2::client::screens::world
