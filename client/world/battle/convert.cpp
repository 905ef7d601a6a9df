/*
 * Turns loosely typed JSON values into the integers and reals the battle tables need. Shared table
 * rules do the parsing, and this layer adds the named error and the spelled-out NaN and
 * infinities. A value that fits no accepted form ends in a throw, so a caller gets no silent
 * default.
 */
#include "client/world/battle/convert.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::battle::convert {

namespace tv = rules::table_value;

namespace {

// Declared noreturn so that the converters can end on it without a return value.
[[noreturn]] void fail(std::string_view what, const core::Json& v) {
  throw core::ValueError(std::string(what) + ": not a usable value: " + v.dump(-1, ' ', true));
}

}  // namespace

bool empty_value(const core::Json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() == 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() == 0;
  if (v.is_number_float()) return v.get<double>() == 0.0;
  if (v.is_string() || v.is_array() || v.is_object())
    return v.empty() || (v.is_string() && v.get_ref<const std::string&>().empty());
  return false;
}

std::int64_t integer_text(std::string_view s, std::string_view what) {
  if (auto n = tv::integer_text(s)) return *n;
  throw core::ValueError(std::string(what) +
                         ": not a whole number: " + core::Json(std::string(s)).dump(-1, ' ', true));
}

std::int64_t integer(const core::Json& v, std::string_view what) {
  if (auto n = tv::integer_part(v, tv::Loose{.booleans = true})) return *n;
  fail(what, v);
}

double real(const core::Json& v, std::string_view what) {
  // Returned untouched, so NaN and infinities held as floats pass through.
  if (v.is_number_float()) return v.get<double>();
  if (v.is_number() || v.is_boolean()) {
    if (auto x = tv::real(v, tv::Loose{.booleans = true})) return *x;
    fail(what, v);
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (auto x = tv::real_text(s)) return *x;
    // Tried only after ordinary number text fails. " -Inf " becomes "-inf", the sign is split off
    // as -1, and "inf" then gives minus infinity.
    std::string t = core::text::ascii_lower(core::text::strip(s));
    double sign = 1.0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
      sign = t[0] == '-' ? -1.0 : 1.0;
      t.erase(0, 1);
    }
    if (t == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (t == "inf" || t == "infinity") return sign * std::numeric_limits<double>::infinity();
  }
  fail(what, v);
}

}  // namespace ks2::client::world::battle::convert
