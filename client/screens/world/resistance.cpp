// The fight's portraits open the resistance pages: the character's toggles like a HUD
// button; the pet's shows the battle pet, closes on a second click, and turns to the
// battle pet when it shows another.
#include "client/screens/world/world.h"
#include "client/ui/manager.h"
#include "client/ui/panels/pet_page.h"
#include "client/ui/window.h"

namespace ks2::client::screens::world {

void WorldScreen::_battle_resistance(const std::string& face) {
  if (!windows) return;
  if (face != "pet") {
    windows->toggle("resistance");
    return;
  }
  const std::uint32_t uid = link->active_pet_uid();
  if (uid == 0) return;
  constexpr std::string_view KEY = "petresistance";
  auto* page = dynamic_cast<ui::panels::PetPage*>(windows->get(KEY));
  if (windows->is_open(KEY) && page && page->uid() == static_cast<std::int64_t>(uid)) {
    windows->close(KEY);
    return;
  }
  if (page) page->open_for(uid);
  windows->open(KEY);
}

}  // namespace ks2::client::screens::world
