// Where the character stands: the position tick (0x03/0x01), the location save (0x03/0x40)
// and the teleport request (0x03/0x45). The location push that answers them is read with
// the roster's frames.
#include "client/net/session.h"
#include "client/net/session/social.h"

namespace ks2::client::net::session {

namespace {

inline constexpr std::uint16_t SUB_POSITION_TICK = 0x01;

core::Bytes spot_body(std::int64_t map_no, double x, double y) {
  core::ByteWriter w;
  w.u32(exact_u32(map_no, "map number")).u32(floor_u32(x, "x")).u32(floor_u32(y, "y"));
  return w.take();
}

}  // namespace

bool Session::report_position(std::uint32_t char_id, double x, double y) {
  return _request("the position tick", OP_WORLD, SUB_POSITION_TICK, [&] {
    return core::ByteWriter().u32(char_id).u32(char_id).u16(clamp_u16(x)).u16(clamp_u16(y)).u32(0).take();
  });
}

bool Session::save_location(std::int64_t map_no, double x, double y) {
  if (map_no <= 0) return false;
  return _request("the location save", OP_WORLD, SUB_LOCATION_SAVE, [&] { return spot_body(map_no, x, y); });
}

bool Session::request_teleport(std::int64_t map_no, double x, double y) {
  if (map_no <= 0) return false;
  return _request("the teleport request", OP_WORLD, SUB_TELEPORT_REQUEST, [&] { return spot_body(map_no, x, y); });
}

}  // namespace ks2::client::net::session
