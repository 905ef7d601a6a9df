// The gem service's wire bodies, in the bag and items family (0x07): the request the
// client sends at a gem NPC (0x4b), the server's answer (0x4c) and the sockets push
// (0x4d) that says which gems sit in which piece. Every integer is a u32, little-endian.
//
// Builders throw core::ValueError for a value that does not fit its u32 field and for a
// body that would not fit one frame, so a refused body sends nothing; readers never read
// past a body and never throw.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/messages.h"
#include "rules/common/service_result.h"

namespace ks2::rules::gems {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_STATUS;
using proto::SUB_GEM_REQUEST;
using proto::SUB_GEM_RESULT;
using proto::SUB_SOCKETS;
// A request's bag-slot word that names no slot.
inline constexpr std::uint32_t SLOT_EMPTY = 0xFFFFFFFF;
inline constexpr std::uint32_t EMPTY_SLOT = SLOT_EMPTY;
// The place of a worn piece in a sockets row: WORN_BASE + its doll index.
inline constexpr std::uint32_t WORN_BASE = 4096;
// The bag slots one request carries.
inline constexpr std::size_t REQUEST_SLOTS = 3;

inline constexpr std::uint32_t SERVICE_IMBUE = 1;
inline constexpr std::uint32_t SERVICE_COMBINE = 2;
inline constexpr std::uint32_t SERVICE_COMBINE_ROOKIE = 3;
inline constexpr std::uint32_t SERVICE_CONVERT = 4;
// The four services in their order; a request's service word is passed on whatever it holds,
// and the server's gem handler tells the four apart itself.
KS2_BY_DESIGN inline constexpr std::array<std::uint32_t, 4> SERVICES{SERVICE_IMBUE, SERVICE_COMBINE,
                                                                     SERVICE_COMBINE_ROOKIE, SERVICE_CONVERT};
inline constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> SERVICE_NAMES{
    {{"imbue", SERVICE_IMBUE},
     {"combine", SERVICE_COMBINE},
     {"combine_rookie", SERVICE_COMBINE_ROOKIE},
     {"convert", SERVICE_CONVERT}}};

inline constexpr std::uint32_t GEM_OK = 0;
inline constexpr std::uint32_t GEM_FAILED = 1;
inline constexpr std::uint32_t GEM_REFUSED = 2;

// u32 service, u32 npc id, the first three slots given (SLOT_EMPTY for each missing): 20 bytes.
core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots);
struct Request {
  std::uint32_t service = 0;
  std::uint32_t npc_id = 0;
  std::vector<std::uint32_t> slots;  // the slot words other than SLOT_EMPTY, in wire order
  friend bool operator==(const Request&, const Request&) = default;
};
// Nothing under 20 bytes; bytes after the twentieth are ignored.
std::optional<Request> parse_request(core::ByteView body);

using Result = service_result::Result;
core::Bytes result_body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                        std::string_view text);
std::optional<Result> parse_result(core::ByteView body);

// `inv` is a record of bag slot (decimal text) -> bag entry whose "gems" is its seated list
// (or a list of entries, the position the slot); `worn_sockets` a record of doll slot name
// -> seated list, or null. The count, then a row per bag entry with gems in ascending slot
// order, then a row per worn list in doll order; a row carries the first three gems, 0 for
// an empty socket. A slot name outside the doll slots is not sent.
core::Bytes sockets_body(const core::Json& inv, const core::Json& worn_sockets = nullptr);

// (bag slot -> seated gems, worn-slot name -> seated gems).
using Sockets = std::pair<std::map<std::uint32_t, std::vector<std::uint32_t>>,
                          std::map<std::string, std::vector<std::uint32_t>>>;
// u32 count, then 16-byte rows (u32 place, three u32 gem types, 0 an empty socket); a place
// of WORN_BASE or more names the worn piece at its doll index and is dropped past the
// seventh; a later row for one place replaces an earlier one. Only whole rows are read;
// under 4 bytes both maps are empty.
Sockets parse_sockets(core::ByteView body);

}  // namespace ks2::rules::gems
