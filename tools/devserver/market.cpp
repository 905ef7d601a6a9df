/*
 * Runs two one-shot timers for a character's visit: the stall keeper's arrival, armed by entered,
 * and a rival's purchase, armed by the first browse. The caller sleeps until due and then calls
 * tick, which clears the timers that have run out and returns the pushes they cause. The stall
 * itself is opened in the store at entry, before its keeper is shown.
 */
#include "tools/devserver/market.h"

#include <algorithm>
#include <utility>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/log.h"
#include "proto/records.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/stats/stats.h"
#include "server/serve/actors.h"
#include "server/world/players.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/trade.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;

constexpr int KEEPER_CLASS = 1, KEEPER_GENDER = 0, KEEPER_LEVEL = 21;

void latin1(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

const std::string& keeper_identity() {
  return marlo_actor().identity;
}

// The development world's listing as the stall an actor keeps.
server::serve::ActorStall marlos_stall(const StallListing& listing) {
  server::serve::ActorStall stall{.name = std::string(STALL_NAME), .items = {}, .pet = std::nullopt};
  for (const StallListing::Item& row : listing.items) stall.items.push_back({row.type, row.qty, row.price});
  if (listing.pet)
    stall.pet = server::serve::ActorStall::Pet{listing.pet->species, listing.pet->level, listing.pet->name,
                                               listing.pet->price};
  return stall;
}

}  // namespace

// The actor is stored before her key is handed out, and the identity comes from the same
// marlo_actor, so key and record agree.
StoredCharacter stall_keeper(sa::CharacterStore& store) {
  server::serve::store_actor(store, marlo_actor());
  return {keeper_identity(), STALL_KEEPER_ID};
}

bool open_marlos_stall(sa::CharacterStore& store, server::world::Players& players,
                       const StallListing& listing) {
  return server::serve::open_actor_stall(store, players, marlo_actor(), marlos_stall(listing));
}

void Market::entered(ServerCore& core, const StallListing& listing, std::uint32_t map, std::uint32_t x,
                     std::uint32_t y, Clock::time_point now) {
  // The spot is kept because presence is built later, in tick. A new entry overwrites it and arms
  // the arrival again, but leaves browsed_ set, so the rival does not come a second time.
  map_ = map, x_ = x, y_ = y;
  arrival_due_ = now + STALL_KEEPER_AFTER;
  core.call([&] { open_marlos_stall(core.characters(), core.players(), listing); });
}

void Market::browsed(std::uint32_t seller, Clock::time_point now) {
  // The id is tested first, so browsing somebody else's stall does not use up the one chance that
  // browsed_ guards.
  if (seller != STALL_KEEPER_ID || std::exchange(browsed_, true)) return;
  rival_due_ = now + RIVAL_BUYER_AFTER;
}

std::optional<Clock::time_point> Market::due() const {
  // Entry at 0 s and a first browse at 1 s set 1.5 s and 5 s: this gives 1.5 s, then 5 s once tick
  // has cleared the arrival.
  if (arrival_due_ && rival_due_) return std::min(*arrival_due_, *rival_due_);
  return arrival_due_ ? arrival_due_ : rival_due_;
}

Reply Market::presence(std::uint32_t map, std::uint32_t x, std::uint32_t y) const {
  // The fields have no tags, so the order and widths of these writes are the message layout.
  core::ByteWriter w;
  w.u32(STALL_KEEPER_ID).u32(map);
  // The sum is taken in signed 64 bits and held at 0, so a spot near the map's edge cannot wrap to
  // a huge coordinate if an offset points below zero. With x 1000 she stands at 1320.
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
    // Cleared as it fires, so the arrival is sent once. When both timers are due in one tick, she
    // appears before her stall changes.
    arrival_due_.reset();
    out.push_back(presence(map_, x_, y_));
  }
  if (rival_due_ && now >= *rival_due_) {
    // Cleared before the purchase is tried, so a purchase that fails is not tried again on the
    // next tick.
    rival_due_.reset();
    // Sable, passing by, buys Marlo's first listing as any buyer does.
    auto after = core.call([&] {
      (void)ensure_visitor(core.characters(), SABLE_GOLD, {});
      return server::serve::actor_buys_first(core.characters(), core.players(), sable_actor(), marlo_actor());
    });
    if (after && after->bought)
      core::log::get("ks2.devserver")
          ->info("another buyer takes the {} from {}'s stall", *after->bought, STALL_KEEPER_NAME);
    // The stall is pushed whenever the call returned one, even if nothing was bought; the log line
    // above needs a purchase.
    if (after) out.push_back({ns::OP_WORLD, ns::SUB_VENDOR_STALL, std::move(after->stall)});
  }
  return out;
}

}  // namespace ks2::devserver
