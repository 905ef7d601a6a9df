// Record sizes and layouts of the protocol's bodies (all wire integers little-endian),
// those of the fight in proto/fight.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace ks2::proto {

inline constexpr std::size_t INV_RECORD = 24;           // bag dump, slot delta and shop stock record
inline constexpr std::size_t EQUIP_RECORD = 8;          // worn-set record: doll index, item type
inline constexpr std::size_t PRESENCE_RECORD = 64;      // fixed part of a presence record 0x03/0x50
inline constexpr std::size_t PARTY_RECORD = 40;         // one member or applicant of 0x03/0x65
inline constexpr std::size_t TRADE_STATE_RECORD = 108;  // fixed part of the trade state 0x03/0x86
// The survival state 0x03/0x75: six u32; a shorter body is not a state.
inline constexpr std::size_t SURVIVAL_STATE_RECORD = 24;
inline constexpr std::size_t SKILL_RECORD = 84;       // one row of 0x05/0x17 and 0x05/0x1E
inline constexpr std::size_t MENTOR_RECORD = 36;      // one disciple of 0x04/0x3D
inline constexpr std::size_t QUEST_RECORD = 12;       // quest id, state, stage of 0x04/0x31
inline constexpr std::size_t VENDOR_NAME_BYTES = 24;  // a shop name field (0x03/0xD0, 0xD3, 0xD6)
inline constexpr std::size_t CHAT_NAME_WIDTH = 16;    // a character-name field of a chat body
// The character list 0x03/0x07: u32 count, then 28-byte records with a 12-byte name field.
inline constexpr std::size_t CHAR_RECORD = 28;
inline constexpr std::size_t CHAR_NAME_FIELD = 12;

// The attribute-point request 0x05/0x02: STAT_POINT_BODY bytes, zero but for the u16
// STAT_POINT_CONST at offset 4 and the amount (at most STAT_POINT_MAX) at the stat's
// offset.
inline constexpr std::size_t STAT_POINT_BODY = 14;
inline constexpr std::int64_t STAT_POINT_MAX = 0xFFFF;  // the most points one request carries for one stat
inline constexpr std::uint16_t STAT_POINT_CONST = 0xFFFF;
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 4> STAT_POINT_SLOTS = {
    {{"vit", 6}, {"int", 8}, {"str", 10}, {"dex", 12}}};
// The stats of a pet's point request 0x05/0x12, in order.
inline constexpr std::array<std::string_view, 4> PET_POINT_ORDER = {"vit", "int", "str", "dex"};

// The status table 0x05/0x01, read and written by offset: every ST_ field is a u32 at that
// offset.
namespace status_table {
inline constexpr std::size_t ST_LEVEL = 20;
inline constexpr std::size_t ST_HP_MAX = 24;
inline constexpr std::size_t ST_HP_CUR = 28;
inline constexpr std::size_t ST_MP_MAX = 32;
inline constexpr std::size_t ST_MP_CUR = 36;
inline constexpr std::size_t ST_ATK = 40;
inline constexpr std::size_t ST_SPD = 44;
inline constexpr std::size_t ST_CUR_EXP = 52;
inline constexpr std::size_t ST_LEVEL_EXP = 56;
inline constexpr std::size_t ST_POINTS = 64;
inline constexpr std::size_t ST_STA = 72;
inline constexpr std::size_t ST_INT = 80;
inline constexpr std::size_t ST_STR = 96;
inline constexpr std::size_t ST_AGI = 104;
inline constexpr std::size_t ST_REBORN = 124;
inline constexpr std::size_t ST_REPUTATION = 132;
inline constexpr std::size_t ST_DEATHS = 136;
inline constexpr std::size_t ST_PK = 140;
inline constexpr std::size_t ST_WAR_EXP = 148;
// A body shorter than this is not a status table.
inline constexpr std::size_t ST_MIN_LEN = ST_WAR_EXP + 4;
// A body of at least ST_BODY + ST_TAIL bytes carries two u64 at ST_BODY that replace the
// 32-bit experience and experience of the level.
inline constexpr std::size_t ST_BODY = 156;
inline constexpr std::size_t ST_TAIL = 16;
static_assert(ST_MIN_LEN == 152);
}  // namespace status_table

}  // namespace ks2::proto
