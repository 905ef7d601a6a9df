// The war state body (0x06/0x16, 60 bytes, little-endian): where one fighter's match stands:
// the phase and the seconds left in it, the fighter's team, the score from its own side,
// the round, whether it carries a captured point, and the two guilds' names. The server
// builds it for each fighter; the client's session reads every such push with parse_state.
//
// The names are Latin-1 fields of 16 bytes (not the GBK name fields of the other bodies):
// a character outside Latin-1 is written as "?", a name cut to 15 bytes and NUL-padded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "proto/messages.h"

namespace ks2::rules::guildwar {

// The numbers are the protocol's (proto/messages.def).
using proto::SUB_WAR_STATE;
inline constexpr std::size_t STATE_BODY = 60;
inline constexpr std::size_t NAME_FIELD = 16;

// BLUE and RED, the team numbers; 0 in the body: the receiver is in no war.
inline constexpr std::uint32_t BLUE = 1;
inline constexpr std::uint32_t RED = 2;

struct State {
  std::uint32_t phase = 0, team = 0, left = 0, own = 0, other = 0, round = 0;
  bool carrying = false;
  std::string own_name, other_name;  // UTF-8
  friend bool operator==(const State&, const State&) = default;
};

// The 60-byte body. `left` is cut toward zero and raised to 0 when negative. Throws
// core::ValueError, building nothing, when a number does not fit its u32 field or `left`
// is not a finite number.
core::Bytes state_body(std::int64_t phase_no, std::int64_t team, double left, std::int64_t own,
                       std::int64_t other, std::int64_t round_no, bool carrying, std::string_view own_name,
                       std::string_view other_name);
// Nothing for a body shorter than 60 bytes; bytes from the 60th on are ignored.
std::optional<State> parse_state(core::ByteView body);
// The 16-byte name field of a UTF-8 text.
core::Bytes name16(std::string_view name);

}  // namespace ks2::rules::guildwar
