// How the encounter rules read the figures of authored entries and monsters: whole
// numbers cut toward zero, reals, defaults for absent or null members, and the
// saturating arithmetic that keeps a scaled figure inside 64 bits. A value that does not
// convert throws core::ValueError naming what was read.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"

namespace ks2::server::combat::values {

// A whole number: an integer, a real with its fraction cut toward zero, or decimal text.
std::int64_t int_of(const core::Json& v, const std::string& what);
// A finite real: a number or decimal text.
double real_of(const core::Json& v, const std::string& what);
// The member `key` read as above; `fallback` when the record lacks it or holds null.
std::int64_t int_or(const core::Json& record, const char* key, std::int64_t fallback);
double real_or(const core::Json& record, const char* key, double fallback);
// The nearest whole number (halves to the even neighbour), held to the 64-bit range.
std::int64_t nearest(double x);
// a + b held to the 64-bit range.
std::int64_t add_sat(std::int64_t a, std::int64_t b);
// A monster id or any small value in a log line, as the table wrote it.
std::string shown(const core::Json& v);

}  // namespace ks2::server::combat::values
