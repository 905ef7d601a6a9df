// The guild family's pushes that describe the player's own guild (family 0x06), as the
// client reads them:
//
//   0x11 STATE    parse_state   (100 bytes or more; id 0: the character is in no guild)
//   0x12 ROSTER   parse_roster  (8 bytes or more)
//   0x14 RESULT   parse_result  (12 bytes or more)
//
// and, for the game server, 0x10 INFO (the fixed 112-byte block, never read by the client).
//
// Little-endian; names are the 16-byte name field of rules/charnames, texts UTF-8 with bad
// sequences replaced. Counts are upper bounds: records are read only while whole ones
// remain and every length is worked out in 64 bits, so no count reserves memory.
//
// Building: the stored guild is turned into the parsed shape (`state_of`, `member_record`)
// and one writer per body writes it, so what the server sends and what the client reads
// are one layout. A u32 figure past 4,294,967,295 (Guild EXP, War EXP, a member's Service
// Rate or donation balance) is sent as 4,294,967,295, as the info block sends the gold;
// no body grows past FRAME_BODY_MAX: the writer stops after the last whole board line or
// record that fits, and logs it. Pure but for `state_of`, which may give a guild without
// gods its first one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "rules/guilds/resistance_rows.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::size_t INFO_BLOCK = 112;
inline constexpr std::size_t STATE_HEAD = 100;
inline constexpr std::size_t MEMBER_RECORD = 48;
// The largest body a frame carries (proto/qkframe.h MAX_BODY).
inline constexpr std::size_t FRAME_BODY_MAX = 65535 - 8;
// A figure for a u32 field: held to 0 .. 4,294,967,295.
std::uint32_t saturate_u32(std::int64_t v);

struct GuildState {
  std::uint32_t id = 0;
  std::uint32_t my_rank = 255;
  std::uint32_t founder_id = 0, leader_id = 0;
  std::uint64_t gold = 0;
  std::uint32_t level = 0, exp = 0, reputation = 0, members = 0, war_exp = 0, exp_next = 0;
  std::string name, founder, leader;
  std::vector<std::string> message;
  std::vector<std::uint32_t> gods;  // in the order won
  // The gods tail, present only when it came whole.
  std::optional<std::uint32_t> god_losses, god_cap;
  std::optional<std::uint32_t> major, minor;  // nothing for NO_ROW or a missing tail
  std::optional<std::uint64_t> balance;
  std::optional<std::uint64_t> service;
  friend bool operator==(const GuildState&, const GuildState&) = default;
};

struct Member {
  std::uint32_t id = 0, rank = 0, level = 0, cls = 0, gender = 0, contribute = 0, service = 0, offline = 0;
  std::string name;
  std::uint32_t reborn = 0;
  friend bool operator==(const Member&, const Member&) = default;
};

struct Roster {
  std::uint32_t id = 0;
  std::vector<Member> members;
  std::vector<Member> applicants;
  friend bool operator==(const Roster&, const Roster&) = default;
};

struct Result {
  std::uint32_t code = 0, action = 0, arg = 0;
  std::string text;
  friend bool operator==(const Result&, const Result&) = default;
};

std::optional<GuildState> parse_state(core::ByteView body);
std::optional<Roster> parse_roster(core::ByteView body);
std::optional<Result> parse_result(core::ByteView body);

// The writers of the parsed shapes. The state's gods tail is written for a guild (id not
// 0) only; the roster's rebirth tail only when `reborn` holds a pair.
core::Bytes state_body(const GuildState& state);
core::Bytes roster_body(const Roster& roster,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& reborn = {});
core::Bytes result_body(const Result& result);

// ---- From the store, for the game server ----
// The info block as the viewer sees the guild (nothing: the viewer has no guild).
core::Bytes info_block(const Guild* guild, std::int64_t viewer_id);
// The state as the viewer sees the guild of `guild_id` (nothing or an unknown id: no
// guild): the viewer's rank, blessings, balance and spendable Service Rate; the god losses
// of the reset day of `now`.
GuildState state_of(GuildStore& store, std::optional<std::int64_t> guild_id, std::int64_t viewer_id,
                    std::optional<double> now = std::nullopt, rng::Source* rng = nullptr);
// The same from a copy of the guild (its gods as copied) and its losses of the day.
GuildState state_of(const Guild* guild, std::int64_t viewer_id, std::int64_t god_losses);
// One roster record: a member's entry (or an applicant's, which reads as a Soldier with no
// balance) with the character's figures from the character store.
Member member_record(std::int64_t char_id, const MemberEntry& entry, std::int64_t level, std::int64_t cls,
                     std::int64_t gender, std::int64_t offline_seconds);

}  // namespace ks2::rules::guilds
