// How the battle's per-sheet tables read their values, the way a hand-edited JSON table
// is forgiven: numbers as text, booleans as 0 and 1, a fraction cut toward zero where an
// integer is wanted. What cannot be read this way throws core::ValueError (a NaN,
// infinite or out-of-range real where an integer is wanted included), and the reader then
// drops the whole table.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json.h"

namespace ks2::client::world::battle::convert {

// null, false, 0, 0.0, empty text, an empty list or object.
bool empty_value(const core::Json& v);
// Decimal integer text (blanks around, a sign); `what` names the value in the error.
std::int64_t integer_text(std::string_view s, std::string_view what);
// An integer, a finite real cut toward zero, a boolean, or decimal integer text.
std::int64_t integer(const core::Json& v, std::string_view what);
// A number (NaN and infinities as they are), a boolean, or text that spells a real
// ("1.5", " 2e3 ", "nan", "-inf", "infinity").
double real(const core::Json& v, std::string_view what);

}  // namespace ks2::client::world::battle::convert
