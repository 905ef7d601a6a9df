// The Master and Disciple pact: who holds active Disciples, who may become a Disciple or
// take one, and the bodies of the mentor messages of the dialogue family (0x04/0x39 to
// 0x04/0x3D) as the game server builds and reads them. The client's readers of the same
// bodies live in its session (client/net/session/pushes, session/bodies).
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
#include "core/seam.h"
#include "proto/codes.h"
#include "proto/messages.h"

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
// The Vare Rezada NPC, whose dialogue offers the pact (the NPC gate finds the offer there).
KS2_BY_DESIGN inline constexpr std::int64_t MENTOR_QUEST_NPC = 164;

// The numbers are the protocol's (proto/messages.def).
inline constexpr auto OP_DIALOG = proto::OP_QUEST;  // the NPC talk family
using proto::SUB_ENLIST;
using proto::SUB_ENLIST_ACK;
using proto::SUB_MENTOR_STATE;
using proto::SUB_REDEEM;
using proto::SUB_REDEEM_ACK;

inline constexpr std::uint32_t STATE_ACTIVE = proto::MENTOR_ACTIVE;
inline constexpr std::uint32_t STATE_GRADUATED = proto::MENTOR_GRADUATED;
// The bodies' name field: charnames::encode(name, NAME_WIDTH) (design name: _name_bytes).
inline constexpr std::size_t NAME_WIDTH = 16;

// Enlist reasons and their key words.
using proto::ENLIST_FULL;
using proto::ENLIST_LEVEL;
using proto::ENLIST_NO_CANDIDATE;
using proto::ENLIST_NO_PARTY;
using proto::ENLIST_OK;
inline constexpr std::array<std::string_view, 5> ENLIST_REASONS{"ok", "level", "no_party", "no_candidate",
                                                                "full"};

// Redeem reasons and their key words.
using proto::REDEEM_FULL;
using proto::REDEEM_NO_LUCK;
using proto::REDEEM_NO_PET;
using proto::REDEEM_NO_POOL;
using proto::REDEEM_NO_ROOM;
using proto::REDEEM_OK;
using proto::REDEEM_POINTS_SHORT;
using proto::REDEEM_POOL_EMPTY;
using proto::REDEEM_STEP;
inline constexpr std::array<std::string_view, 9> REDEEM_REASONS{"ok",    "points", "room", "luck", "empty",
                                                                "empty", "no_pet", "step", "full"};

// Prize kinds of the redeem answer.
inline constexpr std::uint32_t PRIZE_NONE = 0;
using proto::PRIZE_EXP;
using proto::PRIZE_GOLD;
using proto::PRIZE_INTIMACY;
using proto::PRIZE_ITEM;
using proto::PRIZE_PET;
using proto::PRIZE_PET_EXP;
using proto::PRIZE_TALENT;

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
core::Bytes redeem_ack_body(std::uint32_t reason, std::uint32_t kind, std::int64_t prize_id,
                            std::int64_t balance,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& stacks = {});
// The REDEEM request: (the pool's name, completed when the wire cut it, the amount (0
// without one)); (empty, 0) for an empty body.
std::pair<std::string, std::uint32_t> parse_redeem_request(core::ByteView body);
// The REDEEM request's body: the pool's name in Latin-1 (a character it lacks replaced),
// cut to 15 bytes and NUL-padded to POOL_NAME_WIDTH, then the amount where one is given.
core::Bytes redeem_request_body(std::string_view pool, std::optional<std::uint32_t> amount);

}  // namespace ks2::rules::mentor
