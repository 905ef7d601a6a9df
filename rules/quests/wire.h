// The quest-state bodies of the quest family (0x04): the server's builders of the quest
// table snapshot (0x31), the picks (0x38), the treasure spots (0x3E), the forging state
// (0x3F) and the reward receipt (0x34), and the readers the client's session applies to them. Every field is
// a little-endian u32. Builders throw core::ValueError for a figure outside 0 to 2^32 - 1 or a value that is
// not a whole number; readers never read past a body (a count is an upper bound, a record cut by the end is
// left out) and never throw.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"

namespace ks2::rules::quests {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_QUEST;
using proto::SUB_QUEST_ACTION;
using proto::SUB_QUEST_FORGING;
using proto::SUB_QUEST_PICKS;
using proto::SUB_QUEST_QUIT;
using proto::SUB_QUEST_QUIT_ANSWER;
using proto::SUB_QUEST_RECORDS;
using proto::SUB_QUEST_REQUEST;
using proto::SUB_QUEST_REWARD;
using proto::SUB_QUEST_STATE;
using proto::SUB_QUEST_TREASURE;

inline constexpr std::uint32_t STATE_NONE = 0;
inline constexpr std::uint32_t STATE_ACTIVE = 1;
inline constexpr std::uint32_t STATE_DONE = 2;
inline constexpr std::uint32_t ACTION_ACCEPT = proto::QUEST_ACCEPT;
inline constexpr std::uint32_t ACTION_ADVANCE = proto::QUEST_ADVANCE;
inline constexpr std::size_t RECORD = proto::QUEST_RECORD;
inline constexpr std::size_t SPOT_RECORD = 16;
inline constexpr std::size_t REWARD_HEAD = 24;

// The state code of an entry's "state" text: "active" 1, "done" 2, anything else 0.
std::uint32_t state_code(const core::Json& entry);

// The rules these bodies call that belong to the Deific and the forging rules, behind a
// seam until those rules install theirs (a member left empty keeps what is installed, so
// each owner installs its own; installing nothing puts every stand-in back):
// - the pick of a Deific round (stand-in: none, so the round is not sent);
// - the forging rules' one packer of the forging state (stand-in: the record's Forging EXP,
//   the code of its trade and the level that balance stands at on the forging rules'
//   default ladder; data/forging.json is not read). It throws core::ValueError for a
//   balance that is not a whole number within the u32 range.
struct BodySeams {
  std::function<std::optional<core::Json>(const core::Json& deific_round)> deific_pick;
  std::function<core::Bytes(const core::Json& character)> forging_state;
};
void install_body_seams(BodySeams seams);

// The forging trades' codes on the wire ("weapon" 1 ... "boots" 4; 0: no trade), and the
// default ladder: the balance that reaches level 2, 3, ... 13.
inline constexpr std::array<std::string_view, 4> FORGING_TYPES{"weapon", "armor", "helmet", "boots"};
inline constexpr std::array<std::int64_t, 12> FORGING_LEVELS{500,   1000,  2250,  4000,  6500,  8250,
                                                             11000, 15000, 19500, 24000, 32000, 50000};
// The forging level (1 to 13) a balance stands at on the default ladder.
std::int64_t default_forging_level(std::int64_t balance);

// `entries` is a character's quest table: quest id (whole number or decimal text) -> entry.
core::Bytes snapshot_body(const core::Json& entries);
core::Bytes picks_body(const core::Json& entries);
core::Bytes treasure_body(const core::Json& entries);
// `granted` is the store's grant result: "exp", "gold", "levels", "level", "items"
// [[type, qty], ...], "pet_exp", "pet_levels", "pet_level", "forging_exp".
core::Bytes reward_body(std::int64_t quest_id, const core::Json& granted);
// The forging state (0x3F): the forging rules' packer's 12 bytes, unchanged. A null
// character reads as an empty record.
core::Bytes forging_body(const core::Json& character);

struct StateRecord {
  std::uint32_t state = 0;  // STATE_ACTIVE or STATE_DONE
  std::uint32_t stage = 0;  // an active quest's stage; a done quest's streak round
  friend bool operator==(const StateRecord&, const StateRecord&) = default;
};
struct Pick {
  std::uint32_t target = 0;
  std::vector<std::uint32_t> suspects;
  friend bool operator==(const Pick&, const Pick&) = default;
};
struct Spot {
  std::uint32_t map = 0, col = 0, row = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};
struct Reward {
  std::uint32_t quest = 0, exp = 0, gold = 0, levels = 0, level = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  std::uint32_t pet_exp = 0, pet_levels = 0, pet_level = 0, forging_exp = 0;
  friend bool operator==(const Reward&, const Reward&) = default;
};

// Quest id -> record; records of other state codes are left out. Empty under 4 bytes.
std::map<std::uint32_t, StateRecord> parse_snapshot(core::ByteView body);
std::map<std::uint32_t, Pick> parse_picks(core::ByteView body);
std::map<std::uint32_t, Spot> parse_treasure(core::ByteView body);
// Nothing under 24 bytes; the pet fields only when 12 bytes follow the items, the Forging
// EXP only when 16 do.
std::optional<Reward> parse_reward(core::ByteView body);

// A timed quest's record (0x37): u32 quest id, u32 best, u32 own, u8 n, n bytes of the
// holder's name (UTF-8, ill-formed bytes replaced).
struct Record {
  std::uint32_t best = 0;
  std::string name;
  std::uint32_t own = 0;
  friend bool operator==(const Record&, const Record&) = default;
};
// u32 count, then the records; a record whose 13 fixed bytes do not fit ends the table, and
// a name cut by the body's end is kept as far as it goes (and ends the table). Throws
// core::DecodeError under 4 bytes.
std::map<std::uint32_t, Record> parse_records(core::ByteView body);

}  // namespace ks2::rules::quests
