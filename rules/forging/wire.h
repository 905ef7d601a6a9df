// The forge's wire bodies, in the quest family (0x04): the forger's state pushed by the
// server (0x3f), the forge request (0x40) and its result (0x41). Every integer is a u32,
// little-endian. Builders throw core::ValueError for a value that does not fit its field
// (a refused body sends nothing); readers never read past a body and never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "rules/common/service_result.h"

namespace ks2::rules::forging {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_QUEST;
inline constexpr auto SUB_FORGING_STATE =
    proto::SUB_QUEST_FORGING;  // the workshop's state rides the quest family
using proto::SUB_FORGE_REQUEST;
using proto::SUB_FORGE_RESULT;
// Services.
inline constexpr std::uint32_t JOIN = 0;
inline constexpr std::uint32_t CRAFT = 1;
inline constexpr std::uint32_t REFORGE = 2;
// Result codes.
inline constexpr std::uint32_t OK = 0;
inline constexpr std::uint32_t REFUSED = 2;

struct State {
  std::uint32_t exp = 0;
  std::string type;  // one of TYPES, empty for no trade
  std::uint32_t level = 1;
  friend bool operator==(const State&, const State&) = default;
};

// exp, trade code, level_for_exp(exp) of a character record (null: an empty record):
// 12 bytes. `forging_exp` is read by its integer part.
core::Bytes state_body(const core::Json& character);
// 12 bytes or more: as sent (the level neither recomputed nor clamped); 4 to 11 bytes, the
// older push of the balance alone: no trade and level_for_exp of the balance; under 4
// bytes: 0, no trade, level 1.
State parse_state(core::ByteView body);

struct Request {
  std::uint32_t service = 0;
  std::uint32_t npc_id = 0;
  std::uint32_t arg = 0;
  friend bool operator==(const Request&, const Request&) = default;
};
// service, npc id, arg (a trade code, a piece's item id or a bag slot; reduced to its low
// 32 bits, so -1 travels as FF FF FF FF): 12 bytes.
core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::int64_t arg);
std::optional<Request> parse_request(core::ByteView body);

using Result = service_result::Result;
core::Bytes result_body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                        std::string_view text);
std::optional<Result> parse_result(core::ByteView body);

}  // namespace ks2::rules::forging
