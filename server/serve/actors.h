// The characters a world plays itself rather than a player (a visitor, a stall keeper, a
// fighter whose bouts are watched): each stored under an identity of its own and a
// reserved id. They are stored when the server starts, before the first connection is
// served, so that a player's new character can never take one of their names: the name
// rules' check of the roster's create finds the name held and refuses it as any name in use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/accounts/store.h"

namespace ks2::server::serve {

struct Actor {
  std::string identity;  // the roster key it is filed under, apart from every player's
  std::int64_t id = 0;   // the reserved id it is in play with
  std::string name;
  std::int64_t cls = 1;
  std::int64_t gender = 0;
};

// Stores every actor the store does not hold yet (the one id counter left where it
// stands) and answers the ids stored now. A name a player's character held before its
// actor was stored (a state folder of an older server) is logged with the character that
// holds it: the actor is stored all the same, so that its script finds its record. On the
// store's loop thread. Throws core::ValueError for an actor without a name or an id.
std::vector<std::int64_t> store_actors(accounts::CharacterStore& store, std::span<const Actor> actors);

// The actor's record: stored first when it is not there yet. On the store's loop thread.
void store_actor(accounts::CharacterStore& store, const Actor& actor);

}  // namespace ks2::server::serve
