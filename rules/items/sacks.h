// Sacks: bag items that hold items of their own in inner slots (Gem Sacks take gems and
// diamonds, Gripesacks anything but quest items and sacks), the sack state body of
// 0x07/0x56 with its action and result codes, and the mine's Pickaxe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr std::string_view SACK_GEM = "gem";
inline constexpr std::string_view SACK_ANY = "any";

struct SackRow {
  ItemType type;
  std::int64_t capacity;
  std::string_view kind;
};
inline constexpr std::array<SackRow, 10> SACKS{{
    {21085, 60, SACK_GEM},
    {21086, 100, SACK_GEM},
    {21087, 200, SACK_GEM},
    {21088, 300, SACK_GEM},
    {21089, 600, SACK_GEM},
    {82010, 600, SACK_GEM},
    {49178, 600, SACK_GEM},
    {49196, 96, SACK_ANY},
    {84038, 96, SACK_ANY},
    {49187, 96, SACK_ANY},
}};

inline constexpr ItemType PICKAXE = 975;

inline constexpr std::int64_t SACK_OPEN = 1;
inline constexpr std::int64_t SACK_PUT = 2;
inline constexpr std::int64_t SACK_TAKE = 3;

inline constexpr std::int64_t SACK_OK = 0;
inline constexpr std::int64_t SACK_NOT_A_SACK = 1;
inline constexpr std::int64_t SACK_NOT_ACCEPTED = 2;
inline constexpr std::int64_t SACK_FULL = 3;
inline constexpr std::int64_t SACK_BAG_FULL = 4;
inline constexpr std::int64_t SACK_IN_BATTLE = 5;
inline constexpr std::int64_t SACK_NO_SPLIT = 6;
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 6> SACK_LINES{{
    {SACK_NOT_A_SACK, "That is not a sack."},
    {SACK_NOT_ACCEPTED, "That does not go in there."},
    {SACK_FULL, "The sack is full."},
    {SACK_BAG_FULL, "Your bag has no room."},
    {SACK_IN_BATTLE, "Not in a fight."},
    {SACK_NO_SPLIT, "Your bag has no room to set one sack apart."},
}};
// The line the player is shown for a result code: nothing for SACK_OK, "The sack
// refuses." for a refusal without a line of its own.
std::optional<std::string_view> sack_line(std::int64_t code);

bool is_sack(ItemType type);
// The sack's inner slots; 0 for anything that is not a sack.
std::int64_t sack_capacity(ItemType type);
// Whether the item may go into a sack of that type: a Gem Sack takes what the gem rules
// call a gem; a Gripesack takes anything but a sack or a quest item by its own mark.
bool sack_accepts(ItemType sack_type, ItemType item_type);

// The gem rules' answer to "does this item seat in a socket?". Until the gem rules set
// it, no item is a gem (a Gem Sack then takes nothing).
void set_gem_rule(std::function<bool(ItemType)> is_gem);

// 0x07/0x56, the sack state: the head (slot, capacity, code, count), then per entry of
// `rows` (a JSON object from inner slot, as decimal text, to {"type", "qty"}) in rising
// slot order (inner slot, type, qty), a missing figure as 0. Throws core::ValueError for
// a figure that does not fit a u32, a key that is no slot number, or more rows than one
// frame carries.
core::Bytes sack_body(std::int64_t slot, std::int64_t capacity, std::int64_t code, const core::Json& rows);
// The sack state as the client reads it: nothing under SACK_HEAD bytes; the rows as far as
// whole ones remain, never more than the count. Never throws.
inline constexpr std::size_t SACK_HEAD = 16;
struct SackEntry {
  std::uint32_t inner = 0, type = 0, qty = 0;
  friend bool operator==(const SackEntry&, const SackEntry&) = default;
};
struct SackState {
  std::uint32_t slot = 0, capacity = 0, code = 0;
  std::vector<SackEntry> rows;  // in body order
  friend bool operator==(const SackState&, const SackState&) = default;
};
std::optional<SackState> read_sack(core::ByteView body);

void add_sack_entries(Catalog& catalog);

}  // namespace ks2::rules::items
