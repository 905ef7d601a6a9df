// The fight's bodies that the server's battle engine writes and the client's session reads,
// one builder and one reader each, so that both sides share one layout:
//
//   0x0C/0x21 START  fighters_body / read_fighters  (head: the field's background)
//   0x0C/0x27 JOIN   fighters_body / read_fighters  (head: the round the units first appear in)
//   0x0C/0x23 ROUND  round_body    / read_round
//   0x0C/0x24 END    end_body      / read_end
//
// Little-endian throughout. The fighters: u32 head, u32 count, then 80-byte records (u32
// slot, u32 id, the 32-byte name field, i32 hp, i32 max hp, u32 sheet, u32 type, u32 level,
// i32 mp, i32 max mp, u32 speed, u32 reborn, u32 marks). The round: u32 round, u32 count,
// 32-byte events (proto's FIGHT_EVENT_FORMAT), then the trailer: u32 phase (ROUND_DONE or
// ROUND_WAIT), u32 the unit waited on, u32 the segment's index. The end: 28 bytes (u32 mode,
// u32 exp, u32 levels gained, u32 level, i32 hp, i32 mp, u32 unspent points), the pet's 28
// (u32 uid, u32 exp, u32 levels gained, u32 level, i32 hp, i32 mp, u32 lifespan; all zero
// when no pet fought), then u32 gold and u32 talent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/fight.h"

namespace ks2::rules::fight {

// One fighter of a start or join.
struct Fighter {
  std::uint32_t slot = 0;  // 0 to 9 the receiving window's own side, 10 to 19 the other
  std::uint32_t id = 0;
  std::string name;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::uint32_t file = 0;
  std::uint32_t type = 0;  // proto FIGHTER_CHARACTER, FIGHTER_MONSTER or FIGHTER_PET
  std::uint32_t level = 0;
  std::int32_t mp = 0;
  std::int32_t max_mp = 0;
  std::uint32_t speed = 1;
  std::uint32_t reborn = 0;
  std::uint32_t marks = 0;
  friend bool operator==(const Fighter&, const Fighter&) = default;
};
inline constexpr std::size_t NAME_FIELD = 32;
inline constexpr std::size_t FIGHTERS_HEAD = 8;

// The 80-byte record: the name through rules/charnames (cut to its field, NUL-ended).
core::Bytes fighter_record(const Fighter& fighter);
// The head, the count and the records made by fighter_record.
core::Bytes fighters_body(std::uint32_t head, const std::vector<core::Bytes>& records);
// Up to `count` whole records from byte `start`, the names decoded by rules/charnames.
// Never throws.
std::vector<Fighter> read_fighter_records(core::ByteView body, std::uint64_t count,
                                          std::size_t start = FIGHTERS_HEAD);
struct Fighters {
  std::uint32_t head = 0;
  std::vector<Fighter> fighters;
  friend bool operator==(const Fighters&, const Fighters&) = default;
};
// (0, no fighters) under FIGHTERS_HEAD bytes; the whole records the body holds, never more
// than its count. Never throws.
Fighters read_fighters(core::ByteView body);

// One event of a round.
struct Event {
  std::uint32_t src = 0;
  std::uint32_t tgt = 0;
  std::uint32_t cmd = 0;
  std::int32_t damage = 0;
  std::uint32_t flags = 0;
  std::int32_t tgt_hp = 0;
  std::uint32_t skill = 0;
  std::uint16_t status = 0;
  std::uint16_t status_rounds = 0;
  friend bool operator==(const Event&, const Event&) = default;
};
using EventRecord = std::array<std::uint8_t, proto::FIGHT_EVENT_RECORD>;
EventRecord event_record(const Event& event);

// A round frame: its number, its events and the trailer.
struct Round {
  std::uint32_t round = 0;
  std::vector<Event> events;
  std::uint32_t phase = 0;
  std::uint32_t unit = 0;
  std::uint32_t seq = 0;
  friend bool operator==(const Round&, const Round&) = default;
};
inline constexpr std::size_t ROUND_HEAD = 8;
// The round's events as event_record made them, then the trailer.
core::Bytes round_body(std::uint32_t round, const std::vector<EventRecord>& events, std::uint32_t phase,
                       std::uint32_t unit, std::uint32_t seq);
// An empty complete round 0 under ROUND_HEAD bytes; the whole events the body holds, never
// more than its count. The trailer stands right behind the last counted event: when the
// count promised more events than the body holds, what follows the whole ones is a cut
// event, and the round reads as complete. Never throws.
Round read_round(core::ByteView body);

// What a fight left the pet that fought beside the character; uid 0: no pet fought.
struct PetOutcome {
  std::uint32_t uid = 0, exp = 0, levels = 0, level = 0;
  std::int32_t hp = 0, mp = 0;
  std::uint32_t lifespan = 0;
  friend bool operator==(const PetOutcome&, const PetOutcome&) = default;
};
// A fight's end for one character.
struct End {
  std::uint32_t mode = 0, exp = 0, levels = 0, level = 0;
  std::int32_t hp = 0, mp = 0;
  std::uint32_t unspent = 0;
  std::optional<PetOutcome> pet;
  std::uint32_t gold = 0;
  std::uint32_t talent = 0;
  friend bool operator==(const End&, const End&) = default;
};
// The pet's block is written as zeros when `pet` is empty.
core::Bytes end_body(const End& end);
// The pet, the gold and the talent as far as the body holds them (the gold and the talent
// only behind a pet's block). Throws core::DecodeError under proto FIGHT_END_BASE bytes.
End read_end(core::ByteView body);

}  // namespace ks2::rules::fight
