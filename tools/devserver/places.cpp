/*
 * Reads the held spot and the talk anew on each call and keeps no copy, so answers follow the
 * character as it moves; here() builds on view(), and relocation() on here().
 */
#include "tools/devserver/places.h"

#include "core/bytes.h"
#include "proto/place.h"
#include "proto/wire.h"
#include "server/movement/reports.h"

namespace ks2::devserver {

bool Places::entered() const {
  return session_.character && core_.call([&] { return core_.players().in_play(*session_.character); });
}

server::combat::ConnView Places::view() const {
  server::combat::ConnView v =
      core_.call([&] { return server::movement::held_view(core_.players(), session_.character); });
  // The players' record supplies the spot, the session the talk.
  v.talk = session_.talk;
  return v;
}

std::array<std::int64_t, 3> Places::here() const {
  const server::combat::ConnView v = view();
  // Without both map and position, relocation() carries 0, 0, 0.
  if (!v.enc_map || !v.position) return {0, 0, 0};
  return {*v.enc_map, static_cast<std::int64_t>(v.position->first),
          static_cast<std::int64_t>(v.position->second)};
}

Reply Places::relocation() const {
  const auto [map, x, y] = here();
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE, proto::place_body(map, x, y)};
}

}  // namespace ks2::devserver
