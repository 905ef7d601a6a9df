/*
 * Plays script-run characters through stalls, trades and parties. A step checks its preconditions,
 * calls the store or one of the registries in `players`, and often reads the state back to learn
 * whether the call took, since many results are dropped. The stall, purchase and stock steps go
 * through store_actor() first, because they write to a stored record. A trade runs in the order of
 * ask or accept, offer with its lock, then confirm. Nothing is remembered here between steps: each
 * one asks the registry anew who the partner is.
 */
#include "server/serve/actors.h"

#include <algorithm>
#include <map>

#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "rules/items/seam.h"
#include "rules/trade_wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/renames.h"
#include "server/accounts/money/vendor.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/world/stalls.h"
#include "server/world/trades.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

namespace sa = accounts;

// The uid of the pet of that name on the keeper's stored page; nothing when it has none.
std::optional<std::int64_t> stall_pet(const core::Json& keeper, std::string_view name) {
  const core::Json* page = sa::field(keeper, "pets");
  if (!page || !page->is_array()) return std::nullopt;
  for (const core::Json& pet : *page)
    if (pet.is_object() && sa::text_field(pet, "name") == name) return sa::int_field(pet, "uid");
  return std::nullopt;
}

// The stacks of `type` in a stored bag, by slot: (slot, count).
std::map<std::int64_t, std::int64_t> stacks_of(const core::Json& character, std::int64_t type) {
  // Callers rely on the map's order: begin() is the lowest slot that holds the type.
  std::map<std::int64_t, std::int64_t> out;
  for (std::int64_t slot = 0; slot < rules::items::TOTAL_SLOTS; ++slot) {
    const core::Json* e = sa::bag_entry(character, slot);
    if (e && sa::number_at(*e, "type") == type) out[slot] = sa::number_at(*e, "qty");
  }
  return out;
}

// What the keeper's bag holds below a row's stock granted it, and its pet hatched when it has
// none of the name.
void restock(sa::CharacterStore& store, const Actor& keeper, const ActorStall& stall) {
  const core::Json* c = store.record(keeper.identity, keeper.id);
  if (!c) return;
  for (const ActorStall::Item& row : stall.items) {
    const std::int64_t have = sa::count_items_bag(*c, row.type);
    // Grants the shortfall alone: a row of 10 with 3 in the bag adds 7, and a bag that holds 10 or
    // more is left as it is. A grant that falls short is passed over here, as the listing is made
    // from what the bag then holds.
    if (have < row.qty)
      (void)sa::add_item(store, keeper.identity, keeper.id, row.type, row.qty - have, false);
  }
  // Looked up again so that the pet check reads the record as the grants left it.
  c = store.record(keeper.identity, keeper.id);
  if (!c || !stall.pet || stall_pet(*c, stall.pet->name)) return;
  const std::optional<core::Json> pet =
      sa::add_pet(store, keeper.identity, keeper.id, stall.pet->species, stall.pet->level);
  // Without a new pet the stall opens with none. The rename matters beyond the label: stall_pet()
  // goes by name, both for this listing and when a later opening decides whether to hatch another.
  if (!pet) return;
  (void)sa::rename_pet(store, keeper.identity, keeper.id, sa::int_field(*pet, "uid"), stall.pet->name);
  (void)sa::set_active_pet(store, keeper.identity, keeper.id, std::nullopt);
}

}  // namespace

bool open_actor_stall(sa::CharacterStore& store, world::Players& players, const Actor& keeper,
                      const ActorStall& stall) {
  // A standing stall is neither restocked nor repriced; changed rows take effect at the next
  // opening.
  if (players.stall(keeper.id)) return true;
  store_actor(store, keeper);
  restock(store, keeper, stall);
  const core::Json* c = store.record(keeper.identity, keeper.id);
  if (!c) return false;
  // Each row listed from the first slot that holds its type, as a player lists a stack.
  sa::VendorOpen open{core::codec::to_latin1(stall.name), {}, {}};
  for (const ActorStall::Item& row : stall.items) {
    // A row whose type is nowhere in the bag is left out. The count is held to the first stack:
    // for a row of 30, with 20 in slot 4 and 10 in slot 9, the shop lists 20 from slot 4.
    const std::map<std::int64_t, std::int64_t> stacks = stacks_of(*c, row.type);
    if (!stacks.empty())
      open.items.push_back({stacks.begin()->first, row.price, std::min(row.qty, stacks.begin()->second)});
  }
  if (stall.pet)
    if (const auto uid = stall_pet(*c, stall.pet->name)) open.pets.emplace_back(*uid, stall.pet->price);
  sa::VendorOpened opened = sa::open_vendor(store, keeper.identity, keeper.id, open);
  if (!opened.stall) {
    logger()->error("{}'s stall is not opened: the shop was refused with code {}", keeper.name, opened.code);
    return false;
  }
  // Until here the stall exists in `opened` alone. Standing it is what makes the check at the top
  // find it on the next call.
  players.stand(keeper.id, std::move(*opened.stall));
  return true;
}

