/*
 * Looks items and effect kinds up in small fixed tables and rewrites retired item types in stored
 * bag entries. The rewrite swaps a type through retired_to, then descends into the entry's sack.
 * It edits the JSON in place, so a throw partway leaves the earlier changes made.
 */
#include "rules/items/families.h"

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/items/detail.h"

namespace ks2::rules::items {

namespace {

std::int64_t retire_at(core::Json& entry, int depth) {
  if (!entry.is_object()) return 0;
  std::int64_t moved = 0;
  if (auto type = entry.find("type"); type != entry.end()) {
    if (auto kept = retired_to(table_value::require_whole(*type, "type"))) {
      *type = *kept;
      std::int64_t qty = 1;
      // A missing or falsy qty counts as one item, and a negative one is raised to 1, so -3 adds 1
      // to the total.
      if (auto q = entry.find("qty"); q != entry.end() && core::truthy(*q)) {
        qty = std::max<std::int64_t>(1, table_value::require_whole(*q, "qty"));
      }
      moved += qty;
    }
  }
  auto sack = entry.find("sack");
  if (sack == entry.end() || !sack->is_object() || sack->empty()) return moved;
  // Checked after the entry's own type is handled: an entry at depth 8 is still rewritten, but its
  // sack is not.
  if (depth >= RETIRE_MAX_DEPTH) {
    detail::logger()->warn("a bag entry holds sacks more than {} deep; the inner ones are left as they are",
                           RETIRE_MAX_DEPTH);
    return moved;
  }
  for (auto& [slot, inner] : sack->items()) moved += retire_at(inner, depth + 1);
  return moved;
}

}  // namespace

bool is_timed_use(std::string_view kind) {
  return timed_field(kind).has_value();
}

std::optional<std::string_view> timed_field(std::string_view kind) {
  for (const auto& [k, field] : TIMED_EFFECT_FIELDS) {
    if (k == kind) return field;
  }
  return std::nullopt;
}

std::optional<ItemType> retired_to(ItemType type) {
  for (const auto& [retired, kept] : RETIRED_ITEMS) {
    if (retired == type) return kept;
  }
  return std::nullopt;
}

std::int64_t retire_entry(core::Json& entry) {
  return retire_at(entry, 0);
}

bool has_state(const core::Json& entry) {
  if (!entry.is_object()) return false;
  for (const auto& [key, v] : entry.items()) {
    // A key with a falsy value does not count as state.
    if (key != "type" && key != "qty" && core::truthy(v)) return true;
  }
  return false;
}

const ScrollSpec* teleport_scroll(ItemType type) {
  for (const auto& [t, spec] : TELEPORT_SCROLLS) {
    if (t == type) return &spec;
  }
  return nullptr;
}

}  // namespace ks2::rules::items
