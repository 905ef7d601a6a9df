// The vendor stalls of the world: a shop a seller keeps open for the players in play to
// browse and buy from. A player's own shop is held on its record in play (`Player::stall`,
// gone when it leaves); a stall the world itself keeps for a seller who is no player in play
// (a scripted seller) stands in `Players` under the seller's id (`Players::stand`).
//
// What a stall lists is what its seller offers, not a copy of a bag: a purchase from it goes
// through the character store's own operation (server/accounts/vendor.h), which prices it
// at the listing and moves the goods on the stored records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::server::world {

// An item listing: the seller's bag slot it is listed under, its type, how many, each's price.
struct StallItem {
  std::int64_t slot = 0;
  std::int64_t type = 0;
  std::int64_t qty = 0;
  std::int64_t price = 0;
  friend bool operator==(const StallItem&, const StallItem&) = default;
};

// A pet listing: the pet's record as it is shown (its `uid` the listing's key) and its price.
struct StallPet {
  core::Json pet;
  std::int64_t price = 0;
};

struct Stall {
  std::string name;
  std::vector<StallItem> items;
  std::vector<StallPet> pets;
};

// A purchase's listing: `qty` (at least 1) of the item listed under bag slot `key` (kind
// VENDOR_KIND_ITEM), or the pet of uid `key` (kind VENDOR_KIND_PET, one at a time). Whether the
// stall lists that many; `take_listing` then lowers the listing by them, taking it off once
// none is left (every sale off a stall, whoever buys, lowers it here).
bool lists(const Stall& stall, std::uint32_t kind, std::int64_t key, std::int64_t qty);
bool take_listing(Stall& stall, std::uint32_t kind, std::int64_t key, std::int64_t qty);
// Takes the listing off whatever is left of it (a listing its seller no longer holds).
void drop_listing(Stall& stall, std::uint32_t kind, std::int64_t key);

// The stall push (0x03/0xD3) of `seller`'s stall as a buyer sees it.
core::Bytes stall_body(std::int64_t seller, const Stall& stall);
// The own-shop push (0x03/0xD6): the open shop, or a closed one (`open` empty).
core::Bytes mine_body(const Stall* open);

}  // namespace ks2::server::world
