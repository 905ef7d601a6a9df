// The mirror of the timed events, the season and the Survival Test (family 0x03, filled
// by world.cpp) and of the chat family's links, notices, ticker, held spoils and the
// server clock (0x0f, filled by chat.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session/mirror/caps.h"
#include "client/net/session/mirror/status.h"
#include "client/net/session/state.h"
#include "core/capped_list.h"
#include "core/json.h"
#include "rules/common/servertime.h"
#include "rules/survival/wire.h"

namespace ks2::client::net::session {

// One timed event as the last state push tells it. `seconds` counts from `received`
// (the monotonic clock when the push was read): to the closing while live, else to the
// next opening.
struct EventRecord {
  std::uint32_t id = 0;
  bool live = false;
  std::uint32_t seconds = 0;
  std::uint32_t map = 0;
  std::string label;
  double received = 0;
  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};
using EventTable = std::map<std::string, EventRecord, std::less<>>;  // by the event's key

struct SpawnRecord {
  std::uint32_t id = 0, file = 0, x = 0, y = 0;
  std::string name;  // empty: the push named nothing
  friend bool operator==(const SpawnRecord&, const SpawnRecord&) = default;
};

// The spawns of one event on one map.
struct EventSpawns {
  std::uint32_t event = 0;
  std::uint32_t map = 0;
  std::vector<SpawnRecord> spawns;
  friend bool operator==(const EventSpawns&, const EventSpawns&) = default;
};

// What a chat link holds.
enum class LinkKind : std::uint8_t { Item, Pet };

// A link snapshot: an item's JSON as decoded, or one pet record.
struct ChatLinkSnapshot {
  LinkKind kind = LinkKind::Item;
  core::Json item;
  std::optional<Pet> pet;
  friend bool operator==(const ChatLinkSnapshot&, const ChatLinkSnapshot&) = default;
};

// The server's clock and zone, and when (monotonic seconds) the push was read.
struct ServerTime : rules::servertime::TimeRecord {
  double received = 0;
  friend bool operator==(const ServerTime&, const ServerTime&) = default;
};

// The entries of poll lists that hold texts or rows count them too.
inline std::size_t entry_bytes(const ChatLinkSnapshot& l) {
  return sizeof(l) + (l.item.is_null() ? 0 : l.item.dump().size());
}

struct EventState {
  EventTable events;
  std::uint64_t events_version = 0;
  std::optional<EventSpawns> event_spawns;
  std::map<std::pair<std::uint32_t, std::uint32_t>, EventSpawns> event_spawn_sets;
  std::uint64_t spawns_version = 0;
  std::optional<rules::survival::State> survival;  // the last survival state; nothing until the first
  PollList<rules::survival::State> survival_states;
  std::uint32_t season_flags = 0;
  std::optional<ServerTime> server_time;  // the last clock record
  std::uint64_t time_version = 0;
  // link id -> snapshot, in order of arrival
  core::CappedList<std::pair<std::uint32_t, ChatLinkSnapshot>, CHAT_LINKS_MAX, CHAT_BYTES> chat_links;
  core::CappedList<std::string, TICKER_QUEUE_MAX, CHAT_BYTES> ticker_queue;
  core::CappedList<std::string, TICKER_QUEUE_MAX, CHAT_BYTES> gm_notices;
  bool hold_spoils = false;
  std::optional<ChatLines> held_spoils;

  std::vector<rules::survival::State> poll_survival() { return take_all(survival_states); }
  const ChatLinkSnapshot* chat_link(std::uint32_t link_id) const;
};

}  // namespace ks2::client::net::session
