#include "tools/devserver/market.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/items/bag.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag.h"
#include "server/accounts/bag_counts.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "server/accounts/vendor.h"
#include "server/world/players.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/trade.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

constexpr int KEEPER_CLASS = 1, KEEPER_GENDER = 0, KEEPER_LEVEL = 21;

void latin1(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

const std::string& keeper_identity() {
  return marlo_actor().identity;
}

// The uid of the pet of that name on Marlo's stored page; nothing when she has none.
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

// Marlo's script restocks her: what her bag holds below a row's stock is granted her, and a
// pet hatched for her when she has none to sell (kept out of Battle, so that it may be sold).
void restock(sa::CharacterStore& store, const StoredCharacter& keeper, const StallListing& listing) {
  const core::Json* c = store.record(keeper.identity, keeper.id);
  if (!c) return;
  for (const StallListing::Item& row : listing.items) {
    const std::int64_t have = sa::count_items_bag(*c, row.type);
    if (have < row.qty)
      (void)sa::add_item(store, keeper.identity, keeper.id, row.type, row.qty - have, false);
  }
  c = store.record(keeper.identity, keeper.id);
  if (!c || !listing.pet || stall_pet(*c, listing.pet->name)) return;
  const std::optional<core::Json> pet =
      sa::add_pet(store, keeper.identity, keeper.id, listing.pet->species, listing.pet->level);
  if (!pet) return;
  (void)sa::rename_pet(store, keeper.identity, keeper.id, sa::int_field(*pet, "uid"), listing.pet->name);
  (void)sa::set_active_pet(store, keeper.identity, keeper.id, std::nullopt);
}

}  // namespace

StoredCharacter stall_keeper(sa::CharacterStore& store) {
  server::serve::store_actor(store, marlo_actor());
  return {keeper_identity(), STALL_KEEPER_ID};
}

bool open_marlos_stall(sa::CharacterStore& store, server::world::Players& players,
                       const StallListing& listing) {
  if (players.stall(STALL_KEEPER_ID)) return true;
  const StoredCharacter keeper = stall_keeper(store);
  restock(store, keeper, listing);
  const core::Json* c = store.record(keeper.identity, keeper.id);
  if (!c) return false;
  // Each row listed from the first slot that holds its type, as a player lists a stack.
  sa::VendorOpen open{core::codec::to_latin1(STALL_NAME), {}, {}};
  for (const StallListing::Item& row : listing.items) {
    const std::map<std::int64_t, std::int64_t> stacks = stacks_of(*c, row.type);
    if (!stacks.empty())
      open.items.push_back({stacks.begin()->first, row.price, std::min(row.qty, stacks.begin()->second)});
  }
  if (listing.pet)
    if (const auto uid = stall_pet(*c, listing.pet->name)) open.pets.emplace_back(*uid, listing.pet->price);
  sa::VendorOpened opened = sa::open_vendor(store, keeper.identity, keeper.id, open);
  if (!opened.stall) {
    logger()->error("{}'s stall is not opened: the shop was refused with code {}", STALL_KEEPER_NAME,
                    opened.code);
    return false;
  }
  players.stand(STALL_KEEPER_ID, std::move(*opened.stall));
  return true;
}

void Market::entered(ServerCore& core, const StallListing& listing, std::uint32_t map, std::uint32_t x,
                     std::uint32_t y, Clock::time_point now) {
  map_ = map, x_ = x, y_ = y;
  arrival_due_ = now + STALL_KEEPER_AFTER;
  core.call([&] { open_marlos_stall(core.characters(), core.players(), listing); });
}

void Market::browsed(std::uint32_t seller, Clock::time_point now) {
  if (seller != STALL_KEEPER_ID || std::exchange(browsed_, true)) return;
  rival_due_ = now + RIVAL_BUYER_AFTER;
}

std::optional<Clock::time_point> Market::due() const {
  if (arrival_due_ && rival_due_) return std::min(*arrival_due_, *rival_due_);
  return arrival_due_ ? arrival_due_ : rival_due_;
}

Reply Market::presence(std::uint32_t map, std::uint32_t x, std::uint32_t y) const {
  core::ByteWriter w;
  w.u32(STALL_KEEPER_ID).u32(map);
  w.u32(static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{x} + STALL_EAST)));
  w.u32(static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{y} - STALL_NORTH)));
  w.u32(static_cast<std::uint32_t>(rules::stats::sprite_file(KEEPER_CLASS, KEEPER_GENDER, 0)));
  w.u32(KEEPER_LEVEL).u32(0).u32(0).u32(0);
  w.u32(KEEPER_CLASS).u32(KEEPER_GENDER).u32(0);
  w.bytes(rules::charnames::encode(STALL_KEEPER_NAME, 16));
  w.u32(8).u32(0);    // skill total, no title
  latin1(w, "", 16);  // no guild
  w.u32(0).u32(0);    // no pet beside her
  latin1(w, "", 16);
  w.bytes(rules::charnames::encode("", 16));  // no spouse
  w.u32(0);
  latin1(w, STALL_NAME, ns::VENDOR_NAME_BYTES);
  return {ns::OP_WORLD, ns::SUB_PLAYER_HERE, w.take()};
}

std::vector<Reply> Market::tick(ServerCore& core, Clock::time_point now) {
  std::vector<Reply> out;
  if (arrival_due_ && now >= *arrival_due_) {
    arrival_due_.reset();
    out.push_back(presence(map_, x_, y_));
  }
  if (rival_due_ && now >= *rival_due_) {
    rival_due_.reset();
    // Sable, passing by, buys Marlo's first listing as any buyer does.
    auto after = core.call([&]() -> std::optional<core::Bytes> {
      server::world::Stall* stall = core.players().stall(STALL_KEEPER_ID);
      if (!stall || stall->items.empty()) return std::nullopt;
      const server::world::StallItem first = stall->items.front();
      const StoredCharacter buyer = ensure_visitor(core.characters(), SABLE_GOLD, {});
      const sa::StallBought b =
          sa::buy_from_player(core.characters(), buyer.identity, buyer.id, keeper_identity(), STALL_KEEPER_ID,
                              *stall, ns::VENDOR_KIND_ITEM, first.slot, first.qty);
      if (b.code == ns::VENDOR_OK)
        logger()->info("another buyer takes the {} from {}'s stall", b.what, STALL_KEEPER_NAME);
      core::Bytes body = server::world::stall_body(STALL_KEEPER_ID, *stall);
      if (stall->items.empty() && stall->pets.empty()) core.players().stand(STALL_KEEPER_ID, std::nullopt);
      return body;
    });
    if (after) out.push_back({ns::OP_WORLD, ns::SUB_VENDOR_STALL, std::move(*after)});
  }
  return out;
}

}  // namespace ks2::devserver
