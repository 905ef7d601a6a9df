// What a game server fills in before it serves anyone.
#pragma once

namespace ks2::server::serve {

// The rules' seams the item, pet and quest rules ask through, filled as the client fills
// them: a Gem Sack takes gems and the sort knows them, a worn set counts its seated gems and
// Holy lines, a shape potion is an item the server uses, the pet rows carry the Defiler's
// picks and the quest picks a Deific round's pick. Then the battle engine's settings from
// the environment: a level-gap factor that is no number throws core::ValueError here, so a
// bad setting stops the start rather than the first hit of the first fight.
void prepare_rules();

}  // namespace ks2::server::serve
