// How the rules stores that hold players' things (friends, guilds, mail) write what a
// player is answered for: once at the end of the loop's pass, before the pass's answers go
// out; a write that fails makes the character store refuse changing requests, and tell the
// players in play, until the state folder takes writes again.
#pragma once

#include <functional>

#include "rules/common/store.h"
#include "server/accounts/store.h"
#include "server/loop.h"

namespace ks2::server::serve {

// The store option for a server whose loop is `loop`. `characters` answers the character
// store, or null once it is gone; both must outlive the stores made with it.
rules::store::PassCommit pass_commit(EventLoop& loop, std::function<accounts::CharacterStore*()> characters);

}  // namespace ks2::server::serve
