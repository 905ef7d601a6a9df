// A character's own vendor shop and the purchases from a stall, on the stored records: the
// open request read within its length, every listing checked against the stored bag and
// pets (the name, the count, the price, the quantity, no quest item, no pet that is in
// Battle, following or locked), and a purchase from a shop priced at its listing, judged
// against the seller's stored bag and pets and moved between the two stored records in one
// operation, the listing lowered by what was bought. Every refusal is the vendor answer's code
// (proto/codes.h) and changes nothing.
//
// The shop itself is held where the players in play read it (server/world/stalls.h), not
// here: these operations only check and move what is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "server/accounts/store/store.h"
#include "server/world/stalls.h"

namespace ks2::server::accounts {

// The open request (0x03/0xD0) as it reads: the name as sent, the item listings (bag slot,
// unit price, the quantity when the request gives every listing one) and the pet listings.
struct VendorOpen {
  struct Item {
    std::int64_t slot = 0;
    std::int64_t price = 0;
    std::optional<std::int64_t> qty;
  };
  std::string name;
  std::vector<Item> items;
  std::vector<std::pair<std::int64_t, std::int64_t>> pets;  // (uid, price)
};
// Reads the open request; a body too short for its name and count is VENDOR_EMPTY, a listing
// that does not read or more than VENDOR_MAX_ITEMS of them VENDOR_BAD_LISTING.
struct VendorRead {
  std::optional<VendorOpen> open;
  std::uint32_t code = 0;  // the refusal when `open` is empty
};
VendorRead read_vendor_open(core::ByteView body);

// The shop `open` asks for, checked against the stored record of the character: the stall
// to hold (its name tidied, each listing's type and quantity from the bag, each pet as its
// record is shown), or the refusal code.
struct VendorOpened {
  std::optional<world::Stall> stall;
  std::uint32_t code = 0;
};
VendorOpened open_vendor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         const VendorOpen& open);

// Whether a shop may be opened on map `map`: only in the market of the main town, the
// first of the zone data's towns (rules/maps/zones.h), on the map that carries its name.
bool market_town(std::int64_t map);

// What a buyer is shown of each listing of `stall`, the goods read from `seller`, the seller's
// stored record (none: no goods): an item listing's bag entry whole but its count, a pet
// listing's stored pet. A purchase is served only at a listing whose showing is this now.
std::vector<world::ShownListing> shown_listings(const Json* seller, const world::Stall& stall);
// `stall` as a buyer is shown it now, from `seller`, the seller's stored record (none: no
// goods): each pet listing with the pet's record as stored, not as it was when the shop
// opened (a pet renamed or grown since shows as it is); a pet the record no longer holds is
// left out, as it can no longer be bought.
world::Stall stall_as_stored(const Json* seller, const world::Stall& stall);

// What a purchase from a shop moved: the answer's code, and when it is VENDOR_OK the
// quantity, the item's type (0 for a pet), the gold the buyer's purse gave and the name.
struct StallBought {
  std::uint32_t code = 0;
  std::int64_t qty = 0;   // how many were bought
  std::int64_t type = 0;  // the item's type; 0 for a pet
  std::int64_t paid = 0;  // the gold the purse gave
  std::string what;       // the item's or the pet's name
  // A purchase refused (VENDOR_SOLD) because the buyer's showing of the listing differs from
  // what the stall and the seller's record hold now, or is no longer held.
  world::ShownStalls::Judged judged = world::ShownStalls::Judged::AsShown;
};
// A purchase from the shop of another stored character, `stall` being the seller's open
// shop (a player's in play, or one the world keeps standing for a stored seller): `qty` (at
// least 1) of the item listed under slot `key` (VENDOR_KIND_ITEM) or the pet of uid `key`
// (VENDOR_KIND_PET), at the listing's price; a kind, key or quantity the stall does not list
// is VENDOR_SOLD. The listing is judged against what the store holds now (the seller's stack still in
// its slot, of the listed type and at least the quantity bought, or the listed pet still its
// own and free to sell; else VENDOR_SOLD, the listing taken off), the price taken from the
// buyer's stored purse into the seller's and the goods moved from the seller's stored bag or
// pets into the buyer's, both or neither (accounts/trade's settle_trade, which saves once).
// A buyer short of the price is VENDOR_NO_GOLD, a bag or page of pets without room
// VENDOR_NO_ROOM or VENDOR_PETS_FULL, a seller whose purse cannot hold the price
// VENDOR_BLOCKED; nothing moved. The listing is lowered by what was bought (taken off once
// none is left). With `shown` (what the buyer was shown of the stalls it looked at) a listing
// still backed is served only as it was shown (`shown_listings`, its price and its goods'
// whole record): one changed since, or of a stall whose showing is not held, is VENDOR_SOLD
// with `judged` saying why, the listing left as it is.
StallBought buy_from_player(CharacterStore& store, std::string_view buyer_identity, std::int64_t buyer,
                            std::string_view seller_identity, std::int64_t seller, world::Stall& stall,
                            std::uint32_t kind, std::int64_t key, std::int64_t qty,
                            const world::ShownStalls* shown = nullptr);

}  // namespace ks2::server::accounts
