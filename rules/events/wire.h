// The event frames of the world family (operation 3): the event state push 0x70 and the
// spawns push 0x71 (server to client), the event request 0x72 and the event fight 0x73
// (client to server). The server builds the pushes from the rows and spawn records its
// event handler assembles; the client's session reads them with readers of its own.
//
// All integers are u32 little-endian; a short string is one length byte and up to 255
// bytes of UTF-8 (cut by bytes, possibly inside a character), with no terminator.
//
// parse_request only reads the two numbers of a client's 0x72 or 0x73: the caller checks
// the event against its table, the rights of the action (opening and closing are for game
// masters) and the spawn against the spawns standing on the map, and drops the frame when
// the body is short. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/codes.h"
#include "proto/messages.h"

namespace ks2::rules::events {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_WORLD;
using proto::SUB_EVENT_FIGHT;
using proto::SUB_EVENT_REQUEST;
using proto::SUB_EVENT_SPAWNS;
using proto::SUB_EVENT_STATE;

inline constexpr std::uint32_t ACTION_ENTER = proto::EVENT_ENTER;
inline constexpr std::uint32_t ACTION_OPEN = proto::EVENT_OPEN;
inline constexpr std::uint32_t ACTION_CLOSE = proto::EVENT_CLOSE;

// The length of a 0x72 or 0x73 body, and of one spawn's record in 0x71.
inline constexpr std::size_t REQUEST_SIZE = 8;
inline constexpr std::size_t SPAWN_RECORD = 16;
// The 0x71 header: event id, map number, spawn count.
inline constexpr std::size_t SPAWNS_HEADER = 12;

// The short string of `text`.
core::Bytes _pstr(std::string_view text);

// The 0x70 body of rows {id, live, seconds, map, key, label}: `id` required, the rest
// defaulting to 0 or empty; `seconds` cut toward zero and raised to 0. Throws
// core::ValueError for a missing id, a field that is no whole number or that a u32 cannot
// carry; nothing is built then.
core::Bytes state_body(const core::Json& rows);
// The 0x71 body: the spawns' {id, x, y} required, their own non-zero `file` before the
// event's, then every spawn's `name` (empty when absent). Throws as state_body.
core::Bytes spawns_body(std::int64_t event_id, std::int64_t map_no, std::int64_t file,
                        const core::Json& spawns);
// (event id, action) of a 0x72 or (event id, spawn id) of a 0x73; nothing for a body of
// fewer than 8 bytes. Bytes after the eighth are ignored. The requests' own codecs are
// proto/requests/world.h's, which this reads by.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_request(core::ByteView body);

// The pushes read back, for the tests of their writers (the client's session has readers of
// its own, which never throw).
struct StateRow {
  std::uint32_t id = 0;
  bool live = false;
  std::uint32_t seconds = 0;
  std::uint32_t map = 0;
  std::string key;
  std::string label;
  friend bool operator==(const StateRow&, const StateRow&) = default;
};
struct Spawn {
  std::uint32_t id = 0;
  std::uint32_t file = 0;
  std::uint32_t x = 0, y = 0;
  std::string name;
  friend bool operator==(const Spawn&, const Spawn&) = default;
};
struct Spawns {
  std::uint32_t event_id = 0;
  std::uint32_t map = 0;
  std::vector<Spawn> spawns;
  friend bool operator==(const Spawns&, const Spawns&) = default;
};
// Throws core::DecodeError for a body cut short (a count larger than the rows present).
KS2_TEST_SEAM std::vector<StateRow> parse_state(core::ByteView body);
// Throws core::DecodeError for a body shorter than its header and records; names are taken
// while bytes remain after the records (a spawn past them has an empty name).
KS2_TEST_SEAM Spawns parse_spawns(core::ByteView body);

}  // namespace ks2::rules::events
