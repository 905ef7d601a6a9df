// The presence record of another player on the map (0x03/0x50), one builder and one
// reader, so that the server that writes it and the client that reads it share one layout.
//
// Little-endian u32 throughout. The fixed part (RECORD bytes): id, map, x, y, body sprite,
// level, rebirths, flags (proto PRESENCE_*), party id, class, gender, the one it walks
// behind in a party line, then its 16-byte GBK name field (rules/charnames). The tail, each
// field read only when the body holds it whole: u32 skill total @64, u32 title @68, the
// 16-byte Latin-1 guild name @72, the walking pet's u32 sprite @88 and rebirths @92, its
// 16-byte Latin-1 name @96, the spouse's 16-byte GBK name @112, u32 the pet's shine @128 and
// the VENDOR_NAME_BYTES Latin-1 name of its open shop @132. Bytes past FULL are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "proto/records.h"

namespace ks2::rules::presence {

inline constexpr std::size_t RECORD = proto::PRESENCE_RECORD;
inline constexpr std::size_t FULL = 132 + proto::VENDOR_NAME_BYTES;
static_assert(RECORD == 12 * 4 + 16);

// One presence record. Positions are kept in 64 bits; the body carries them as u32 (a
// figure outside 0 to 4294967295 is written as the nearer end).
struct Record {
  std::uint32_t id = 0;
  std::uint32_t map = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint32_t file = 0;
  std::uint32_t level = 0;
  std::uint32_t reborn = 0;
  std::uint32_t flags = 0;
  std::uint32_t party_id = 0;
  std::uint32_t cls = 0;
  std::uint32_t gender = 0;
  std::uint32_t follow_id = 0;
  std::string name;
  std::uint32_t skill_total = 0;
  std::uint32_t title = 0;
  std::string guild;
  std::uint32_t pet_file = 0;
  std::uint32_t pet_reborn = 0;
  std::string pet_name;
  std::string spouse;
  bool pet_shiny = false;
  std::string shop;
  friend bool operator==(const Record&, const Record&) = default;
};

// The whole record (FULL bytes); a Latin-1 field's character outside Latin-1 is written
// as "?", and every text is cut to its field.
core::Bytes record_body(const Record& record);
// Nothing under RECORD bytes; a tail field the body stops before keeps its default. Never
// throws: a text that does not decode is read with its bad bytes replaced.
std::optional<Record> read_record(core::ByteView body);

}  // namespace ks2::rules::presence
