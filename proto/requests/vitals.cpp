/*
 * Encodes the heal request by body length: four bytes for the party, none otherwise.
 */
#include "proto/requests/vitals.h"

namespace ks2::proto::requests {

core::Bytes heal_body(const Heal& heal) {
  core::ByteWriter w;
  if (heal.party) w.u32(1);
  return w.take();
}

std::optional<Heal> read_heal(core::ByteView body) {
  if (body.empty()) return Heal{};
  if (body.size() < HEAL_PARTY_BODY) return std::nullopt;
  // A word of 2 reads as no party.
  return Heal{core::load_u32(body.data()) == 1};
}

}  // namespace ks2::proto::requests
