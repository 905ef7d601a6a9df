// The vendor stalls of the world: a shop a seller keeps open for the players in play to
// browse and buy from. A player's own shop is held on its record in play (`Player::stall`,
// gone when it leaves); a stall the world itself keeps for a seller who is no player in play
// (a scripted seller) stands in `Players` under the seller's id (`Players::stand`).
//
// What a stall lists is what its seller offers, not a copy of a bag: a purchase from it goes
// through the character store's own operation (server/accounts/money/vendor.h), which prices it
// at the listing and moves the goods on the stored records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"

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

// What a buyer was shown of one listing: its kind (VENDOR_KIND_ITEM or VENDOR_KIND_PET), its
// key (the bag slot, the pet's uid), its price, and the goods as the seller's stored record
// held them (an item's whole bag entry but its count, with its rolls, gems, lines and stone;
// a pet's whole record; null when the record did not hold them).
struct ShownListing {
  std::uint32_t kind = 0;
  std::int64_t key = 0;
  std::int64_t price = 0;
  core::Json goods;
  friend bool operator==(const ShownListing&, const ShownListing&) = default;
};

// The stalls one buyer was last shown, by seller: at most HELD of them, the one shown longest
// ago forgotten first (a stall shown again counts as shown last).
class ShownStalls {
 public:
  static constexpr std::size_t HELD = 8;
  void note(std::int64_t seller, std::vector<ShownListing> listings);
  // How a purchase of listing (`kind`, `key`) at `seller`'s stall, whose listings stand as
  // `now`, compares with what the buyer was shown: as shown, changed since (the price or the
  // goods, or listed now but not then), or a stall the buyer holds no showing of (never
  // shown, or forgotten since). A listing no longer on the stall is as shown: the purchase
  // itself answers that it sold.
  enum class Judged : std::uint8_t { AsShown, Changed, NotHeld };
  Judged judge(std::int64_t seller, const std::vector<ShownListing>& now, std::uint32_t kind,
               std::int64_t key) const;
  KS2_TEST_SEAM bool holds(std::int64_t seller) const;
  void forget(std::int64_t seller);
  void clear() { shown_.clear(); }
  KS2_TEST_SEAM bool empty() const { return shown_.empty(); }
  KS2_TEST_SEAM std::size_t size() const { return shown_.size(); }

 private:
  std::vector<std::pair<std::int64_t, std::vector<ShownListing>>> shown_;  // the oldest first
};

// The stall push (0x03/0xD3) of `seller`'s stall as a buyer sees it.
core::Bytes stall_body(std::int64_t seller, const Stall& stall);
// The own-shop push (0x03/0xD6): the open shop, or a closed one (`open` empty).
core::Bytes mine_body(const Stall* open);

}  // namespace ks2::server::world
