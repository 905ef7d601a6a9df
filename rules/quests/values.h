// How the quest rules read the values of definitions and quest entries: whole numbers
// (integers, reals with their fraction cut, decimal text), members that count as unset when
// absent, null, 0 or empty, and lists that read as empty when they are not lists. A value
// that must be a number and is not throws core::ValueError naming it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "rules/common/table_value.h"

namespace ks2::rules::quests::values {

// A whole number within [low, high].
inline std::int64_t whole(const core::Json& v, std::string_view what, std::int64_t low = INT64_MIN,
                          std::int64_t high = INT64_MAX) {
  return table_value::require_integer_part(v, what, low, high);
}

// A member as a whole number within [low, high]; `fallback` when it is absent, null or empty.
inline std::int64_t figure(const core::Json& record, std::string_view key, std::int64_t fallback = 0,
                           std::int64_t low = INT64_MIN, std::int64_t high = INT64_MAX) {
  const core::Json& v = core::member(record, key);
  return core::truthy(v) ? whole(v, key, low, high) : fallback;
}

// The value when it is a list, else an empty list.
inline const core::Json& list_of(const core::Json& v) {
  static const core::Json empty = core::Json::array();
  return v.is_array() ? v : empty;
}

}  // namespace ks2::rules::quests::values
