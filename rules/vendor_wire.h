// The vendor stalls' open request and three pushes, one builder and one reader each, so that
// the side that writes them and the side that reads them share one layout:
//
//   0x03/0xD0 OPEN    open_body   / read_open    (the client's request to open its shop)
//   0x03/0xD5 ANSWER  answer_body / read_answer
//   0x03/0xD6 MINE    mine_body   / read_mine    (the character's own shop)
//   0x03/0xD3 STALL   stall_body  / read_stall   (another's shop as a buyer sees it)
//
// Little-endian u32 throughout; a shop name is the VENDOR_NAME_BYTES Latin-1 field.
//
// The open request: the name, u32 item count and (u32 bag slot, u32 price) per item, u32 pet
// count and (u32 pet uid, u32 price) per pet, then, only when every item listing carries a
// quantity, u32 the item count again and the quantities in the listings' order (without it,
// every listed stack is for sale whole).
//
// The answer: u32 code (proto VENDOR_*), u32 a figure, then a Latin-1 text to the body's end
// (or its first NUL).
//
// The own shop: u32 open, the name, u32 item count and (u32 bag slot, u32 price) per item,
// u32 pet count and (u32 pet uid, u32 price) per pet, then u32 a count and the quantities of
// the item listings in their order.
//
// The stall: u32 seller, the name, u32 item count and (u32 bag slot, u32 item type, u32
// quantity, u32 price) per item, u32 price count and the pets' prices, then (with any pet)
// the pets as a whole pet list body (rules/pets/record.h). Whatever follows the pet list is
// another reader's (read_stall says where it starts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/records.h"
#include "rules/pets/record.h"

namespace ks2::rules::vendor {

inline constexpr std::size_t NAME = proto::VENDOR_NAME_BYTES;
inline constexpr std::size_t OPEN_HEAD = NAME + 4;
inline constexpr std::size_t ANSWER_HEAD = 8;
inline constexpr std::size_t MINE_HEAD = 4 + NAME + 8;
inline constexpr std::size_t STALL_HEAD = 4 + NAME + 4;
inline constexpr std::size_t STALL_ITEM = 16;

// The shop a seller asks to open: (bag slot, price, the quantity for sale) per item, (pet
// uid, price) per pet.
struct Open {
  struct Item {
    std::uint32_t slot = 0, price = 0;
    std::optional<std::uint32_t> qty;  // nothing: the whole stack
    friend bool operator==(const Item&, const Item&) = default;
  };
  std::string name;
  std::vector<Item> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pets;
  friend bool operator==(const Open&, const Open&) = default;
};
// The open request as read, or why it does not read (`code`, proto VENDOR_*).
struct OpenRead {
  std::optional<Open> open;
  std::uint32_t code = 0;
};

struct Answer {
  std::uint32_t code = 0, argument = 0;
  std::string text;
  friend bool operator==(const Answer&, const Answer&) = default;
};
// What one held in memory, its text included (a capped list weighs its entries by this).
inline std::size_t entry_bytes(const Answer& a) {
  return sizeof(a) + a.text.size();
}

// The own shop as its seller sees it: (bag slot, price) per item, (pet uid, price) per pet,
// the quantities by bag slot.
struct Mine {
  bool open = false;
  std::string name;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pets;
  std::optional<std::map<std::uint32_t, std::uint32_t>> qtys;
  friend bool operator==(const Mine&, const Mine&) = default;
};

struct StallItem {
  std::uint32_t slot = 0, type = 0, qty = 0, price = 0;
  friend bool operator==(const StallItem&, const StallItem&) = default;
};
// A pet listed on a stall, as the server holds it: the stored record and its price.
struct PetListing {
  core::Json record;
  std::uint32_t price = 0;
};
struct Stall {
  std::uint32_t seller = 0;
  std::string name;
  std::vector<StallItem> items;
  std::vector<std::pair<pets::Pet, std::uint32_t>> pets;  // (pet, price), as read
  friend bool operator==(const Stall&, const Stall&) = default;
};
// A stall as read, and the offset past its pet list (past the body's end when it has none).
struct StallRead {
  Stall stall;
  std::uint64_t tail_at = 0;
};

// A text character outside Latin-1 is written as "?"; names are cut to their field.
//
// The first VENDOR_MAX_ITEMS item listings are written, and the quantity block only when
// each of them has a quantity (with none, the block is its count, 0).
core::Bytes open_body(const Open& open);
// VENDOR_EMPTY under OPEN_HEAD bytes; VENDOR_BAD_LISTING for more than VENDOR_MAX_ITEMS item
// listings or a listing the body cuts short. A body that ends after its items lists no pet,
// and a quantity block whose count is not the items' is not read. The name is the field's
// text up to its first NUL. Never throws, and reads no more listings than the body holds.
OpenRead read_open(core::ByteView body);

core::Bytes answer_body(const Answer& answer);
// Nothing under ANSWER_HEAD bytes. Never throws.
std::optional<Answer> read_answer(core::ByteView body);

// The quantity block is written only when `qtys` is set, a listing it has no quantity for
// as 0.
core::Bytes mine_body(const Mine& mine);
// Nothing under MINE_HEAD bytes. A listing's key given twice keeps its first place and takes
// the later price; the quantities are read for the first listings the count covers (the
// map is always set, empty when the block is missing). Never throws.
std::optional<Mine> read_mine(core::ByteView body);

// The stall body of `stall`'s seller, name and items and of the pets `pets` (the pets of
// `stall` are not read; a pet record whose row cannot be built is logged and left out of
// the list, its price still written).
core::Bytes stall_body(const Stall& stall, const std::vector<PetListing>& pets);
// Nothing under STALL_HEAD bytes. The rows and prices are read as far as whole ones remain,
// never more than a count says; the pets are paired with the prices in order, as far as
// both go. Never throws.
std::optional<StallRead> read_stall(core::ByteView body);

}  // namespace ks2::rules::vendor
