// The maintenance pass that brings every stored Holy piece to the current Holy rules, run by
// the server's operator (no flow of the game runs it). Over every character of the store,
// each Holy piece in the bag, the Vault and the worn set: born lines drawn for a doc that has
// none, a weapon's Hit and Dodge Rate lines drawn again as the weapon's own buffs, and the
// rolled and born Neglect and Max values brought under their ceilings (rules/holy).
//
// A piece the rules cannot bring up to date (a doc that is no record, a weapon with no buff to
// take a rate line's place, lines on an item the item tables do not hold) is told and left as
// it was, and the pass goes on with the others;
// a piece is changed whole or not at all. What changed is saved once, through the store's
// journal and synced before the pass answers; a save that fails puts every change back and
// says why. A second pass finds nothing to change. Inside the store's loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct HolyUpkeep {
  // One line a change, and one a piece left as it was, each naming the character and the
  // piece: "character 'ZarEdir', bag slot 24 (Holy Blade I): rolled +12% Hit Rate -> ...".
  std::vector<std::string> lines;
  std::int64_t changed = 0;  // pieces brought up to date
  std::int64_t left = 0;     // pieces that could not be
  // The save failed: nothing changed (`changed` counts what was put back).
  std::optional<std::string> refusal;
};

// Draws on the store's random source (the fresh born lines on the system's own).
HolyUpkeep holy_upkeep(CharacterStore& store);

}  // namespace ks2::server::accounts
