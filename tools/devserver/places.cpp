#include "tools/devserver/places.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "server/accounts/record.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace mv = server::movement;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

void Places::enter(std::int64_t map, std::int64_t x, std::int64_t y, double now) {
  conn_ = {};
  trail_.reset();
  first_save_ = true;
  hold(map, x, y, now);
}

void Places::leave() {
  conn_ = {};
  trail_.reset();
}

void Places::hold(std::int64_t map, std::int64_t x, std::int64_t y, double now) {
  conn_.enc_map = map;
  conn_.position = std::pair<double, double>(static_cast<double>(x), static_cast<double>(y));
  conn_.pos_at = now;
  trail_ = mv::note_spot(trail_, map, mv::Point{static_cast<double>(x), static_cast<double>(y)}, now);
}

bool Places::save(std::int64_t map, std::int64_t x, std::int64_t y, double now) {
  if (!entered()) return false;
  const bool first = std::exchange(first_save_, false);
  if (!world_.has_map(map) || x < 0 || y < 0 || x > server::accounts::MAX_COORD ||
      y > server::accounts::MAX_COORD) {
    logger()->warn("a location save on map {} at ({}, {}) names no place of the world; refused", map, x, y);
    return false;
  }
  const mv::Point to{static_cast<double>(x), static_cast<double>(y)};
  if (!walkable(map, to)) return false;
  bool ok = !mv::enforced();
  if (!ok && map == *conn_.enc_map) {
    ok = mv::step_ok(mv::HeldSpot{{conn_.position->first, conn_.position->second}, *conn_.pos_at}, to, now);
  } else if (!ok) {
    const mv::Point from{conn_.position->first, conn_.position->second};
    ok = mv::walked_exit(*conn_.enc_map, from, map, to) || (first && map == mv::start_map());
  }
  if (!ok) {
    logger()->info("a location save on map {} at ({}, {}) is no walk from the held spot on map {}; refused",
                   map, x, y, *conn_.enc_map);
    return false;
  }
  hold(map, x, y, now);
  return true;
}

bool Places::tick(std::int64_t x, std::int64_t y, double now) {
  if (!entered()) return false;
  const mv::Point to{static_cast<double>(x), static_cast<double>(y)};
  if (!walkable(*conn_.enc_map, to)) return false;
  if (mv::enforced() &&
      !mv::step_ok(mv::HeldSpot{{conn_.position->first, conn_.position->second}, *conn_.pos_at}, to, now)) {
    logger()->info("a position tick at ({}, {}) is no walk from the held spot; refused", x, y);
    return false;
  }
  hold(*conn_.enc_map, x, y, now);
  return true;
}

bool Places::walkable(std::int64_t map, server::movement::Point at) const {
  // A map whose grid does not read is not judged cell by cell (its start logged it).
  const rules::walkmap::WalkMap* grid = world_.grid(map);
  if (!mv::enforced() || !grid || grid->is_walkable(at.x, at.y)) return true;
  logger()->info("a reported spot on map {} at ({}, {}) is off the walk grid; refused", map, at.x, at.y);
  return false;
}

void Places::moved(std::int64_t map, std::int64_t x, std::int64_t y, double now) {
  hold(map, x, y, now);
}

std::array<std::int64_t, 3> Places::here() const {
  if (!entered()) return {0, 0, 0};
  return {*conn_.enc_map, static_cast<std::int64_t>(conn_.position->first),
          static_cast<std::int64_t>(conn_.position->second)};
}

Reply Places::relocation() const {
  const auto [map, x, y] = here();
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(map))
      .u32(static_cast<std::uint32_t>(x))
      .u32(static_cast<std::uint32_t>(y));
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, w.take()};
}

bool Places::talk(std::int64_t npc) {
  conn_.talk.reset();
  const auto record = rules::npcgate::npc(npc);
  if (!gate_.within_reach(record.get(), npc, conn_.enc_map, conn_.position)) {
    logger()->info("talk with NPC {} refused: not in reach of the character's spot", npc);
    return false;
  }
  conn_.talk = npc;
  return true;
}

std::optional<std::int64_t> Places::talking_to() const {
  return gate_.talking_to(conn_);
}

}  // namespace ks2::devserver
