/*
 * Answers whether a stall can supply a purchase, lowers or removes its listings, compares them
 * with what a buyer last saw, and builds the two shop bodies. Items are looked up by bag slot and
 * pets by the uid inside their record; a lookup yields an iterator into the stall's own vector, so
 * it must be used before that vector changes. take_listing leaves all checking to lists, which is
 * why its own lookups need no end test. The 64-bit figures are narrowed to 32 bits when a body is
 * built.
 */
#include "server/world/stalls.h"

#include <algorithm>
#include <limits>

#include "proto/codes.h"
#include "proto/records.h"
#include "rules/vendor_wire.h"

namespace ks2::server::world {

namespace {

// Values out of range saturate instead of wrapping: -1 goes out as 0, and 5000000000 as
// 4294967295.
std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// A pet without an integer uid reads as 0, so several such pets would share that key; lists
// therefore refuses key 0 for pets.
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
  // With 5 listed, a sale of 3 leaves 2, and a further sale of 2 reaches 0 and removes the
  // listing. lists has already held qty between 1 and the listed count, so the subtraction cannot
  // go below zero.
  if (it->qty == 0) stall.items.erase(it);
  return true;
}

// Any kind other than the pet kind is taken as an item, and a key that is not listed changes
// nothing.
void drop_listing(Stall& stall, std::uint32_t kind, std::int64_t key) {
  if (kind == proto::VENDOR_KIND_PET) {
    if (const auto it = pet_of(stall, key); it != stall.pets.end()) stall.pets.erase(it);
  } else if (const auto it = item_of(stall, key); it != stall.items.end()) {
    stall.items.erase(it);
  }
}

void ShownStalls::note(std::int64_t seller, std::vector<ShownListing> listings) {
  // Dropping the seller's old entry before the size test keeps one entry per seller and frees its
  // place, so showing a held stall again pushes no other seller out.
  forget(seller);
  if (shown_.size() >= HELD) shown_.erase(shown_.begin());
  shown_.emplace_back(seller, std::move(listings));
}

bool ShownStalls::holds(std::int64_t seller) const {
  return std::ranges::find(shown_, seller, &decltype(shown_)::value_type::first) != shown_.end();
}

void ShownStalls::forget(std::int64_t seller) {
  std::erase_if(shown_, [&](const auto& e) { return e.first == seller; });
}

ShownStalls::Judged ShownStalls::judge(std::int64_t seller, const std::vector<ShownListing>& now,
                                       std::uint32_t kind, std::int64_t key) const {
  const auto match = [&](const ShownListing& l) { return l.kind == kind && l.key == key; };
  const auto listed = std::ranges::find_if(now, match);
  if (listed == now.end()) return Judged::AsShown;
  const auto shown = std::ranges::find(shown_, seller, &decltype(shown_)::value_type::first);
  if (shown == shown_.end()) return Judged::NotHeld;
  const auto seen = std::ranges::find_if(shown->second, match);
  return seen != shown->second.end() && *seen == *listed ? Judged::AsShown : Judged::Changed;
}

core::Bytes stall_body(std::int64_t seller, const Stall& stall) {
  rules::vendor::Stall shown{.seller = word(seller), .name = stall.name};
  for (const StallItem& i : stall.items)
    shown.items.push_back({word(i.slot), word(i.type), word(i.qty), word(i.price)});
  std::vector<rules::vendor::PetListing> pets;
  for (const StallPet& p : stall.pets) pets.push_back({p.pet, word(p.price)});
  return rules::vendor::stall_body(shown, pets);
}

core::Bytes mine_body(const Stall* open) {
  // A closed shop is the open flag 0, no name and no listings.
  rules::vendor::Mine mine{.open = open != nullptr, .qtys = std::map<std::uint32_t, std::uint32_t>{}};
  if (!open) return rules::vendor::mine_body(mine);
  mine.name = open->name;
  for (const StallItem& i : open->items) {
    mine.items.emplace_back(word(i.slot), word(i.price));
    // Counts travel apart from the prices, keyed by slot; emplace keeps the first count if two
    // slots come to the same key.
    mine.qtys->emplace(word(i.slot), word(i.qty));
  }
  for (const StallPet& p : open->pets) mine.pets.emplace_back(word(uid_of(p.pet)), word(p.price));
  return rules::vendor::mine_body(mine);
}

}  // namespace ks2::server::world
