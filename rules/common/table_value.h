// Values of the data tables as the rules read them: whole numbers written as integers,
// as reals without a fraction or as decimal text; reals written as numbers or decimal
// text. Booleans, objects, lists and null are never numbers here, and a value outside
// the range asked for is refused, never cast. Every table loader reads through these.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace ks2::rules::table_value {

// Decimal integer text: optional surrounding blanks, an optional sign, then ASCII digits.
std::optional<std::int64_t> integer_text(std::string_view s);
// Decimal real text with a finite value ("1.5", " -2e3 "); nothing for anything else.
std::optional<double> real_text(std::string_view s);

// A whole number: an integer, a finite real without a fraction, or decimal integer text,
// within the 64-bit range. Nothing for anything else.
std::optional<std::int64_t> whole(const core::Json& v);
// A finite real: a number or decimal real text. Nothing for anything else.
std::optional<double> real(const core::Json& v);

// Loose readings, for the rules whose tables are read the way int() and float() read a value:
// what they take beyond numbers and numeric text.
struct Loose {
  bool booleans = false;   // true and false as 1 and 0
  bool real_text = false;  // integer_part only: decimal real text, its fraction cut toward zero
};
// The integer part of a value: an integer, a finite real with its fraction cut toward zero,
// or decimal integer text, within the 64-bit range; booleans and real text where `how`
// allows. Nothing for anything else.
std::optional<std::int64_t> integer_part(const core::Json& v, Loose how = {});
// A stored record's figure, read the way the character store reads one: an integer, a real
// cut toward zero (7.9 is 7), decimal integer text ("7" is 7), true and false as 1 and 0;
// null, empty text and anything else as 0. Never throws.
std::int64_t stored_integer(const core::Json& v);
// The member `key` of `record` read as stored_integer; 0 when the record is not an object
// or lacks it.
std::int64_t stored_member(const core::Json& record, std::string_view key);
// A (strict) integer part within [low, high]: 1e30 or 256 asked within 0..255 are refused,
// never cast or wrapped.
std::optional<std::int64_t> integer_part_in(const core::Json& v, std::int64_t low, std::int64_t high);
// A finite real (a number or decimal real text), and booleans where `how` allows.
std::optional<double> real(const core::Json& v, Loose how);

// The whole-number readers, throwing core::ValueError ("<what>: not a whole number: <value>" and
// "<what>: <value> is outside <low>..<high>") where they would give nothing.
std::int64_t require_whole(const core::Json& v, std::string_view what, std::int64_t low = INT64_MIN,
                           std::int64_t high = INT64_MAX);
std::int64_t require_integer_part(const core::Json& v, std::string_view what, std::int64_t low = INT64_MIN,
                                  std::int64_t high = INT64_MAX);
double require_real(const core::Json& v, std::string_view what);

}  // namespace ks2::rules::table_value
