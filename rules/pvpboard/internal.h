// Readers of the board document shared by the board's files and the Deific board, which
// keeps its rows in the same shape.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/pvpboard/board.h"

namespace ks2::rules::pvpboard::detail {

// The largest points or count the board keeps (a stored number past it reads as 0; sums
// stop at it), well inside what a u32 field and a double hold.
inline constexpr std::int64_t POINTS_MAX = 0xFFFFFFFF;

// A stored count or points: a whole number from 0 to POINTS_MAX, else 0.
std::int64_t count_of(const core::Json& v);
// A stored id or place: its integer part within 64 bits, else 0.
std::int64_t id_of(const core::Json& v);
// A stored text, "" for anything else.
std::string text_of(const core::Json& v);
std::vector<Row> ranking_of(const core::Json& doc);
std::pair<std::int64_t, std::int64_t> place_in(const std::vector<Row>& ranked, std::int64_t char_id);
King king_of(const core::Json& entry);
// A stored week key: text of the form YYYY-MM-DD.
bool is_week_key(const core::Json& v);
// A list whose every entry is an object.
bool list_of_objects(const core::Json& v);

}  // namespace ks2::rules::pvpboard::detail
