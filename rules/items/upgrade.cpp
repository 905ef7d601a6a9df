#include "rules/items/upgrade.h"

#include <string>

namespace ks2::rules::items {

namespace {

constexpr std::string_view PLUS = " +";

bool digits_only(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<double> aod_upgrade_odds(std::int64_t plus) {
  for (const auto& [p, odds] : AOD_UPGRADE_ODDS) {
    if (p == plus) return odds;
  }
  return std::nullopt;
}

std::int64_t plus_of_name(std::string_view name) {
  const std::size_t at = name.rfind(PLUS);
  if (at == std::string_view::npos || at == 0) return 0;
  const std::string_view tail = name.substr(at + PLUS.size());
  if (!digits_only(tail)) return 0;
  // A run of digits too long for a plus is no plus.
  if (tail.size() > 18) return 0;
  return std::stoll(std::string(tail));
}

std::int64_t aod_plus(ItemType type) {
  return plus_of_name(get_raw(type)->name);
}

ItemType aod_next(ItemType type) {
  const std::string& name = get_raw(type)->name;
  const std::int64_t plus = plus_of_name(name);
  if (plus == 0 || plus >= AOD_MAX_PLUS) return 0;
  const std::string wanted = name.substr(0, name.rfind(PLUS)) + std::string(PLUS) + std::to_string(plus + 1);
  auto matches = [&](const EntryPtr& e) { return e->equip.has_value() && e->name == wanted; };
  // The authored side in its order without copying it: the gear table's rows, each
  // replaced by the authored entry of its type where there is one, then the authored
  // entries the gear table lacks.
  const Catalog& own = CATALOG();
  const CatalogPtr gear_table = gear();
  for (const auto& [t, e] : *gear_table) {
    const EntryPtr* over = own.find(t);
    if (matches(over ? *over : e)) return t;
  }
  for (const auto& [t, e] : own) {
    if (!gear_table->contains(t) && matches(e)) return t;
  }
  return 0;
}

}  // namespace ks2::rules::items
