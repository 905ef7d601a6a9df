// The client's readers of skill tables: the character's table (0x05/0x17), the rows a
// pet's table carries (0x05/0x1E), and the stand-by rows and kinds of skills no table
// holds (a monster's), read from the installation's own skills.json.
//
// Row names come through the language lookup (source "skills", id
// "skill.<id>.name"). The stand-by maps are read once per process, on first use, and
// never again: an unreadable file leaves them empty (nothing reported).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/net/session/mirror.h"
#include "core/bytes.h"

namespace ks2::client::net::session {

// (talent, tier, rows) of a 0x05/0x17 body; a body under 12 bytes reads as (0, 1, none).
std::tuple<std::uint32_t, std::uint32_t, std::vector<SkillRow>> parse_skill_table(core::ByteView body);
// The smaller of `count` and the whole 84-byte rows from `start`, names translated.
std::vector<SkillRow> parse_skill_rows(core::ByteView body, std::size_t start, std::uint64_t count);

// A row made from the installation's skill file for that id (level 1, no prices, no MP
// figures), or nothing.
std::optional<SkillRow> catalog_skill_row(std::uint32_t skill_id);
// The kind the installation's skill file gives that id ("drain", "heal" ...), or "".
std::string catalog_skill_kind(std::int64_t skill_id);

// A pet's skill table (0x05/0x1E): uid, level, cap, rebirth count and the rows the
// body holds; nothing for a body under 20 bytes.
std::optional<PetSkills> parse_pet_skill_table(core::ByteView body);

namespace testing {
// Forgets the stand-by maps, so the next lookup reads the file again.
void reset_stand_by();
}  // namespace testing

}  // namespace ks2::client::net::session
