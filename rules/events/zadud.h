// Zuvevad Uvura (the `duzarar_zadud` prize event): the piece of gear a find pays, and the
// Assistant's hint of where he hides (0x03/0xA5, server to client).
//
// A find pays a piece of the character's own race line fitted to its level, or now and
// then a rare piece (an Armor of Dreams +1 or a tier-1 Holy Set piece the character can
// wear). The rolls are the server's and read the character from the server's own record,
// never from what a client says; the client only reads the hint.
//
// Test harness switch, read at every roll: KS2_ZADUD_RARE exactly "1" makes every find try
// the rare pools.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/messages.h"
#include "rules/common/rng.h"
#include "rules/events/chests.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

// The numbers are the protocol's (proto/messages.def).
using proto::SUB_ZADUD_HINT;
inline constexpr std::uint32_t HINT_NONE = 0;
inline constexpr std::uint32_t HINT_FOUND = 1;
inline constexpr std::uint32_t HINT_SEEN = 2;
// The Assistant's NPC number: the talk table opens his hint by its action, never by him.
KS2_BY_DESIGN inline constexpr std::int64_t ZADUD_ASSISTANT = 482;
// The Assistant's line of each hint state; HINT_SEEN's is filled with {part}, {first} and
// {second}.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 3> ZADUD_HINT_LINES{{
    {HINT_NONE, "Zadud? Nobody has seen him lately. He must be resting somewhere I cannot follow."},
    {HINT_FOUND, "You found him already! He will be off hiding somewhere new soon enough."},
    {HINT_SEEN,
     "I saw him sneaking around the {part} part of {first}... or was it the {part} part of {second}? One of "
     "those two, I am sure of it."},
}};

// The plain pool, ascending: in each slot of the race line (ids 600 to 919 with a class and
// a gender) the pieces of the highest level line not above `level` (the lowest line when
// none is; the top line for a reborn character).
std::vector<std::int64_t> zadud_pieces(std::int64_t class_byte, std::int64_t gender_byte, std::int64_t level,
                                       std::int64_t reborn = 0);
// A rare pool, ascending: "aod" every Armor of Dreams +1; "holy" the tier-1 Holy Set pieces
// of the race and gender and those for anybody; any other kind nothing.
std::vector<std::int64_t> zadud_rare_pieces(std::string_view kind, std::int64_t class_byte,
                                            std::int64_t gender_byte);
// One find's (piece, rare): a real always; below the chance a kind by weight and a piece
// of its pool; else (or when that pool is empty) a piece of the plain pool. Throws
// TableError for a chance or weight that is no number, or a character figure that is not
// a whole number.
PrizePiece roll_zadud(const Entry& spec, const core::Json& character, rng::Source* rng = nullptr);

// "upper", "lower", "west" or "east": the axis on which the point stands furthest from the
// map's middle, as a share of the map's size (a tie goes to the vertical axis).
std::string zadud_part(std::int64_t map_no, std::int64_t x, std::int64_t y);
// Another map of his pool by another name than his own, drawn evenly; 0 when none.
std::int64_t zadud_decoy(const Entry& spec, std::int64_t real_map, rng::Source* rng = nullptr);
// The Assistant's line for a hint state. Throws core::ValueError for another state.
std::string zadud_hint_line(std::uint32_t state, std::int64_t real_map = 0, std::int64_t decoy = 0,
                            std::string_view part = "", bool real_first = true);
// The state as u32, then the line's first 65,535 UTF-8 bytes after their u16 count.
core::Bytes zadud_hint_body(std::int64_t state, std::string_view line);

struct ZadudHint {
  std::uint32_t state = 0;
  std::string line;
  friend bool operator==(const ZadudHint&, const ZadudHint&) = default;
};
// Nothing under 6 bytes; a line cut short is taken as far as it goes, invalid UTF-8 read
// as U+FFFD.
std::optional<ZadudHint> parse_zadud_hint(core::ByteView body);

}  // namespace ks2::rules::events