std::optional<ActorPurchase> actor_buys_first(sa::CharacterStore& store, world::Players& players,
                                              const Actor& buyer, const Actor& keeper) {
  world::Stall* stall = players.stall(keeper.id);
  if (!stall || stall->items.empty()) return std::nullopt;
  store_actor(store, buyer);
  // A copy, because the purchase works on the standing stall itself and the listing may be gone
  // from it afterwards. The buyer takes the listing's whole count.
  const world::StallItem first = stall->items.front();
  const sa::StallBought b = sa::buy_from_player(store, buyer.identity, buyer.id, keeper.identity, keeper.id,
                                                *stall, proto::VENDOR_KIND_ITEM, first.slot, first.qty);
  // The body is made before the stall may be taken down below, since `stall` points at the one in
  // play and must not be read after that. A refused purchase still answers with the body, `bought`
  // left empty.
  ActorPurchase done{world::stall_body(keeper.id, *stall), std::nullopt};
  if (b.code == proto::VENDOR_OK) done.bought = b.what;
  if (stall->items.empty() && stall->pets.empty()) players.stand(keeper.id, std::nullopt);
  return done;
}

void store_actor(accounts::CharacterStore& store, const Actor& actor) {
  if (actor.name.empty() || actor.id <= 0 || actor.identity.empty())
    throw core::ValueError("an actor needs a name, an identity and an id");
  // Makes repeated calls harmless: a stored record is kept as it is, even if the actor's name or
  // class now differs.
  if (store.record(actor.identity, actor.id)) return;
  // Asked before the create, while the actor's own record cannot be the one found holding the
  // name.
  if (const auto refusal = accounts::new_name_refusal(store, actor.name)) {
    logger()->error(
        "the world's character {} is stored as {}, but a player's character holds the name already ({}): "
        "rename that character to let {} be told apart",
        actor.name, actor.id, *refusal, actor.name);
  }
  (void)accounts::create_character(store, actor.identity, actor.name, actor.cls, actor.gender,
                                   core::Json(actor.id));
  logger()->info("{} is stored as character {}", actor.name, actor.id);
}

std::vector<std::int64_t> store_actors(accounts::CharacterStore& store, std::span<const Actor> actors) {
  std::vector<std::int64_t> stored;
  for (const Actor& a : actors) {
    // Read before store_actor(), after which the record is there either way. An actor without
    // identity or id skips the lookup and is left for store_actor() to throw on.
    const bool had = !a.identity.empty() && a.id > 0 && store.record(a.identity, a.id) != nullptr;
    // A throw ends the loop: the actors before this one have been stored by then, but their ids
    // are not answered.
    store_actor(store, a);
    if (!had) stored.push_back(a.id);
  }
  return stored;
}

bool top_up_actor_bag(sa::CharacterStore& store, const Actor& actor, const ActorStock& stock) {
  store_actor(store, actor);
  // A purse of 40 against a stock of 100 is granted 60; a fuller purse is never reduced.
  if (const std::int64_t have = sa::gold_for(store, actor.identity, actor.id); have < stock.gold)
    (void)sa::grant_gold(store, actor.identity, actor.id, stock.gold - have);
  // Speaks for the rows alone: the gold grant's result does not change it.
  bool whole = true;
  for (const ActorStock::Stack& row : stock.items) {
    const std::int64_t open = sa::open_slots(store, store.record(actor.identity, actor.id));
    // The inner max keeps a stack limit of 0 from wiping out the row: a row of 500 becomes 99
    // under a limit of 99, and 1 under a limit of 0.
    const std::int64_t qty =
        std::min(row.qty, std::max<std::int64_t>(1, rules::items_seam::max_stack(row.type)));
    if (row.slot < 0 || row.slot >= open) {
      logger()->warn("{}'s stock of {} is not kept in slot {}: the bag opens slots 0 to {}", actor.name,
                     row.type, row.slot, open - 1);
      whole = false;
    } else if (!sa::restock_slot(store, actor.identity, actor.id, row.slot, row.type, qty)) {
      logger()->warn("{}'s stock of {} in slot {} is left short", actor.name, row.type, row.slot);
      whole = false;
    }
  }
  return whole;
}

