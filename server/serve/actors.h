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
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/store/store.h"
#include "server/world/parties.h"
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

// What an actor keeps in hand for its script: gold, and a stack of a type in each of some
// bag slots.
struct ActorStock {
  std::int64_t gold = 0;
  struct Stack {
    std::int64_t slot = 0;
    std::int64_t type = 0;
    std::int64_t qty = 0;
  };
  std::vector<Stack> items;
};
// The actor's record (stored first when it is not there yet) topped up to `stock`: its gold
// granted up to the stock's (within the purse's cap), each stack's slot restocked by the
// store's `restock_slot` (another item in the slot moved aside first, never written over) to
// its count held within the item's stack limit. A row the bag cannot take (a slot past its
// open slots, no free slot for the item in the way) is logged and left as it stands. False
// when a row was left short. On the loop's thread.
bool top_up_actor_bag(accounts::CharacterStore& store, const Actor& actor, const ActorStock& stock);

// An actor's side of a trade, each step the world's trade registry's (server/world/trades.h)
// as a player's trade request would go: judged on the actor's stored record and its record
// in play, the other side told through its record in play, what the actor is told read by
// nobody. On the loop's thread.
//
// The actor stands beside `other` in play (entered at its spot when it is not in play), so
// that the trade rules judge one map; not while it deals with anyone. False when it does not.
bool actor_stand_by(world::Players& players, const Actor& actor, std::int64_t other);
// Its ask to `other`, from beside it: false (logged) when it deals with anyone already,
// `other` is not in play, or the registry refused the ask.
bool actor_trade_ask(accounts::CharacterStore& store, world::Players& players, const Actor& actor,
                     std::int64_t other);
// Its accept of the ask `asker` made of it: false when no such ask waits for its answer.
bool actor_trade_accept(accounts::CharacterStore& store, world::Players& players, const Actor& actor,
                        std::int64_t asker);
// What an actor offers on a trade: gold, and stacks by item type and count (the slots are
// the stored bag's, found as the offer is made).
struct ActorOffer {
  std::int64_t gold = 0;
  accounts::Stacks items;
};
// Its offer on its open trade with `other`, each stack from the first slot of its stored bag
// that holds that many of the type, then its lock: false, nothing offered or locked, when it
// has no open trade with `other`, its side is locked already, it holds none of a type (an
// item in the slot a script meant is never offered in its place), or the registry refused the
// offer (more gold than its purse).
bool actor_trade_offer(accounts::CharacterStore& store, world::Players& players, const Actor& actor,
                       std::int64_t other, const ActorOffer& offer);
// Its confirm once both sides of its trade with `other` are locked (not twice): true when
// that confirm settled the trade in the store.
bool actor_trade_confirm(accounts::CharacterStore& store, world::Players& players, const Actor& actor,
                         std::int64_t other);

// Whether a frame a side of a trade was told (`op`, `sub`, its body) is the notice that its
// trade with `other` settled: what the owning program's script of an actor watches in the
// answers of the other side's confirm.
bool trade_settled_notice(std::uint16_t op, std::uint16_t sub, core::ByteView body, std::int64_t other);

// An actor's party, each step the players' parties' (server/world/parties.h) as a player's
// party request would go. On the loop's thread.
//
// The actor leads a party of its own that takes `member` in (a party it was in before left
// first: it keeps one). Nothing, and nothing changed, when `member` is not in play or is in a
// party already; else the party's id.
std::optional<std::int64_t> actor_party_lead(world::Players& players, const world::PartyCard& actor,
                                             const world::PartyCard& member);
// The actor joins the party `leader` leads (one made for the leader first when it is in
// none, the leader answered through its record in play), and each of `applicants` applies
// to it. Nothing when `leader` is not in play or follows another's party; else the party's id.
std::optional<std::int64_t> actor_party_join(world::Players& players, const world::PartyCard& actor,
                                             const world::PartyCard& leader,
                                             std::span<const world::PartyCard> applicants);
// Whether the actor is in a party that holds nobody but it (everyone else left).
bool actor_party_alone(world::Players& players, std::int64_t actor);
// The actor's party ended: the one it leads disbanded, the one it follows left.
void actor_party_end(world::Players& players, std::int64_t actor);

}  // namespace ks2::server::serve
