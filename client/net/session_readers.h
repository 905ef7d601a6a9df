// Readers that modules outside the session install for bodies whose layout is theirs:
// the guild state and roster (the guild rules) and the event spawns (the event rules).
//
// The session reads from each only what it needs itself (an id to key a record by, the
// rows its lookups walk). Until a
// reader is installed, the branch keeps the body as sent in its field and still moves
// the field's version counter. Readers are installed on the main thread before the
// first session is built; a reader may throw core::DecodeError for a body it cannot
// read (the frame is then dropped).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/net/session_mirror.h"
#include "client/net/session_state.h"
#include "core/bytes.h"
#include "core/json.h"

namespace ks2::client::net::session {

// One figure of an event's spawn push.
struct SpawnFigureRecord {
  std::int64_t id = 0;
  std::int64_t file = 0;
  std::int64_t x = 0, y = 0;
  std::string name;
};

struct Readers {
  // 0x05/0x21 (8 bytes or more): (worn title id, 0 for none; held title ids).
  std::function<std::pair<std::uint32_t, std::vector<std::uint32_t>>(core::ByteView)> titles;
  // 0x06/0x11 (100 bytes or more): the guild's id, 0 out of a guild.
  std::function<std::uint32_t(core::ByteView)> guild_id;
  // 0x06/0x12 (8 bytes or more): the member records in the order of the push.
  std::function<std::vector<GuildMember>(core::ByteView)> guild_members;
  // The current language's text of a System line the server wrote (the line itself
  // until the language layer installs its translation of drawn lines).
  std::function<std::string(std::string_view)> ui;
  // The current language's line of a table's text: (source, string id, English) -> the
  // line for the id, else for the English, else the English (the English itself until
  // the language layer installs its lookup).
  std::function<std::string(std::string_view, std::string_view, std::string_view)> text;
  // A name that came over the wire without an id (a monster's, a pet's) in the current
  // language: (table, English name) -> the name to show (the name itself until the
  // language layer installs its lookup).
  std::function<std::string(std::string_view, std::string_view)> named;
  // 0x03/0x71 (12 bytes or more): (event id, map number).
  std::function<std::pair<std::uint32_t, std::uint32_t>(core::ByteView)> spawns_key;
  // 0x03/0x71: the figures of the push, in its order.
  std::function<std::vector<SpawnFigureRecord>(core::ByteView)> spawn_figures;
  // The event state as sent: event key -> running now.
  std::function<std::map<std::string, bool, std::less<>>(core::ByteView)> live_events;
};

// The installed readers; a reader left empty is not installed.
Readers& readers();

}  // namespace ks2::client::net::session
