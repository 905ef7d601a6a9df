// The two pushes of a trade between players, one builder and one reader each, so that the
// server that writes them and the client that reads them share one layout:
//
//   0x81 NOTICE  server -> client   notice_body / read_notice
//   0x86 STATE   server -> client   state_body  / read_state
//
// Little-endian throughout; a name is the 16-byte GBK name field (rules/charnames).
//
// The notice: u32 code, u32 the other side's id, u32 a figure, then the other side's name
// (a 12-byte body has no name).
//
// The state, seen from one side: a fixed STATE_RECORD of u32 open, u32 partner, the
// partner's name, u32 my lock, my confirm, their lock, their confirm, u32 my gold and three
// (u32 bag slot, u32 item type, u32 quantity) cells, u32 their gold and three (u32 item
// type, u32 quantity) cells; an empty cell is (EMPTY_SLOT, 0, 0) on my side and (0, 0) on
// theirs. Behind the record come two pet tails, mine first, each a whole pet list body
// (rules/pets/record.h: u32 battle pet, u32 count, the rows); a state where neither side
// offers a pet carries none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/records.h"
#include "rules/pets/record.h"
#include "rules/trade.h"

namespace ks2::rules::trade {

inline constexpr std::size_t NOTICE_BODY = 12 + 16;
inline constexpr std::size_t STATE_RECORD = proto::TRADE_STATE_RECORD;
static_assert(STATE_RECORD == 8 + 16 + 16 + 4 + 12 * MAX_ITEMS + 4 + 8 * MAX_ITEMS);

// One trade notice push.
struct NoticeBody {
  std::uint32_t code = 0, other_id = 0, argument = 0;
  std::string name;
  friend bool operator==(const NoticeBody&, const NoticeBody&) = default;
};
// What one held in memory, its name included (a capped list weighs its entries by this).
inline std::size_t entry_bytes(const NoticeBody& n) {
  return sizeof(n) + n.name.size();
}

// A cell of this side's offer, with the item type the server read from the bag.
struct MyCell {
  std::uint32_t slot = 0, type = 0, qty = 0;
  friend bool operator==(const MyCell&, const MyCell&) = default;
};
// A cell of the other side's offer: its item and quantity, never its bag slot.
struct TheirCell {
  std::uint32_t type = 0, qty = 0;
  friend bool operator==(const TheirCell&, const TheirCell&) = default;
};

// One trade state push seen from one side.
struct State {
  bool open = false;
  std::uint32_t partner_id = 0;
  std::string partner_name;
  bool my_locked = false;
  bool my_confirmed = false;
  bool their_locked = false;
  bool their_confirmed = false;
  std::uint32_t my_gold = 0;
  std::vector<MyCell> my_items;  // at most MAX_ITEMS, cell order
  std::uint32_t their_gold = 0;
  std::vector<TheirCell> their_items;
  std::vector<pets::Pet> my_pets;
  std::vector<pets::Pet> their_pets;

  bool both_locked() const { return my_locked && their_locked; }
  friend bool operator==(const State&, const State&) = default;
};

// The notice body, the name field always written.
core::Bytes notice_body(const NoticeBody& notice);
// Nothing under 12 bytes; the name only from a body that holds its whole field.
std::optional<NoticeBody> read_notice(core::ByteView body);

// The state body of `state`'s figures and cells (the cells past MAX_ITEMS are not written;
// `my_pets` and `their_pets` are not read: the pets go as the stored pet records given,
// `my_pet_records` and `their_pet_records`, as the pet list writes them: a record whose
// row cannot be built is logged and left out).
core::Bytes state_body(const State& state, const std::vector<core::Json>& my_pet_records = {},
                       const std::vector<core::Json>& their_pet_records = {});
// Nothing under STATE_RECORD bytes. Empty cells are left out. The pet tails are read as far
// as whole pets remain; a tail that claims more pets than follow leaves the other side's
// list empty. Never throws.
std::optional<State> read_state(core::ByteView body);

}  // namespace ks2::rules::trade
