/*
 * Moves points from the "allocated" map to "unspent_points" by the same amount, so their sum stays
 * as it was. Both entry points edit the live record, then hold the bars to the maxima of the new
 * allocation, and save last so that the points and the bars reach the store together.
 */
#include "server/accounts/character/stat_refunds.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "rules/stats/stats.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

Json zero_allocation() {
  Json out = Json::object();
  for (std::string_view k : rules::stats::ATTRS) out[std::string(k)] = 0;
  return out;
}

// Holds the bars to the maxima of the changed record: HP 1 at least, MP 0 at least.
void clamp_bars(const CharacterStore& store, Json& c) {
  // The maxima are computed from the record as it stands, so the allocation must already be
  // changed. A missing bar is written as full.
  const Maxima full = store.services().char_stats(c);
  const std::int64_t hp = c.contains("hp") ? int_field(c, "hp", full.max_hp) : full.max_hp;
  const std::int64_t mp = c.contains("mp") ? int_field(c, "mp", full.max_mp) : full.max_mp;
  c["hp"] = std::max<std::int64_t>(1, std::min(hp, full.max_hp));
  c["mp"] = std::max<std::int64_t>(0, std::min(mp, full.max_mp));
}

}  // namespace

Refunded refund_stat_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::string_view stat, std::optional<std::int64_t> count) {
  Json* c = store.record(identity_hex, char_id);
  const auto& attrs = rules::stats::ATTRS;
  if (!c || std::find(attrs.begin(), attrs.end(), stat) == attrs.end()) return {};
  // A missing or malformed map is replaced by zeros, so the reads below find nothing to move and
  // the call ends without a save.
  if (!c->contains("allocated") || !(*c)["allocated"].is_object()) (*c)["allocated"] = zero_allocation();
  Json& alloc = (*c)["allocated"];
  const std::string key(stat);
  const std::int64_t have = int_field(alloc, key);
  // With 7 points held, a count of 10 moves 7, a count of 3 moves 3, and a negative count moves 0.
  const std::int64_t moved = count ? std::max<std::int64_t>(0, std::min(have, *count)) : have;
  if (moved <= 0) return {*c, 0};
  alloc[key] = have - moved;
  (*c)["unspent_points"] = int_field(*c, "unspent_points") + moved;
  clamp_bars(store, *c);
  store.save(identity_hex);
  logger()->info("refund_stat_points: char={} {} {} point(s) back to unspent ({} now)", char_id, moved, key,
                 int_field(*c, "unspent_points"));
  return {*c, moved};
}

Refunded reset_stat_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  std::int64_t spent = 0;
  // Sums whatever keys the map holds, before the map is replaced by zeros; a value that is not an
  // integer adds 0.
  if (const Json* alloc = field(*c, "allocated"); alloc && alloc->is_object())
    for (const auto& [k, v] : alloc->items()) spent = saturating_add(spent, integer_of(v).value_or(0));
  (*c)["allocated"] = zero_allocation();
  (*c)["unspent_points"] = int_field(*c, "unspent_points") + spent;
  clamp_bars(store, *c);
  store.save(identity_hex);
  logger()->info("reset_stat_points: char={} {} point(s) back to unspent ({} now)", char_id, spent,
                 int_field(*c, "unspent_points"));
  return {*c, spent};
}

}  // namespace ks2::server::accounts