namespace {

// The partner is known from the ask on, before the trade opens, which actor_trade_accept() depends
// on. Without a partner the comparison is false.
bool trades_with(world::Players& players, const Actor& actor, std::int64_t other) {
  return players.trades().partner(actor.id) == other;
}

}  // namespace

bool actor_stand_by(world::Players& players, const Actor& actor, std::int64_t other) {
  const world::Player* by = players.find(other);
  if (!by || players.trades().dealing(actor.id)) return false;
  // A move takes over the other's `moved_at` along with its spot, so no clock is read here.
  if (!players.in_play(actor.id))
    players.enter({.character = actor.id, .name = actor.name, .spot = by->spot});
  else
    players.move(actor.id, by->spot, by->moved_at);
  return true;
}

bool actor_trade_ask(sa::CharacterStore& store, world::Players& players, const Actor& actor,
                     std::int64_t other) {
  // actor_stand_by() refuses this case as well; testing it first lets the log name the partner.
  if (players.trades().dealing(actor.id)) {
    logger()->info("{} does not ask character {}: it deals with {} already", actor.name, other,
                   players.trades().partner(actor.id).value_or(0));
    return false;
  }
  if (!actor_stand_by(players, actor, other)) return false;
  (void)players.trades().ask(trade_reach(store, players), actor.id, other);
  // The ask's own answer is dropped: that it took shows in `other` now being the partner.
  return trades_with(players, actor, other);
}

bool actor_trade_accept(sa::CharacterStore& store, world::Players& players, const Actor& actor,
                        std::int64_t asker) {
  // The partner alone is not enough, as it also matches an ask the actor made itself.
  if (!trades_with(players, actor, asker) || !players.trades().asked(actor.id)) return false;
  (void)players.trades().answer(trade_reach(store, players), actor.id, asker, rules::trade::ANSWER_ACCEPT);
  // There are offers to read once the trade is open, so their presence tells that the accept took.
  return players.trades().offers(actor.id).has_value();
}

bool actor_trade_offer(sa::CharacterStore& store, world::Players& players, const Actor& actor,
                       std::int64_t other, const ActorOffer& offer) {
  world::Trades& trades = players.trades();
  const auto before = trades_with(players, actor, other) ? trades.offers(actor.id) : std::nullopt;
  const core::Json* held = store.record(actor.identity, actor.id);
  if (!before || before->first.locked || !held) return false;
  rules::trade::OfferCells cells{.gold = offer.gold, .items = {}, .pets = {}};
  for (const auto& row : offer.items) {
    const auto [type, qty] = row;
    const std::map<std::int64_t, std::int64_t> stacks = stacks_of(*held, type);
    // One stack has to hold the whole count. For 30 of a type, slots 2 and 5 with 20 and 40 give
    // slot 5; with 20 in each there is no match, though the bag holds 40.
    const auto slot = std::ranges::find_if(stacks, [&row](const auto& s) { return s.second >= row.second; });
    if (slot == stacks.end()) {
      logger()->info("{}'s offer to character {} is not made: it holds no {} of item {}", actor.name, other,
                     qty, type);
      return false;
    }
    cells.items.emplace_back(slot->first, qty);
  }
  (void)trades.offer(trade_reach(store, players), actor.id, cells);
  // Reads the staged side back to tell an accepted offer from a refused one. The comparison uses
  // the cleaned form, so -5 gold is expected back as 0 and the items as clean_items() leaves them.
  // The lock comes after it, so that a refused offer is not locked in.
  const auto staged = trades.offers(actor.id);
  if (!staged || staged->first.gold != std::max<std::int64_t>(0, cells.gold) ||
      staged->first.items != rules::trade::clean_items(cells.items)) {
    logger()->info("{}'s offer to character {} is refused by the trade rules", actor.name, other);
    return false;
  }
  (void)trades.act(trade_reach(store, players), actor.id, rules::trade::ACTION_LOCK);
  return true;
}

