// The Holy Set's two bodies of operation 0x07: the service request (0x4e, client to
// server) and the lines push (0x4f, server to client; also carried length-prefixed in
// the vault's and the guild bank's piece tail).
//
// The push: u32 row count; rows of u32 where (a bag slot, or gems::WORN_BASE + the doll
// index of a worn piece), u32 n_base, u32 n_fixed, u32 n_rolled and that many 12-byte
// lines (u32 kind code, u32 LINE_KEYS index, i32 value), the white run being the Melee
// line, the pair and the base lines; then the struck tail (u32 count, u32 where each)
// and the need tail (u32 count, then u32 where and u32 NEED_CODES place + 1 each).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "rules/holy/rules.h"
#include "rules/items/bonus.h"

namespace ks2::rules::holy {

// u32 service, u32 npc id, u32 piece slot, four u32 item slots (the first four given,
// gems::EMPTY_SLOT for each missing one): 28 bytes. Throws core::ValueError, building
// nothing, for a figure that does not fit its u32.
core::Bytes request_body(std::int64_t npc_id, std::int64_t piece_slot,
                         std::span<const std::int64_t> item_slots, std::int64_t service = ROLL);

struct Request {
  std::uint32_t service = 0;
  std::uint32_t npc_id = 0;
  std::uint32_t piece_slot = 0;
  std::vector<std::uint32_t> item_slots;  // in body order, empty slots left out
  friend bool operator==(const Request&, const Request&) = default;
};
// Nothing for a body under 24 bytes; a body of 24 to 27 bytes has three item slots and
// bytes past the 28th are ignored. Never throws.
std::optional<Request> parse_request(core::ByteView body);

// The push body of a bag (slot -> entry, slots as numbers or decimal text) and a worn map
// (slot name -> lines doc, or null). A line whose kind or key has no code, or whose
// value is no i32, is left out and logged; so is a bag slot that is no u32. Throws
// core::ValueError when the body would not fit one frame.
core::Bytes lines_body(const Json& inv, const Json& worn_holy);
// The stat code of a doc's drawn requirement, 0 for none.
std::uint32_t need_code(const Json& lines);

// (bag slot -> lines doc, worn-slot name -> lines doc). Every read is bounded by the bytes
// left: a short body gives fewer or shorter docs, a kind code outside the table reads
// "b", a key index past the table the key "", and a row whose place is past the seventh
// doll slot is dropped. Never throws.
items::HolyPieces parse_lines(core::ByteView body);

}  // namespace ks2::rules::holy
