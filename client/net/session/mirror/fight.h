// The mirror of the fight family (0x0c): spectators, refusals, fight ends, fighters,
// rounds and the queue of fight messages the battle scene reads. Filled by fight.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/mirror/caps.h"
#include "core/capped_list.h"
#include "rules/fight_wire.h"

namespace ks2::client::net::session {

struct Watcher {
  std::uint32_t char_id = 0, sheet = 0, reborn = 0;
  std::string name;
  friend bool operator==(const Watcher&, const Watcher&) = default;
};

struct FightRefusal {
  std::uint32_t reason = 0, row = 0, cmd = 0, skill = 0;
  friend bool operator==(const FightRefusal&, const FightRefusal&) = default;
};

// What a fight left the pet that fought beside the character; uid 0: no pet fought.
using PetOutcome = rules::fight::PetOutcome;

// A fight's end for this character (0x0C/0x24): its 28-byte part, then the pet's part,
// the gold and the talent as far as the body holds them.
using FightEnd = rules::fight::End;

// One fighter of a fight start or join: an 80-byte record. Monsters' and pets' names
// come through the language's name tables.
using FightMember = rules::fight::Fighter;

// A fight start (head: the background) or join (head: the round the units first appear
// in) and its fighters.
struct FightMembers {
  std::uint32_t head = 0;
  std::vector<FightMember> members;
  friend bool operator==(const FightMembers&, const FightMembers&) = default;
};

// One event of a round: a 32-byte record.
using FightEvent = rules::fight::Event;

// A round frame (0x0C/0x23): the round number, its events, and the trailer (phase
// ROUND_DONE or ROUND_WAIT, the unit waited on, the segment's index).
using RoundFrame = rules::fight::Round;

// What a fight message is: one kind per push of the fight family.
enum class FightKind : std::uint8_t {
  Start,     // 0x0C/0x21: the fight opens (members)
  Round,     // 0x0C/0x23: a round (round)
  End,       // 0x0C/0x24: the fight's end for this character (end)
  Join,      // 0x0C/0x27: fighters join (members)
  Away,      // 0x0C/0x28: a unit steps away or back (unit)
  Face,      // 0x0C/0x29: a unit turns (unit)
  Watch,     // 0x0C/0x2B: the watch mark (watch, asked)
  Watchers,  // 0x0C/0x2A: the spectators (watchers)
  Refused,   // 0x0C/0x25: an order refused (refused)
};
// The kind's word ("start", "round", "end", "join", "away", "face", "watch", "watchers",
// "refused"), for logs and test names.
std::string_view fight_kind_name(FightKind kind) noexcept;
std::ostream& operator<<(std::ostream& out, FightKind kind);

// One entry of fight_events: its kind and the member its kind fills.
struct FightEntry {
  FightKind kind = FightKind::Start;
  FightMembers members;  // start, join
  RoundFrame round;      // round
  FightEnd end;
  std::pair<std::uint32_t, std::uint32_t> unit{};  // away, face: (unit id, flag or face)
  bool watch = false;
  // A watch mark of true answers a watch (or an NPC's fight) this session asked for since
  // the last fight start, at most WATCH_ASK_SECONDS before; one nobody asked for seats nobody.
  bool asked = false;
  std::vector<Watcher> watchers;
  FightRefusal refused;
  friend bool operator==(const FightEntry&, const FightEntry&) = default;
};

// A fight message counts its records and texts.
inline std::size_t entry_bytes(const FightEntry& e) {
  std::size_t n = sizeof(FightEntry) + e.round.events.size() * sizeof(FightEvent);
  for (const FightMember& m : e.members.members) n += sizeof(FightMember) + m.name.size();
  for (const Watcher& w : e.watchers) n += sizeof(Watcher) + w.name.size();
  return n;
}

// How long an ask of a watch or an NPC's fight waits for the server's answer: as long as a
// peer may take nothing of what we send before the connection gives up on it.
inline constexpr double WATCH_ASK_SECONDS = 15.0;

struct FightState {
  core::CappedList<FightEntry, FIGHT_EVENTS_MAX, FIGHT_EVENTS_BYTES> fight_events;
  // When (the session's clock) a watch request (0x03/0xA6 naming a player) or an NPC's
  // fight request went out, while no watch mark of true, fight start or duel notice has come
  // since, nor a leave (0x03/0xA6 naming nobody) or another character's choice gone out: the
  // next mark of true within WATCH_ASK_SECONDS of it is asked for. A server may refuse an
  // NPC's fight without a word; the bound keeps that ask from seating a later, unasked watch.
  std::optional<double> watch_asked;
  // The flood of fight messages past what waits for a frame has been said since the last poll.
  bool fight_flood_told = false;
  // A start went into the queue whose end has not come yet: the queue keeps room for it.
  bool fight_end_owed = false;
  // The last start did not fit: its fight is given up, its messages and end dropped.
  bool fight_given_up = false;
  // How many fights were given up so, for the world to say on screen.
  std::size_t fights_given_up = 0;
  // The fights given up since the last call (the count is emptied).
  std::size_t take_fights_given_up() { return std::exchange(fights_given_up, 0); }
  std::vector<FightEntry> poll_fight_events() {
    fight_flood_told = false;
    return take_all(fight_events);
  }
};

}  // namespace ks2::client::net::session
