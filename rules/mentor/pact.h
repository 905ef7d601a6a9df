// The Master and Disciple pact: who holds active Disciples, who may become a Disciple or
// take one, and the bodies of the mentor messages of the dialogue family (0x04/0x39 to
// 0x04/0x3D) as the game server builds and reads them. The client's readers of the same
// bodies live in its session (client/net/session_pushes, session_bodies).
//
// A character record is the character store's JSON object: "level" (1 when absent),
// "master" ({"id", "name"}, absent or empty when none), "disciples" (entries {"id",
// "name", "level", "fights", "state" ("active" or "graduated"), "points", "since"}),
// "redeem_points" and "contribution" (0 when absent). Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::rules::mentor {

inline constexpr std::int64_t DISCIPLE_MIN_LEVEL = 6;
inline constexpr std::int64_t DISCIPLE_MAX_LEVEL = 21;
inline constexpr std::int64_t GRADUATE_LEVEL = 30;
inline constexpr std::int64_t MASTER_MIN_LEVEL = 30;
inline constexpr std::size_t MAX_DISCIPLES = 4;
inline constexpr std::int64_t POINTS_PACT = 100;
inline constexpr std::int64_t POINTS_PER_FIGHT = 10;
inline constexpr std::int64_t POINTS_GRADUATION = 300;
inline constexpr std::int64_t TITLE_MASTER = 1;
inline constexpr std::int64_t TITLE_DISCIPLE = 2;
inline constexpr std::int64_t MENTOR_QUEST = 9;
inline constexpr std::int64_t MENTOR_QUEST_NPC = 164;

inline constexpr std::uint16_t OP_DIALOG = 4;
inline constexpr std::uint16_t SUB_ENLIST = 57;
inline constexpr std::uint16_t SUB_ENLIST_ACK = 58;
inline constexpr std::uint16_t SUB_REDEEM = 59;
inline constexpr std::uint16_t SUB_REDEEM_ACK = 60;
inline constexpr std::uint16_t SUB_MENTOR_STATE = 61;

inline constexpr std::uint32_t STATE_ACTIVE = 1;
inline constexpr std::uint32_t STATE_GRADUATED = 2;
inline constexpr std::size_t NAME_WIDTH = 16;
inline constexpr std::size_t MENTOR_RECORD = 36;

// Enlist reasons and their key words.
inline constexpr std::uint32_t ENLIST_OK = 0;
inline constexpr std::uint32_t ENLIST_LEVEL = 1;
inline constexpr std::uint32_t ENLIST_NO_PARTY = 2;
inline constexpr std::uint32_t ENLIST_NO_CANDIDATE = 3;
inline constexpr std::uint32_t ENLIST_FULL = 4;
inline constexpr std::array<std::string_view, 5> ENLIST_REASONS{"ok", "level", "no_party", "no_candidate", "full"};

// Redeem reasons and their key words.
inline constexpr std::uint32_t REDEEM_OK = 0;
inline constexpr std::uint32_t REDEEM_POINTS_SHORT = 1;
inline constexpr std::uint32_t REDEEM_NO_ROOM = 2;
inline constexpr std::uint32_t REDEEM_NO_LUCK = 3;
inline constexpr std::uint32_t REDEEM_POOL_EMPTY = 4;
inline constexpr std::uint32_t REDEEM_NO_POOL = 5;
inline constexpr std::uint32_t REDEEM_NO_PET = 6;
inline constexpr std::uint32_t REDEEM_STEP = 7;
inline constexpr std::uint32_t REDEEM_FULL = 8;
inline constexpr std::array<std::string_view, 9> REDEEM_REASONS{"ok",    "points", "room", "luck", "empty",
                                                                "empty", "no_pet", "step", "full"};

// Prize kinds of the redeem answer.
inline constexpr std::uint32_t PRIZE_NONE = 0;
inline constexpr std::uint32_t PRIZE_ITEM = 1;
inline constexpr std::uint32_t PRIZE_PET = 2;
inline constexpr std::uint32_t PRIZE_GOLD = 3;
inline constexpr std::uint32_t PRIZE_TALENT = 4;
inline constexpr std::uint32_t PRIZE_EXP = 5;
inline constexpr std::uint32_t PRIZE_PET_EXP = 6;
inline constexpr std::uint32_t PRIZE_INTIMACY = 7;

// The "active" entries of the record's "disciples", in list order (copies).
std::vector<core::Json> active_disciples(const core::Json& character);
bool is_master(const core::Json& character);
bool is_disciple(const core::Json& character);
// A newcomer's side: level 6 to 21, no Master, no active Disciple of its own.
bool can_take_disciple(const core::Json& character);
// The would-be Master's own gate: ENLIST_LEVEL below level 30, else ENLIST_FULL with 4
// active Disciples, else ENLIST_OK.
std::uint32_t master_refusal(const core::Json& character);

// MENTOR STATE: `level_of(id)` gives a Disciple's level now, nothing when it cannot be
// found (the stored level is written then).
using LevelOf = std::function<std::optional<std::int64_t>(std::int64_t char_id)>;
core::Bytes state_body(const core::Json& character, const LevelOf& level_of);
core::Bytes enlist_ack_body(std::uint32_t reason, const std::vector<std::string>& names);
// The id is written modulo 2^32; the stacks' tail only when there are stacks.
core::Bytes redeem_ack_body(std::uint32_t reason, std::uint32_t kind, std::int64_t prize_id, std::int64_t balance,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& stacks = {});
// The REDEEM request: (the pool's name, completed when the wire cut it, the amount (0
// without one)); (empty, 0) for an empty body.
std::pair<std::string, std::uint32_t> parse_redeem_request(core::ByteView body);

}  // namespace ks2::rules::mentor
