// The skill row: one skill of a skill table as it travels, a fixed record of 84 bytes.
// The character's table (0x05/0x17) and a pet's (0x05/0x1E) carry the same row, a pet's
// with both prices 0. The game server writes rows with pack_row; the client reads them
// with unpack_row.
//
// Layout, little-endian u32 figures: id, slot, rank, level, next_talent, next_gold,
// icon, bank, target (side code), targets; a 32-byte NUL-padded name; mp_cost,
// invested, threshold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/records.h"

namespace ks2::rules::skills {

inline constexpr std::size_t ROW_SIZE = proto::SKILL_RECORD;
inline constexpr std::size_t ROW_NAME_FIELD = 32;
inline constexpr std::size_t ROW_NAME_LIMIT = 31;

// Side codes of a row's target.
inline constexpr std::uint32_t SIDE_CODE_ENEMY = proto::SIDE_ENEMY;
inline constexpr std::uint32_t SIDE_CODE_ALLY = proto::SIDE_ALLY;
inline constexpr std::uint32_t SIDE_CODE_SELF = proto::SIDE_SELF;

// One skill row in memory: a plain value.
struct SkillRow {
  std::uint32_t id = 0;
  std::uint32_t slot = 0;
  std::uint32_t rank = 0;
  std::uint32_t level = 0;
  std::uint32_t next_talent = 0;
  std::uint32_t next_gold = 0;
  std::uint32_t icon = 0;
  std::uint32_t bank = 0;
  std::uint32_t target = 0;
  std::uint32_t targets = 0;
  std::string name;  // UTF-8 (read as Latin-1 off the wire, then translated)
  std::uint32_t mp_cost = 0;
  std::uint32_t invested = 0;
  std::uint32_t threshold = 0;

  // The name, one blank and the rank's numeral ("Frailty III"); the rank held to 1..4.
  std::string title() const;
  // Every skill takes a pick of its first target from the player.
  bool aimed() const { return true; }
  // The pick comes from the player's own side.
  bool wants_ally() const { return target == SIDE_CODE_ALLY || target == SIDE_CODE_SELF; }
  // What one cast reaches: "self", "one enemy", "one ally", "3 enemies", "5 allies".
  std::string reach() const;

  friend bool operator==(const SkillRow&, const SkillRow&) = default;
};

// The 84 bytes of one row of skill `sid` (its entry read from the catalog). `column`,
// when given and not 0, stands in for the entry's slot. Throws core::NotFoundError for
// a skill the catalog lacks, core::ValueError for an entry without a name or a figure
// outside 0..4294967295.
core::Bytes pack_row(std::int64_t sid, std::int64_t level, std::int64_t talent, std::int64_t gold,
                     std::int64_t max_mp, std::int64_t invested = 0, std::int64_t threshold = 0,
                     std::optional<std::int64_t> column = std::nullopt);

// One row from its 84 bytes (at least ROW_SIZE; throws core::DecodeError for fewer).
// The name is the bytes before the first NUL, read as Latin-1, untranslated.
SkillRow unpack_row(core::ByteView row);

// The rows of a table: the smaller of `count` and the whole rows between `start` and
// the end of the body, in body order; a start past the end gives none.
std::vector<SkillRow> unpack_rows(core::ByteView body, std::size_t start, std::uint64_t count);

}  // namespace ks2::rules::skills
