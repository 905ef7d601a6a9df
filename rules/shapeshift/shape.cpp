/*
 * Sums a potion's percent and flat lines into one list, and reads off a character record whether a
 * shape runs, for how long and which sheet to draw. Whether a shape counts as worn is decided in
 * active alone; left, expired and sheet_of ask it first, so a shape without a file is no shape to
 * them. bonus_of takes a spec directly and does not ask. The potion table is consulted just for a
 * spec that names an item.
 */
#include "rules/shapeshift/shape.h"

#include <algorithm>

#include "core/error.h"
#include "rules/common/table_value.h"

namespace ks2::rules::shapeshift {

namespace {

using core::Json;

void add_line(Lines& out, const std::string& key, std::int64_t amount) {
  // A linear search keeps the lines in order of first appearance: {a: 2, b: 1} followed by {b: 3,
  // c: 4} gives a 2, b 4, c 4.
  auto it = std::find_if(out.begin(), out.end(), [&](const auto& line) { return line.first == key; });
  if (it == out.end()) {
    out.emplace_back(key, amount);
  } else {
    it->second += amount;
  }
}

void add_json_lines(Lines& out, const Json& lines, const char* what) {
  if (!core::truthy(lines)) return;
  if (!lines.is_object()) throw core::ValueError(std::string(what) + ": not a mapping");
  for (const auto& [key, amount] : lines.items())
    add_line(out, key, table_value::require_integer_part(amount, what));
}

double until_of(const Json& shape) {
  const Json& until = core::member(shape, "until");
  // A missing, null or zero until reads as 0.0, so such a shape has already ended for any clock at
  // or above 0.
  return core::truthy(until) ? table_value::require_real(until, "shape until") : 0.0;
}

std::int64_t whole_field(const Json& record, const char* key) {
  const Json& v = core::member(record, key);
  return core::truthy(v) ? table_value::require_integer_part(v, key, -1'000'000'000, 1'000'000'000) : 0;
}

}  // namespace

Lines bonus_of(const PotionRow& row) {
  Lines out;
  for (const auto& [key, amount] : row.stats) add_line(out, key, amount);
  for (const auto& [key, amount] : row.bonus) add_line(out, key, amount);
  return out;
}

Lines bonus_of(const Json& spec) {
  if (!core::truthy(spec)) return {};
  const bool row_like = spec.is_object() && (spec.contains("stats") || spec.contains("bonus"));
  if (!row_like) {
    const Json& item = core::member(spec, "item");
    if (!core::truthy(item)) return {};
    const auto row = potion(table_value::require_integer_part(item, "shape item"));
    return row ? bonus_of(*row) : Lines{};
  }
  Lines out;
  add_json_lines(out, core::member(spec, "stats"), "shape stats");
  add_json_lines(out, core::member(spec, "bonus"), "shape bonus");
  return out;
}

const Json* active(const Json& character) {
  const Json& shape = core::member(character, "shape");
  if (!shape.is_object() || !core::truthy(core::member(shape, "file"))) return nullptr;
  return &shape;
}

double left(const Json& character, double now) {
  const Json* shape = active(character);
  if (shape == nullptr) return 0.0;
  return std::max(0.0, until_of(*shape) - now);
}

bool expired(const Json& character, double now) {
  const Json* shape = active(character);
  return shape != nullptr && until_of(*shape) <= now;
}

std::int64_t reduced_reborn(std::int64_t reborn) {
  return reborn >= 2 ? 1 : 0;
}

std::optional<std::int64_t> sheet_of(const Json& character) {
  if (const Json* shape = active(character))
    return table_value::require_integer_part(core::member(*shape, "file"), "shape file");
  if (!core::truthy(core::member(character, "reduced"))) return std::nullopt;
  // Class 3 with gender 1 gives 2 * 3 + 1 + 1 = 8; the same character at reborn 2 or more adds 10
  // and gets 18.
  const std::int64_t base = 2 * whole_field(character, "class") + whole_field(character, "gender") + 1;
  return base + 10 * reduced_reborn(whole_field(character, "reborn"));
}

}  // namespace ks2::rules::shapeshift
