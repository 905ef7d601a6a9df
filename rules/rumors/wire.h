// The rumour frames of family 0x04: the listener's vote 0x04/0x44 (client to server), the
// rumours a character may still hear 0x04/0x45 and its own rumours being passed around
// 0x04/0x49 (server to client). All integers are unsigned 32-bit little-endian; names are
// the fixed 16-byte GBK name field of rules/charnames.h.
//
// The readers take any bytes: counts are bounded by the bytes present (a count that
// promises more rows than the body holds gives the whole rows present), and a name that is
// not valid GBK decodes with replacement characters. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"

namespace ks2::rules::rumors {

// The numbers are the protocol's (proto/messages.def).
inline constexpr auto OP_NPC_DIALOG = proto::OP_QUEST;  // the NPC talk family
using proto::SUB_RUMOR_REQUEST;
using proto::SUB_RUMORS;
using proto::SUB_RUMORS_MINE;
inline constexpr std::uint32_t ACTION_VOTE = 1;

inline constexpr std::size_t VOTE_SIZE = 20;
inline constexpr std::size_t LIST_HEAD = 8;
inline constexpr std::size_t LIST_ROW = 24;
inline constexpr std::size_t NAME_FIELD = 16;
inline constexpr std::size_t MINE_HEAD = 4;
inline constexpr std::size_t MINE_ROW = 12;

// One rumour the receiving character may still hear.
struct Hearable {
  std::uint32_t char_id = 0, item = 0;
  std::string name;
  friend bool operator==(const Hearable&, const Hearable&) = default;
};
// One of the character's own rumours.
struct Mine {
  std::uint32_t item = 0, believers = 0, left = 0;
  friend bool operator==(const Mine&, const Mine&) = default;
};
// A vote as the server reads it.
struct Vote {
  std::uint32_t action = 0, char_id = 0, item = 0, npc = 0;
  bool believe = false;
  friend bool operator==(const Vote&, const Vote&) = default;
};

// The 20-byte vote: action, spreader id, item, believe (1 or 0), listener NPC id. A
// figure outside 0..4294967295 throws core::ValueError and no body is made.
core::Bytes request_body(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc);
// The vote of a body of at least 20 bytes (bytes past the 20th ignored); believe is any
// non-zero word. Nothing for a shorter body.
std::optional<Vote> parse_request(core::ByteView data);

// The list: code, count, then (id, item, name field) rows.
core::Bytes body(std::int64_t code,
                 const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>& rows);
// (code, rows). Throws core::DecodeError for a body under 8 bytes.
std::pair<std::uint32_t, std::vector<Hearable>> parse(core::ByteView data);

// The own rumours: count, then (item, believers, still needed) rows.
core::Bytes mine_body(const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>& rows);
// The rows; an empty list for a body under 4 bytes.
std::vector<Mine> parse_mine(core::ByteView data);

}  // namespace ks2::rules::rumors
