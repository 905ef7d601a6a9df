// The developer's mark (`gm`) on stored characters: it counts only on a character of a
// developer account this server knows (gms.json, as the store's services judge it), which
// the server itself made and marked. A marked character of any other account (one left in
// an older state folder, or an account no longer listed) loses the mark when the server
// starts, with a warning line each, so that no rule that reads the mark alone (the
// developer's figures, skills, rebirth, mine entry) ever serves a stranger. Any truthy
// value is the mark (1, "yes" as well as true), and the health and mana it brought above
// the character's own maxima go back to them. A character of such an account whose name
// the moderators' list holds is logged too: the name gives it no rights (is_moderator).
#pragma once

#include <cstddef>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Clears the mark of every marked character of an account that is no developer account,
// saving each roster changed, and logs each such character the moderators' list names;
// how many marks were cleared. On the store's loop (or before it runs).
std::size_t clear_stranger_gm_marks(CharacterStore& store);

}  // namespace ks2::server::accounts
