/*
 * Picks weighted entries from a toll list and turns one of them into counted items for a
 * character. draw_toll_entry looks the pool up, has toll_fault vet the list, keeps the entries
 * that yield items for this character and passes them to pick_toll_entries for one pick. Because
 * toll_fault runs first, later code reads weights and quantities without testing them again.
 */
#include "server/accounts/prizes/tolls.h"

#include <cmath>
#include <map>

#include "core/log.h"
#include "rules/mentor/pools.h"
#include "server/accounts/prizes/pools.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A number is not empty here, not even 0, so each caller deals with zero itself.
bool empty_value(const Json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
         (v.is_string() && v.get<std::string>().empty()) || (v.is_array() && v.empty()) ||
         (v.is_object() && v.empty());
}

// The entry's weight; nothing when it is a data error.
std::optional<double> weight_of(const Json& entry) {
  const auto it = entry.find("weight");
  if (it == entry.end() || empty_value(*it)) return 1.0;
  if (it->is_boolean()) return 1.0;  // true
  if (!it->is_number()) return std::nullopt;
  const double w = it->get<double>();
  if (!std::isfinite(w) || w < 0) return std::nullopt;
  return w == 0 ? 1.0 : w;
}

// The entry's count of single items; nothing when it is a data error.
std::optional<std::int64_t> qty_of(const Json& entry) {
  const auto it = entry.find("qty");
  if (it == entry.end() || empty_value(*it) || it->is_boolean()) return 1;
  if (!it->is_number()) return std::nullopt;
  const double q = it->get<double>();
  if (!std::isfinite(q)) return std::nullopt;
  if (q < 1) return 1;
  // More single draws than any bag holds is a data error too: a stored 2^40 never loops.
  if (q > 1'000'000) return std::nullopt;
  // The checks above keep q within 1 to 1,000,000, so the cast cannot overflow; a fraction is cut
  // off, 2.9 giving 2.
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::optional<std::string> toll_fault(const Json& entries) {
  if (entries.is_null()) return std::nullopt;
  if (!entries.is_array()) return "the toll list is not a list";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Json& e = entries[i];
    // An entry that is no object is no fault: pick_toll_entries gives it weight 1, and
    // draw_toll_entry passes over it.
    if (!e.is_object()) continue;
    if (!weight_of(e))
      return "toll entry " + std::to_string(i) + " has a weight that is negative or not a number";
    if (!qty_of(e)) return "toll entry " + std::to_string(i) + " has a quantity that is not a usable number";
  }
  return std::nullopt;
}

std::vector<Json> pick_toll_entries(const Json& entries, std::int64_t draws, rules::rng::Source* rng) {
  std::vector<Json> out;
  if (draws <= 0 || !entries.is_array()) return out;
  if (const auto fault = toll_fault(entries)) {
    logger()->error("toll pool refused: {}", *fault);
    return out;
  }
  std::vector<Json> left(entries.begin(), entries.end());
  // Each pick uses up an entry, so 5 draws from 3 entries make 3 picks.
  const auto picks =
      std::min<std::size_t>(static_cast<std::size_t>(std::min<std::int64_t>(draws, 1'000'000)), left.size());
  rules::rng::Source& r = rules::rng::or_default(rng);
  for (std::size_t k = 0; k < picks; ++k) {
    // Built anew for each pick so that an index into the weights is also an index into the
    // shrunken list.
    std::vector<double> weights;
    weights.reserve(left.size());
    for (const Json& e : left) weights.push_back(e.is_object() ? *weight_of(e) : 1.0);
    const std::size_t i = r.weighted_index(weights);
    out.push_back(std::move(left[i]));
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return out;
}

Stacks draw_toll_entry(const Json& character, std::string_view pool_name, rules::rng::Source* rng,
                       bool common_only) {
  const auto pool = rules::mentor::pool(pool_name);
  if (!pool || !pool->is_object()) return {};
  const auto toll_it = pool->find("toll");
  if (toll_it == pool->end() || !toll_it->is_array()) return {};
  const Json& toll = *toll_it;
  if (const auto fault = toll_fault(toll)) {
    logger()->error("toll pool {:?} refused: {}", std::string(pool_name), *fault);
    return {};
  }
  Json retained = Json::array();
  for (const Json& e : toll) {
    if (!e.is_object()) continue;
    const bool rare = e.contains("rare") && !empty_value(e["rare"]) && e["rare"] != 0;
    const bool takes = !redeem_pool_items(character, e, rng).empty();
    if (takes && !(rare && common_only)) retained.push_back(e);
  }
  if (retained.empty()) return {};
  // Weights count among the retained entries alone: with weights 1, 2 and 1 and the middle entry
  // dropped, the other two stand at one half each.
  const auto picked = pick_toll_entries(retained, 1, rng);
  if (picked.empty()) return {};
  const Json& entry = picked.front();
  const auto types = redeem_pool_items(character, entry, rng);
  if (types.empty()) return {};
  const std::int64_t n = *qty_of(entry);
  rules::rng::Source& r = rules::rng::or_default(rng);
  // The map merges repeats and sorts by type: draws of 20, 10, 20 come out as (10, 1), (20, 2).
  std::map<std::int64_t, std::int64_t> counts;
  for (std::int64_t k = 0; k < n; ++k) ++counts[types[r.index(types.size())]];
  return Stacks(counts.begin(), counts.end());
}

}  // namespace ks2::server::accounts
