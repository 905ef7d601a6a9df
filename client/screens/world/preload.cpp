// The world screen's battle preload: the battle sheets the next fight will likely need
// (the character's own, its battle pet's, the party members') and the zone's wild
// species, handed to the preloader, which decodes them in spare frames.
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/battle/constants.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
std::optional<int> facing_for(std::int64_t file) {
  if (cw::battle::is_player_sheet(file)) return std::nullopt;
  return cw::battle::PET_FACING;
}
}  // namespace

void FightDesk::want_preload() {
  const WorldScreen& w = world_;
  PreloaderApi* pre = w.app->preloader.get();
  if (!pre) return;
  const std::int64_t mine = w._sprite_file();
  pre->want(mine, 0, facing_for(mine));
  if (const auto pet = w.link->battle_pet_file()) pre->want(*pet, 0, cw::battle::PET_FACING);
  for (const auto& [id, file] : w.link->party_sheets()) {
    if (id == static_cast<std::uint32_t>(w.char_.id) || file == 0) continue;
    pre->want(file, 0, facing_for(file));
  }
  pre->want_map(rules::zones::map_number(w.map_stem));
}

void FightDesk::pump_preload() {
  PreloaderApi* pre = world_.app->preloader.get();
  if (pre && !world_.battle && !world_.wipe && !pre->idle()) pre->pump();
}

}  // namespace ks2::client::screens::world
