// The status art of the statusfx module put behind the fighters' status-art seam: a
// status's looping sheet, and the flash colour of the statuses flashing on a fighter. A
// sheet that cannot be read shows nothing; each such sheet is logged once.
#pragma once

namespace ks2::client::world::battle {

// Installs the status art as the fighters' maker (start-up).
void install_status_art();

}  // namespace ks2::client::world::battle
