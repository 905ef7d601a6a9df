// Numeric text as the stat rules accept it in records and the tuning file: optional
// surrounding blanks and sign, then decimal digits (or a decimal real).
#pragma once

#include <optional>
#include <string_view>

#include "rules/stats.h"

namespace ks2::rules::stats::text {

// Decimal integer text; nothing for anything else.
std::optional<Int> integer_text(std::string_view s);
// Decimal real text with a finite value; nothing for anything else.
std::optional<double> real_text(std::string_view s);

}  // namespace ks2::rules::stats::text
