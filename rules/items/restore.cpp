/*
 * Turns an item's loosely typed restore block into four bounded whole numbers and words them for
 * the item card. restore() looks the entry up and leaves the reading to restore_of.
 */
#include "rules/items/restore.h"

#include <algorithm>
#include <vector>

#include "core/arith.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/common/table_value.h"

namespace ks2::rules::items {

namespace {

std::int64_t figure(const core::Json& block, std::string_view key) {
  auto it = block.find(std::string(key));
  if (it == block.end() || !core::truthy(*it)) return 0;
  if (it->is_boolean()) return 1;
  const double v = table_value::require_real(*it, "restore " + std::string(key));
  // The key's ending picks the bound: 250 under "hp_pct" becomes 100, while under "hp" it stays
  // 250. Fractions are cut and negatives become 0.
  const std::int64_t most = key.ends_with("_pct") ? RESTORE_PERCENT_MAX : RESTORE_POINTS_MAX;
  return std::clamp<std::int64_t>(core::trunc_to<std::int64_t>(v), 0, most);
}

}  // namespace

std::optional<RestoreBlock> restore(ItemType type) {
  return restore_of(*get(type));
}

std::optional<RestoreBlock> restore_of(const Entry& entry) {
  auto it = entry.record.find("restore");
  if (it == entry.record.end() || !it->is_object() || it->empty()) return std::nullopt;
  // Names are bound by position, so RESTORE_KEYS and RestoreBlock must keep the same order.
  const auto& [hp, mp, hp_pct, mp_pct] = RESTORE_KEYS;
  RestoreBlock b{figure(*it, hp), figure(*it, mp), figure(*it, hp_pct), figure(*it, mp_pct)};
  // Tested after rounding, so a block holding only "hp": 0.5 counts as none.
  if (b.hp == 0 && b.mp == 0 && b.hp_pct == 0 && b.mp_pct == 0) return std::nullopt;
  return b;
}

std::string restore_label(const RestoreBlock& block) {
  std::vector<std::string> parts;
  // Expects at least one figure above zero, as restore_of ensures; otherwise the label ends after
  // "Restores ".
  auto bar = [&](std::int64_t pct, std::int64_t points, std::string_view name) {
    if (pct != 0) parts.push_back(std::to_string(pct) + "% " + std::string(name));
    if (points != 0) parts.push_back(grouped(points) + " " + std::string(name));
  };
  bar(block.hp_pct, block.hp, "HP");
  bar(block.mp_pct, block.mp, "MP");
  std::string out = "Restores ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " and ";
    out += parts[i];
  }
  return out;
}

}  // namespace ks2::rules::items
