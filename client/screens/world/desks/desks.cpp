// The world screen's desks, made together.
#include "client/screens/world/desks/desks.h"

#include <initializer_list>

namespace ks2::client::screens::world {

// Builds every desk on the same world screen, then fills desk_of by asking each desk for its
// takers. The table points at this object's own members, and an entry no desk claims stays null.
Desks::Desks(WorldScreen& world)
    : trade(world),
      shop(world),
      duel(world),
      mail(world),
      wedding(world),
      pet_stone(world),
      party(world),
      bag(world),
      answers(world),
      rewards(world),
      quests(world),
      containers(world),
      speech(world),
      fight(world),
      effects(world),
      exits(world) {
  for (Desk* desk :
       std::initializer_list<Desk*>{&trade, &shop, &duel, &mail, &wedding, &pet_stone, &party, &bag, &answers,
                                    &rewards, &quests, &containers, &speech, &fight, &effects, &exits}) {
    // Were two desks to name one taker, the later in the list would win.
    for (const net::session::Taker taker : desk->takers()) desk_of[static_cast<std::size_t>(taker)] = desk;
  }
}

}  // namespace ks2::client::screens::world
