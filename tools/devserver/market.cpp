#include "tools/devserver/market.h"

#include <algorithm>
#include <utility>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/items/seam.h"
#include "rules/stats/stats.h"
#include "server/world/players.h"
#include "tools/devserver/pets.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

constexpr int KEEPER_CLASS = 1, KEEPER_GENDER = 0, KEEPER_LEVEL = 21;
constexpr std::int64_t STALL_PET_PRICE = 900;

void latin1(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

}  // namespace

server::world::Stall marlo_stall() {
  server::world::Stall s;
  s.name = std::string(STALL_NAME);
  s.items = {{2, 7001, 10, 15}, {5, 7004, 1, 120}, {6, 7005, 3, 60}};
  core::Json pet = dev_pet_records().front();
  pet["uid"] = STALL_PET_UID;
  pet["name"] = "Bramble";
  s.pets.push_back({std::move(pet), STALL_PET_PRICE});
  return s;
}

void Market::entered(ServerCore& core, std::uint32_t map, std::uint32_t x, std::uint32_t y,
                     Clock::time_point now) {
  map_ = map, x_ = x, y_ = y;
  arrival_due_ = now + STALL_KEEPER_AFTER;
  core.call([&] {
    if (!core.players().stall(STALL_KEEPER_ID)) core.players().stand(STALL_KEEPER_ID, marlo_stall());
  });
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
    // Another buyer of Marlo's script takes her first listing off the stall.
    auto after = core.call([&]() -> std::optional<core::Bytes> {
      server::world::Stall* stall = core.players().stall(STALL_KEEPER_ID);
      if (!stall || stall->items.empty()) return std::nullopt;
      const server::world::StallItem first = stall->items.front();
      logger()->info("another buyer takes the {} from {}'s stall", rules::items_seam::name(first.type),
                     STALL_KEEPER_NAME);
      server::world::take_listing(*stall, ns::VENDOR_KIND_ITEM, first.slot, first.qty);
      return server::world::stall_body(STALL_KEEPER_ID, *stall);
    });
    if (after) out.push_back({ns::OP_WORLD, ns::SUB_VENDOR_STALL, std::move(*after)});
  }
  return out;
}

}  // namespace ks2::devserver
