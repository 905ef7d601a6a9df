// The status art of the statusfx module put behind the fighters' status-art seam: a
// status's looping sheet, and the flash colour of the statuses flashing on a fighter. A
// sheet that cannot be read shows nothing; each such sheet is logged once.
//
// Which look a status puts on a fighter is the status-art tables' (statusfx's STATUS_ART,
// FLASH, GREY and UNDER): the fighters ask here and keep no copy of them.
#pragma once

#include <set>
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

// The buffs (BUFF_STATUSES, in its order) with neither looping art nor a flash, worked out
// once from the tables: the field draws a ring under an ally that wears one of them. Empty
// while every buff has its art or flash; it fills by itself when a buff loses both.
const std::vector<Status>& RING_STATUSES();
// Whether `buffs` hold a status of `ring`.
bool wears_ring(const std::set<Status>& buffs, const std::vector<Status>& ring = RING_STATUSES());

}  // namespace ks2::client::world::battle
