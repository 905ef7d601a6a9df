/*
 * Turns loosely typed JSON values into the numbers, text and flags the skill rules work with. The
 * keyed readers go through member, which folds a value that is no object, a missing key and a null
 * into one null pointer, so a fallback is chosen by a single test. A value that is present but
 * does not convert throws from int_of and never reads as the fallback.
 */
#include "rules/skills/values.h"

#include <string>

#include "core/error.h"
#include "rules/common/table_value.h"

namespace ks2::rules::skills::detail {

std::int64_t int_of(const core::Json& v, std::string_view what) {
  if (auto n = table_value::integer_part(v)) return *n;
  throw core::ValueError(std::string(what) + ": not a whole number: " + core::dump_json(v));
}

double real_of(const core::Json& v, std::string_view what) {
  if (auto r = table_value::real(v)) return *r;
  throw core::ValueError(std::string(what) + ": not a number: " + core::dump_json(v));
}

// The pointer refers into obj, so it holds only while obj lives and is not changed.
const core::Json* member(const core::Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

std::int64_t member_int(const core::Json& obj, std::string_view key, std::int64_t fallback) {
  const core::Json* v = member(obj, key);
  return v ? int_of(*v, key) : fallback;
}

// A stored 0 with fallback 1 gives 1 here but 0 from member_int.
std::int64_t member_int_set(const core::Json& obj, std::string_view key, std::int64_t fallback) {
  const core::Json* v = member(obj, key);
  return v && core::truthy(*v) ? int_of(*v, key) : fallback;
}

std::string_view member_text(const core::Json& obj, std::string_view key, std::string_view fallback) {
  const core::Json* v = member(obj, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : fallback;
}

bool member_true(const core::Json& obj, std::string_view key) {
  const core::Json* v = member(obj, key);
  return v && core::truthy(*v);
}

}  // namespace ks2::rules::skills::detail
