/*
 * Reads numbers out of JSON values in two layers: the readers returning std::optional give nothing
 * for a value they refuse, and the require_ functions call those same readers and turn nothing
 * into core::ValueError. Text passes through trimmed and unsigned_plus before std::from_chars sees
 * it, so parsing does not depend on the locale. integer_part settles the cases where it differs
 * from whole (booleans, fractions and, on request, real text) and leaves the rest to whole. No
 * state is kept between calls.
 */
#include "rules/common/table_value.h"

#include <charconv>
#include <cmath>

#include "core/error.h"

namespace ks2::rules::table_value {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A leading '+' is taken off (from_chars accepts only '-'); "+-1" stays refused.
std::string_view unsigned_plus(std::string_view s) {
  // A lone "+" is left as it is and then fails in from_chars. Stripping "+-1" would leave "-1",
  // which would parse.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

std::string shown(const core::Json& v) {
  std::string text = core::dump_json(v, {.indent = -1});
  // The cut keeps 77 bytes and adds three dots, so the text in an error is at most 80 bytes.
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

}  // namespace

std::optional<std::int64_t> integer_text(std::string_view s) {
  s = unsigned_plus(trimmed(s));
  if (s.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars stops quietly at the first byte it cannot use: "12abc" gives 12 with `end` at the
  // "a". Comparing `end` refuses such text, while `ec` catches text without digits and values past
  // 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

std::optional<double> real_text(std::string_view s) {
  s = unsigned_plus(trimmed(s));
  if (s.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", so a successful parse must still be checked for a
  // finite value.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

std::optional<std::int64_t> whole(const core::Json& v) {
  // Must come before the signed test, which is also true for unsigned values; there 2^63 would
  // turn into a negative number.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 2^63 itself is out of range; every double below it in magnitude converts exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) return integer_text(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> real(const core::Json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (v.is_string()) return real_text(v.get_ref<const std::string&>());
  return std::nullopt;
}

namespace {

// A finite real cut toward zero, when its integer part fits 64 bits.
std::optional<std::int64_t> cut(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  // Cutting comes before the range test, and goes toward zero on both sides: 7.9 gives 7 and -7.9
  // gives -7.
  d = std::trunc(d);
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<std::int64_t> integer_part(const core::Json& v, Loose how) {
  if (v.is_boolean()) {
    if (!how.booleans) return std::nullopt;
    return v.get<bool>() ? 1 : 0;
  }
  if (v.is_number_float()) return cut(v.get<double>());
  if (v.is_string() && how.real_text) {
    const std::string& s = v.get_ref<const std::string&>();
    // Integer text is tried first to keep all its digits: "9007199254740993" would become
    // 9007199254740992 by way of a double. Only text that fails here, such as "7.9", is read as a
    // real and cut.
    if (auto i = integer_text(s)) return i;
    if (auto d = real_text(s)) return cut(*d);
    return std::nullopt;
  }
  return whole(v);
}

std::int64_t stored_integer(const core::Json& v) {
  // real_text stays off, so the number 7.9 is stored as 7 but the text "7.9" as 0.
  return integer_part(v, {.booleans = true}).value_or(0);
}

std::int64_t stored_member(const core::Json& record, std::string_view key) {
  if (!record.is_object()) return 0;
  const auto it = record.find(key);
  return it == record.end() ? 0 : stored_integer(*it);
}

std::optional<std::int64_t> integer_part_in(const core::Json& v, std::int64_t low, std::int64_t high) {
  auto n = integer_part(v);
  // The range applies after the cut, so 255.9 passes a high of 255 as 255.
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// Only how.booleans matters here; numeric text is accepted whatever how.real_text says.
std::optional<double> real(const core::Json& v, Loose how) {
  if (v.is_boolean()) {
    if (!how.booleans) return std::nullopt;
    return v.get<bool>() ? 1.0 : 0.0;
  }
  return real(v);
}

namespace {

// Shared end of the integer require_ functions. `v` is used only to quote the refused value, and
// `kind` completes the "not ..." message; the range is inclusive at both ends.
std::int64_t required(std::optional<std::int64_t> n, const core::Json& v, std::string_view what,
                      std::string_view kind, std::int64_t low, std::int64_t high) {
  if (!n) throw core::ValueError(std::string(what) + ": not " + std::string(kind) + ": " + shown(v));
  if (*n < low || *n > high) {
    throw core::ValueError(std::string(what) + ": " + std::to_string(*n) + " is outside " +
                           std::to_string(low) + ".." + std::to_string(high));
  }
  return *n;
}

}  // namespace

std::int64_t require_whole(const core::Json& v, std::string_view what, std::int64_t low, std::int64_t high) {
  return required(whole(v), v, what, "a whole number", low, high);
}

std::int64_t require_integer_part(const core::Json& v, std::string_view what, std::int64_t low,
                                  std::int64_t high) {
  return required(integer_part(v), v, what, "an integer", low, high);
}

double require_real(const core::Json& v, std::string_view what) {
  auto d = real(v);
  if (!d) throw core::ValueError(std::string(what) + ": not a number: " + shown(v));
  return *d;
}

}  // namespace ks2::rules::table_value
