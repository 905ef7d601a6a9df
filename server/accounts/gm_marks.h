// The developer's mark (`gm`) on stored characters: it counts only on a character of a
// developer account this server knows (gms.json, as the store's services judge it), which
// the server itself made and marked. A marked character of any other account (one left in
// an older state folder, or an account no longer listed) loses the mark when the server
// starts, with a warning line each, so that no rule that reads the mark alone (the
// developer's figures, skills, rebirth, mine entry) ever serves a stranger.
#pragma once

#include <cstddef>

#include "server/accounts/store.h"

namespace ks2::server::accounts {

// Clears the mark of every marked character of an account that is no developer account,
// saving each roster changed; how many were cleared. On the store's loop (or before it runs).
std::size_t clear_stranger_gm_marks(CharacterStore& store);

}  // namespace ks2::server::accounts
