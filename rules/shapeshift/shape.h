// The shape a character wears, read off its record: the running shape, the lines it adds
// to the character's figures, its clock and the sheet the character draws with while
// shaped or wearing the Reductive look. Pure functions of a character record (a JSON
// object; only the character store writes "shape" and "reduced"). A field of the wrong
// kind (an "until" that is not a number) throws core::ValueError.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json.h"
#include "rules/shapeshift/table.h"

namespace ks2::rules::shapeshift {

// One map of a potion row's lines: the percent lines first, then the flat ones, each in
// the row's order; a key in both stands once, at its first place, summed.
Lines bonus_of(const PotionRow& row);
// The same of a JSON spec: a potion row (it has "stats" or "bonus"), or a record's shape
// ({"item", "file", "until"}), which resolves to its potion's row. Null or empty: none.
Lines bonus_of(const core::Json& spec);
// The record's shape when it is an object whose "file" is set and not 0, else null.
const core::Json* active(const core::Json& character);
// Seconds the shape still runs, at least 0; 0 without a shape.
double left(const core::Json& character, double now);
// A shape is worn and its minutes are over (until <= now).
bool expired(const core::Json& character, double now);
// The rebirth tier the Reductive look draws with: 1 from the second rebirth on, else 0.
std::int64_t reduced_reborn(std::int64_t reborn);
// The sheet a shape or the Reductive look puts on the character, or nothing (its race's own).
std::optional<std::int64_t> sheet_of(const core::Json& character);

}  // namespace ks2::rules::shapeshift
