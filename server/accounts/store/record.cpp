/*
 * Reads members out of stored JSON records and turns numbers, names and identities into text for
 * log lines. The typed readers look a member up through `field`, which answers null for a record
 * that is not an object, and the integer ones convert through `integer_of`, so both read numbers
 * alike. No state is kept between calls.
 */
#include "server/accounts/store/record.h"

#include <cstdio>
#include <limits>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"

namespace ks2::server::accounts {

std::optional<std::int64_t> integer_of(const Json& v) {
  return rules::table_value::integer_part(v, {.booleans = true});
}

const Json* field(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// The pointer aims into the record itself, so a write through it changes the document, and it
// dangles once that member is erased.
Json* field(Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

std::int64_t int_field(const Json& record, std::string_view key, std::int64_t fallback) {
  const Json* v = field(record, key);
  if (!v || v->is_null()) return fallback;
  if (v->is_string() && v->get_ref<const std::string&>().empty()) return fallback;
  if (const auto n = integer_of(*v)) return *n;
  throw core::ValueError("stored " + std::string(key) + " is not a whole number: " + log_safe(v->dump()));
}

std::vector<std::int64_t> int_list(const Json& record, std::string_view key) {
  std::vector<std::int64_t> out;
  // An element without an integer reading is skipped, not thrown on as in `int_field`, so [1, "x",
  // 3] gives 1, 3 and positions can shift.
  if (const Json* list = field(record, key); list && list->is_array())
    for (const Json& v : *list)
      if (const std::optional<std::int64_t> n = integer_of(v)) out.push_back(*n);
  return out;
}

std::string text_field(const Json& record, std::string_view key) {
  const Json* v = field(record, key);
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // With `replace`, invalid UTF-8 is substituted; the default handler would throw.
  return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string name_key(std::string_view name) {
  return core::text::lower(core::text::strip(name));
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // Only operands of the same sign can overflow, so the sign of `b` tells which end was passed.
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

std::string signed_text(std::int64_t n) {
  return (n >= 0 ? "+" : "") + std::to_string(n);
}

std::string grouped(std::int64_t n) {
  const bool negative = n < 0;
  // Through the unsigned magnitude so the smallest int64 has one too.
  std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(m);
  std::string out;
  // The first group takes the leftover digits: 12345 has 5 % 3 = 2, giving "12" then ",345".
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits, i, 3);
  }
  return negative ? "-" + out : out;
}

std::string log_safe(std::string_view s) {
  return core::log::escaped(s);
}

std::string repr(std::string_view s) {
  // Escaping comes first, so the backslashes added before quotes are not themselves doubled.
  std::string inner = log_safe(s);
  std::string out = "'";
  for (const char c : inner) {
    if (c == '\'')
      out += "\\'";
    else
      out.push_back(c);
  }
  return out + "'";
}

std::string identity_prefix(std::string_view identity_hex) {
  return log_safe(core::text::prefix(identity_hex, 16));
}

}  // namespace ks2::server::accounts
