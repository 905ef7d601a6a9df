// How the skill rules read numbers out of catalog entries and stored records: whole
// numbers through the table-value reader, with a real's fraction dropped toward zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json.h"

namespace ks2::rules::skills::detail {

// A whole number: an integer, a real with its fraction dropped toward zero, or decimal
// integer text. Throws core::ValueError ("<what>: not a whole number: ...") otherwise.
std::int64_t int_of(const core::Json& v, std::string_view what);
// A real: a number or decimal real text. Throws core::ValueError otherwise.
double real_of(const core::Json& v, std::string_view what);

// The member `key` of an object: `fallback` when the value is not an object or the
// member is absent or null.
const core::Json* member(const core::Json& obj, std::string_view key);
std::int64_t member_int(const core::Json& obj, std::string_view key, std::int64_t fallback);
// The same, with every empty value (0, "", false, [], {}) also reading `fallback`.
std::int64_t member_int_set(const core::Json& obj, std::string_view key, std::int64_t fallback);
// A member that is text, else `fallback`.
std::string_view member_text(const core::Json& obj, std::string_view key, std::string_view fallback = "");
// A member that is set (true, or any other value that is not empty).
bool member_true(const core::Json& obj, std::string_view key);

}  // namespace ks2::rules::skills::detail
