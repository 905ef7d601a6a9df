#include "server/serve/actors.h"

#include <algorithm>
#include <map>

#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/codes.h"
#include "rules/items/bag.h"
#include "server/accounts/bag.h"
#include "server/accounts/bag_counts.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "server/accounts/renames.h"
#include "server/accounts/vendor.h"
#include "server/world/stalls.h"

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
    if (have < row.qty)
      (void)sa::add_item(store, keeper.identity, keeper.id, row.type, row.qty - have, false);
  }
  c = store.record(keeper.identity, keeper.id);
  if (!c || !stall.pet || stall_pet(*c, stall.pet->name)) return;
  const std::optional<core::Json> pet =
      sa::add_pet(store, keeper.identity, keeper.id, stall.pet->species, stall.pet->level);
  if (!pet) return;
  (void)sa::rename_pet(store, keeper.identity, keeper.id, sa::int_field(*pet, "uid"), stall.pet->name);
  (void)sa::set_active_pet(store, keeper.identity, keeper.id, std::nullopt);
}

}  // namespace

bool open_actor_stall(sa::CharacterStore& store, world::Players& players, const Actor& keeper,
                      const ActorStall& stall) {
  if (players.stall(keeper.id)) return true;
  store_actor(store, keeper);
  restock(store, keeper, stall);
  const core::Json* c = store.record(keeper.identity, keeper.id);
  if (!c) return false;
  // Each row listed from the first slot that holds its type, as a player lists a stack.
  sa::VendorOpen open{core::codec::to_latin1(stall.name), {}, {}};
  for (const ActorStall::Item& row : stall.items) {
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
  players.stand(keeper.id, std::move(*opened.stall));
  return true;
}

std::optional<ActorPurchase> actor_buys_first(sa::CharacterStore& store, world::Players& players,
                                              const Actor& buyer, const Actor& keeper) {
  world::Stall* stall = players.stall(keeper.id);
  if (!stall || stall->items.empty()) return std::nullopt;
  store_actor(store, buyer);
  const world::StallItem first = stall->items.front();
  const sa::StallBought b = sa::buy_from_player(store, buyer.identity, buyer.id, keeper.identity, keeper.id,
                                                *stall, proto::VENDOR_KIND_ITEM, first.slot, first.qty);
  ActorPurchase done{world::stall_body(keeper.id, *stall), std::nullopt};
  if (b.code == proto::VENDOR_OK) done.bought = b.what;
  if (stall->items.empty() && stall->pets.empty()) players.stand(keeper.id, std::nullopt);
  return done;
}

void store_actor(accounts::CharacterStore& store, const Actor& actor) {
  if (actor.name.empty() || actor.id <= 0 || actor.identity.empty())
    throw core::ValueError("an actor needs a name, an identity and an id");
  if (store.record(actor.identity, actor.id)) return;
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
    const bool had = !a.identity.empty() && a.id > 0 && store.record(a.identity, a.id) != nullptr;
    store_actor(store, a);
    if (!had) stored.push_back(a.id);
  }
  return stored;
}

}  // namespace ks2::server::serve
