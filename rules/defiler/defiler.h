// The Defiler: two extra lines on a Deity or Saint pet, a Major and a Minor, each one row
// of the guild Resistance page and, on a pair row, either its rate half or its second half.
// The Major gives 30 and the Minor 15 on every row but Combo Count (3 and 2).
//
// The picks live in the pet record's `defiled` field: {"major": pick, "minor": pick}, either
// missing, a pick being {"row": row key[, "part": "rate" or "dmg" on a pair row]}. These
// rules only read it; the character store's mover writes it after `refusal` passed.
//
// The wire forms: the defile request 0x05/0x26 (client to server) and the 4-byte picks
// tail that ends every pet row. The request is a client's word and is trusted for nothing:
// `parse_request` only reads its four numbers, and the server checks the pet it names (by
// the connection's character), the slot, the row and the part with `refusal` before
// anything changes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "rules/guilds/resistance_rows.h"

namespace ks2::rules::defiler {

using Int = std::int64_t;

inline constexpr Int MAJOR = guilds::MAJOR;
inline constexpr Int MINOR = guilds::MINOR;
inline constexpr std::array<std::string_view, 2> SLOT_NAMES{"major", "minor"};
inline constexpr Int PART_RATE = 0;
inline constexpr Int PART_DMG = 1;
inline constexpr std::array<std::string_view, 2> PART_NAMES{"rate", "dmg"};
inline constexpr std::array<std::string_view, 2> TIERS{"deity", "saint"};
inline constexpr std::array<Int, 2> FIGURES{30, 15};    // by slot, every pet key but combo_count
inline constexpr std::array<Int, 2> COMBO_COUNT{3, 2};  // by slot, for combo_count
inline constexpr Int GOLD = 0;                          // the price of one pick
inline constexpr Int NO_ROW = 255;
inline constexpr std::size_t ROW_COUNT = guilds::ROW_COUNT;

inline constexpr std::string_view REFUSE_NO_PET = "You have no battle pet.";
inline constexpr std::string_view REFUSE_TIER = "Only a Deity or Saint pet may be defiled.";
inline constexpr std::string_view REFUSE_ROW = "There is no such blessing.";
inline constexpr std::string_view REFUSE_SAME = "The Major and the Minor must be different.";
inline constexpr std::string_view REFUSE_GOLD = "You do not have enough gold.";

// Wire.
// The numbers are the protocol's (proto/messages.def).
using proto::SUB_DEFILE;                  // on OP_STATUS_TABLE
inline constexpr Int ACTION_DEFILE = 10;  // the pet-resistance acknowledgement's action
inline constexpr std::size_t TAIL = 4;
inline constexpr std::size_t REQUEST_SIZE = 16;

// The index of a row key, or nothing.
std::optional<std::size_t> row_index(std::string_view key);
// The pet's name of a worn-set key ("res_crit" -> "crit", "res_fire" -> "fire").
std::string _pet_key(std::string_view key);

// Whether a species record (or null) is of the Deity or the Saint tier.
bool eligible(const core::Json* spec);
bool is_pair(Int row);
// A copy of the pet's picks: {slot name: pick}, empty when it has none (null pet, no field,
// null or empty field, a field that is not a record).
core::Json picks_of(const core::Json* pet);
// (pet key, figure) of one pick; row within 0..22, slot 0 or 1.
std::pair<std::string, Int> pick_figure(Int slot, Int row, Int part);
// Pet key -> the summed figure of the pet's picks, in pick order.
std::vector<std::pair<std::string, Int>> bonus_of(const core::Json* pet);
// "Critical Rate", "Combo Count", "Fire Resistance" ...; row within 0..22.
std::string part_label(Int row, Int part);
// "+30% Critical Rate", "+15 Death Resist" ...
std::string pick_label(Int slot, Int row, Int part);
// The refusal text, or nothing when the pick may be set. Checks, in order: a pet, its
// tier, the slot (0 or 1), the row (0..22) and, on a pair row, the part (0 or 1), then that
// the other slot does not hold the same row.
std::optional<std::string_view> refusal(const core::Json* spec, const core::Json* pet, Int slot, Int row,
                                        Int part = PART_RATE);

struct Request {
  std::uint32_t pet_uid = 0, slot = 0, row = 0, part = 0;
  friend bool operator==(const Request&, const Request&) = default;
};
core::Bytes request_body(std::uint32_t pet_uid, std::uint32_t slot, std::uint32_t row, std::uint32_t part);
// The first 16 bytes as four u32 little-endian; nothing for a shorter body.
std::optional<Request> parse_request(core::ByteView body);
// The picks tail: Major row, Major part, Minor row, Minor part (NO_ROW and 0 when unset).
std::array<std::uint8_t, TAIL> pack(const core::Json* pet);
// The picks record of a tail. Row bytes that name no row drop their slot; a part byte other
// than 0 or 1 reads as "rate".
core::Json unpack(const std::array<std::uint8_t, TAIL>& tail);

// Points the pet rules' row builder, row reader and figure readers at these rules.
void install();

}  // namespace ks2::rules::defiler
