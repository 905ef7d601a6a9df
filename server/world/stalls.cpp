#include "server/world/stalls.h"

#include <algorithm>
#include <limits>

#include "core/codec.h"
#include "proto/codes.h"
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

// A listing of a stall (const or not), or its end.
template <class S>
auto item_of(S& stall, std::int64_t slot) {
  return std::ranges::find(stall.items, slot, &StallItem::slot);
}

template <class S>
auto pet_of(S& stall, std::int64_t uid) {
  return std::ranges::find_if(stall.pets, [&](const StallPet& p) { return uid_of(p.pet) == uid; });
}

}  // namespace

bool lists(const Stall& stall, std::uint32_t kind, std::int64_t key, std::int64_t qty) {
  if (kind == proto::VENDOR_KIND_PET) return qty == 1 && key != 0 && pet_of(stall, key) != stall.pets.end();
  if (kind != proto::VENDOR_KIND_ITEM || qty < 1) return false;
  const auto it = item_of(stall, key);
  return it != stall.items.end() && qty <= it->qty;
}

bool take_listing(Stall& stall, std::uint32_t kind, std::int64_t key, std::int64_t qty) {
  if (!lists(stall, kind, key, qty)) return false;
  if (kind == proto::VENDOR_KIND_PET) {
    stall.pets.erase(pet_of(stall, key));
    return true;
  }
  const auto it = item_of(stall, key);
  it->qty -= qty;
  if (it->qty == 0) stall.items.erase(it);
  return true;
}

void drop_listing(Stall& stall, std::uint32_t kind, std::int64_t key) {
  if (kind == proto::VENDOR_KIND_PET) {
    if (const auto it = pet_of(stall, key); it != stall.pets.end()) stall.pets.erase(it);
  } else if (const auto it = item_of(stall, key); it != stall.items.end()) {
    stall.items.erase(it);
  }
}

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
