// What of the Survival Test crosses the wire or reaches a player as text: the request
// 0x03/0x74 (client to server: action, NPC id) and the state push 0x03/0x75 (server to
// client: six u32), the result codes with their notice texts, and the lines of the start
// refusals, of a member's Reputation shortfall and of the announcements to everyone.
//
// The readers take any bytes: a body too short is nothing, bytes past the fields are
// ignored. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/survival/survival.h"

namespace ks2::rules::survival {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_WORLD;
using proto::SUB_SURVIVAL_REQUEST;
using proto::SUB_SURVIVAL_STATE;

inline constexpr std::uint32_t ACTION_START = 1;
inline constexpr std::uint32_t ACTION_CONTINUE = 2;
inline constexpr std::uint32_t ACTION_CLAIM = 3;

inline constexpr std::uint32_t FLAG_OFFER = 1;
inline constexpr std::uint32_t FLAG_TIER_END = 2;
inline constexpr std::uint32_t FLAG_LAST = 4;

inline constexpr std::size_t REQUEST_SIZE = 8;
inline constexpr std::size_t STATE_SIZE = 24;  // design name: STATE_FORMAT (six u32, little-endian)
// The rounds whose start and claim are announced to everyone.
inline constexpr std::array<std::int64_t, 7> ANNOUNCED_ROUNDS{10, 20, 26, 27, 28, 29, 30};

inline constexpr std::uint32_t CODE_OK = 0;
inline constexpr std::uint32_t CODE_NOT_LEADER = 1;
inline constexpr std::uint32_t CODE_BUSY = 2;
inline constexpr std::uint32_t CODE_WRONG_NPC = 3;
inline constexpr std::uint32_t CODE_NO_RUN = 4;
inline constexpr std::uint32_t CODE_RUNNING = 5;
inline constexpr std::uint32_t CODE_LOST = 6;
inline constexpr std::uint32_t CODE_CLAIMED = 7;
inline constexpr std::uint32_t CODE_ELSEWHERE = 8;
inline constexpr std::uint32_t CODE_GATE = 9;

inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 7> CODE_LINES{{
    {CODE_NOT_LEADER, "Only the party leader can answer for the party."},
    {CODE_BUSY, "You cannot take the test right now."},
    {CODE_WRONG_NPC, "This is not where your next round is fought."},
    {CODE_NO_RUN, "You are not taking the Survival Test."},
    {CODE_RUNNING, "Your party is already taking the Survival Test."},
    {CODE_LOST, "Your party has fallen in the Survival Test. The gold is lost."},
    {CODE_ELSEWHERE, "Stand closer to speak with them."},
}};
// The notice text of a code, or nothing.
std::optional<std::string_view> code_line(std::uint32_t code);

// The state record the client keeps.
struct State {
  std::uint32_t start = 0, won = 0, bank = 0, next_bank = 0, flags = 0, code = 0;
  friend bool operator==(const State&, const State&) = default;
};

// The 8-byte request. A figure outside 0..4294967295 throws core::ValueError.
core::Bytes request_body(std::int64_t action, std::int64_t npc_id = 0);
// (action, NPC id); nothing for a body under 4 bytes; NPC id 0 for one under 8.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_request(core::ByteView body);
// The 24-byte state of a run (or of no run). A figure outside the u32 range (a bank past
// it) throws core::ValueError.
core::Bytes state_body(const std::optional<Run>& run, std::int64_t flags = 0, std::int64_t code = CODE_OK);
// The state; nothing for a body under 24 bytes.
std::optional<State> parse_state(core::ByteView body);

// The town of the Junior test's Survival NPC, as junior_line names it.
inline constexpr std::string_view JUNIOR_TOWN = "Harrowgate";

std::string junior_line(const std::vector<std::string>& names);
std::string level_line(const std::vector<std::string>& names);
std::string runs_line(const std::vector<std::string>& names, std::string_view kind);
std::string pc_line(const std::vector<std::string>& names);
std::string short_line(std::int64_t cost);
std::string challenge_line(std::string_view name, std::int64_t n);
std::string win_line(std::string_view name, std::int64_t n, std::int64_t gold);
std::string rumor_line(std::string_view name);

}  // namespace ks2::rules::survival