bool actor_trade_confirm(sa::CharacterStore& store, world::Players& players, const Actor& actor,
                         std::int64_t other) {
  world::Trades& trades = players.trades();
  const auto offers = trades_with(players, actor, other) ? trades.offers(actor.id) : std::nullopt;
  if (!offers || !offers->first.locked || !offers->second.locked || offers->first.confirmed) return false;
  // When the actor confirms first nothing settles yet and the answer is false without anything
  // having failed; the settling notice then comes with the other side's confirm.
  const std::vector<world::Push> told =
      trades.act(trade_reach(store, players), actor.id, rules::trade::ACTION_CONFIRM);
  // The second confirm settles: the notice it tells the actor says how.
  return std::ranges::any_of(
      told, [other](const world::Push& p) { return trade_settled_notice(p.op, p.sub, p.body, other); });
}

bool trade_settled_notice(std::uint16_t op, std::uint16_t sub, core::ByteView body, std::int64_t other) {
  // The body is read as a notice only under the matching op and sub; one that cannot be read gives
  // false.
  if (op != proto::OP_WORLD || sub != proto::SUB_TRADE_NOTICE) return false;
  const auto n = rules::trade::read_notice(body);
  return n && n->code == rules::trade::NOTICE_DONE && n->other_id == other;
}

std::optional<std::int64_t> actor_party_lead(world::Players& players, const world::PartyCard& actor,
                                             const world::PartyCard& member) {
  world::Parties& parties = players.parties();
  if (!players.in_play(member.id)) return std::nullopt;
  // Left before the member is looked at: a member of a party the actor led is free again once that
  // party is disbanded.
  if (parties.in_party(actor.id)) (void)parties.leave(players, actor.id);
  if (parties.in_party(member.id)) {
    logger()->info("{} does not take character {} in: it is in a party", actor.name, member.id);
    return std::nullopt;
  }
  (void)parties.create(players, actor);
  (void)parties.invite(players, actor.id, member);
  // The id tells that the actor has its party, not that the member was taken in, as the invite's
  // answer is dropped.
  const world::Party* p = parties.party_of(actor.id);
  return p ? std::optional(p->id) : std::nullopt;
}

std::optional<std::int64_t> actor_party_join(world::Players& players, const world::PartyCard& actor,
                                             const world::PartyCard& leader,
                                             std::span<const world::PartyCard> applicants) {
  world::Parties& parties = players.parties();
  if (!players.in_play(leader.id)) return std::nullopt;
  // What a step answers the leader goes to its record in play.
  const auto to_leader = [&](std::vector<world::Push> frames) {
    for (world::Push& p : frames) players.push(leader.id, std::move(p));
  };
  if (parties.in_party(actor.id)) (void)parties.leave(players, actor.id);
  if (!parties.in_party(leader.id)) to_leader(parties.create(players, leader));
  // Tested after the create, so a leader that had no party passes by leading the new one.
  if (!parties.leads(leader.id)) {
    logger()->info("{} does not join character {}: it follows another's party", actor.name, leader.id);
    return std::nullopt;
  }
  to_leader(parties.invite(players, leader.id, actor));
  for (const world::PartyCard& a : applicants) (void)parties.apply(players, a, leader.id);
  // Reads the actor's party, not the leader's, so an invite that did not take the actor in answers
  // nothing.
  const world::Party* p = parties.party_of(actor.id);
  return p ? std::optional(p->id) : std::nullopt;
}

bool actor_party_alone(world::Players& players, std::int64_t actor) {
  // An actor in no party at all is not alone in this sense: the answer is false.
  const world::Party* p = players.parties().party_of(actor);
  return p && p->members.size() == 1;
}

void actor_party_end(world::Players& players, std::int64_t actor) {
  if (players.parties().in_party(actor)) (void)players.parties().leave(players, actor);
}

}  // namespace ks2::server::serve
