// The characters a world plays itself rather than a player (a visitor, a stall keeper, a
// fighter whose bouts are watched): each stored under an identity of its own and a
// reserved id. They are stored when the server starts, before the first connection is
// served, so that a player's new character can never take one of their names: the name
// rules' check of the roster's create finds the name held and refuses it as any name in use.
//
// An actor may keep a stall: what it sells is topped up in its stored bag and pets by the
// store's own grants, its shop opened by the store's `open_vendor` as a player's, and stood
// among the players in play; another actor buys from it as any buyer does, by the store's
// `buy_from_player`. A script decides only when.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "server/accounts/store.h"
#include "server/world/players.h"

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

// What an actor's stall offers: each row an item type, the stock kept of it and its price,
// and a pet of a species and level sold under a name.
struct ActorStall {
  std::string name;  // the shop's name as it shows
  struct Item {
    std::int64_t type = 0;
    std::int64_t qty = 0;
    std::int64_t price = 0;
  };
  struct Pet {
    std::int64_t species = 0;
    std::int64_t level = 0;
    std::string name;
    std::int64_t price = 0;
  };
  std::vector<Item> items;
  std::optional<Pet> pet;
};

// The keeper's stall opened, when none stands: its stored stock topped up to the rows (the
// store's grants; a pet hatched, kept out of Battle so that it may be sold, when it has none
// of the name), then its shop opened by `open_vendor` on the first slot that holds each row's
// type, at the rows' prices, and stood among the players in play. False (logged) when the
// shop was refused. On the loop's thread.
bool open_actor_stall(accounts::CharacterStore& store, world::Players& players, const Actor& keeper,
                      const ActorStall& stall);
// What an actor's purchase from a stall did: the stall's body after it, and what was bought
// (nothing when the purchase was refused).
struct ActorPurchase {
  core::Bytes stall;
  std::optional<std::string> bought;
};
// `buyer` buys the first listing of the keeper's stall as any buyer does (a stall sold out is
// closed). Nothing when no stall of the keeper stands or it lists no item. On the loop's
// thread.
std::optional<ActorPurchase> actor_buys_first(accounts::CharacterStore& store, world::Players& players,
                                              const Actor& buyer, const Actor& keeper);

}  // namespace ks2::server::serve
