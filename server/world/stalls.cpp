#include "server/world/stalls.h"

#include <algorithm>
#include <limits>

#include "core/codec.h"
#include "proto/records.h"
#include "rules/pets/record.h"

namespace ks2::server::world {

namespace {

std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

void name_field(core::ByteWriter& w, std::string_view name) {
  w.fixed_str(core::codec::to_latin1(name), proto::VENDOR_NAME_BYTES);
}

std::int64_t uid_of(const core::Json& pet) {
  const auto it = pet.find("uid");
  return it != pet.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

core::Bytes stall_body(std::int64_t seller, const Stall& stall) {
  core::ByteWriter w;
  w.u32(word(seller));
  name_field(w, stall.name);
  w.u32(word(static_cast<std::int64_t>(stall.items.size())));
  for (const StallItem& i : stall.items)
    w.u32(word(i.slot)).u32(word(i.type)).u32(word(i.qty)).u32(word(i.price));
  w.u32(word(static_cast<std::int64_t>(stall.pets.size())));
  if (stall.pets.empty()) return w.take();
  std::vector<core::Json> shown;
  for (const StallPet& p : stall.pets) {
    w.u32(word(p.price));
    shown.push_back(p.pet);
  }
  w.bytes(rules::pets::list_body(shown, std::nullopt, std::nullopt));
  return w.take();
}

core::Bytes mine_body(const Stall* open) {
  static const Stall closed;
  const Stall& s = open ? *open : closed;
  core::ByteWriter w;
  w.u32(open ? 1 : 0);
  name_field(w, s.name);
  w.u32(word(static_cast<std::int64_t>(s.items.size())));
  for (const StallItem& i : s.items) w.u32(word(i.slot)).u32(word(i.price));
  w.u32(word(static_cast<std::int64_t>(s.pets.size())));
  for (const StallPet& p : s.pets) w.u32(word(uid_of(p.pet))).u32(word(p.price));
  w.u32(word(static_cast<std::int64_t>(s.items.size())));
  for (const StallItem& i : s.items) w.u32(word(i.qty));
  return w.take();
}

}  // namespace ks2::server::world
