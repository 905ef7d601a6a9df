// The status art of the statusfx module put behind the fighters' status-art seam: a
// status's looping sheet, and the flash colour of the statuses flashing on a fighter. A
// sheet that cannot be read shows nothing; each such sheet is logged once.
//
// Which look a status puts on a fighter is the status-art tables' (statusfx's STATUS_ART,
// FLASH, GREY and UNDER): the fighters ask here and keep no copy of them.
#pragma once

#include <vector>

#include "client/world/battle/codes.h"

namespace ks2::client::world::battle {

// Installs the status art as the fighters' maker (start-up).
void install_status_art();

// Whether the status plays looping art on a fighter, flashes its colour over it, draws it
// grey, or has its art drawn beneath it.
bool has_status_art(Status status);
bool status_flashes(Status status);
bool status_greys(Status status);
bool status_art_under(Status status);

}  // namespace ks2::client::world::battle
