// The guild family's pushes that describe the player's own guild (family 0x06), as the
// client reads them:
//
//   0x11 STATE    parse_state   (100 bytes or more; id 0: the character is in no guild)
//   0x12 ROSTER   parse_roster  (8 bytes or more)
//   0x14 RESULT   parse_result  (12 bytes or more)
//
// Little-endian; names are the 16-byte name field of rules/charnames, texts UTF-8 with bad
// sequences replaced. Counts are upper bounds: records are read only while whole ones
// remain and every length is worked out in 64 bits. The builders write the same layouts
// for the development server and the tests. Pure: any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace ks2::rules::guilds {

inline constexpr std::size_t STATE_HEAD = 100;
inline constexpr std::size_t MEMBER_RECORD = 48;
inline constexpr std::uint32_t NO_ROW = 65535;  // a blessing row that is not set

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

core::Bytes state_body(const GuildState& state);
core::Bytes roster_body(const Roster& roster);
core::Bytes result_body(const Result& result);

}  // namespace ks2::rules::guilds
