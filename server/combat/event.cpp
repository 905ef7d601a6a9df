// The 32-byte round event, little-endian: src, tgt, cmd, damage, flags, the target's
// health as the record is written, skill id, status id, status rounds.
#include <algorithm>

#include "server/combat/battle.h"

namespace ks2::server::combat {

namespace {
void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

EventRecord Battle::_event(const Unit& src, const Unit& tgt, std::uint32_t cmd, std::int32_t damage,
                           std::uint32_t flags, std::uint32_t skill_id, std::int64_t status_id,
                           std::int64_t status_rounds) {
  EventRecord out{};
  put32(&out[0], src.id);
  put32(&out[4], tgt.id);
  put32(&out[8], cmd);
  put32(&out[12], static_cast<std::uint32_t>(damage));
  put32(&out[16], flags);
  put32(&out[20], static_cast<std::uint32_t>(tgt.hp));
  put32(&out[24], skill_id);
  put16(&out[28], static_cast<std::uint16_t>(std::clamp<std::int64_t>(status_id, 0, 0xFFFF)));
  put16(&out[30], static_cast<std::uint16_t>(std::clamp<std::int64_t>(status_rounds, 0, 0xFFFF)));
  return out;
}

}  // namespace ks2::server::combat
