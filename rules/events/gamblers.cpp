/*
 * Builds the gamblers' rules by laying the file's block over built-in defaults, then derives the
 * grid's spec, the payout and the stake test from them. Stakes from the file replace the default
 * list, while multipliers and odds are merged tier by tier. The overloads without rules read the
 * file at each call, so a caller that needs the spec and the payout to agree should call
 * gambling() once and pass the same rules to both.
 */
#include "rules/events/gamblers.h"

#include <algorithm>
#include <exception>

#include "core/arith.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/events/lottery.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// The `gambling` block of the file as it stands; an empty object for a file that cannot
// be read or parsed (logged).
Json block_from_file() {
  try {
    const Json doc = core::parse_json(core::read_file(events_path()));
    // Thrown into the general handler below, so this counts as an unreadable file and leads to the
    // defaults.
    if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
    const Json& b = core::member(doc, "gambling");
    if (!core::truthy(b)) return Json::object();
    if (!b.is_object()) throw TableError("the gambling block is not an object");
    return b;
  } catch (const TableError&) {
    // Must stand ahead of the general handler, which would log a malformed block and fall back to
    // the defaults instead of telling the caller.
    throw;
  } catch (const std::exception& e) {
    core::log::get(LOGGER)->error("events.json unreadable: {}", e.what());
    return Json::object();
  }
}

}  // namespace

const std::map<std::int64_t, std::int64_t>& GAMBLE_MULTIPLIERS_DEFAULT() {
  static const std::map<std::int64_t, std::int64_t> m{{1, 2}, {2, 4}, {3, 10}};
  return m;
}

const std::map<std::int64_t, double>& GAMBLE_ODDS_DEFAULT() {
  static const std::map<std::int64_t, double> m{{1, 0.3}, {2, 0.05}, {3, 0.005}};
  return m;
}

GambleRules gambling() {
  (void)events();  // a changed file is read again there too
  const Json block = block_from_file();
  GambleRules out{{}, GAMBLE_MULTIPLIERS_DEFAULT(), GAMBLE_ODDS_DEFAULT()};
  const Json& stakes = core::member(block, "stakes");
  if (core::truthy(stakes)) {
    if (!stakes.is_array()) throw TableError("the gamblers' stakes are not a list: " + literal(stakes));
    for (const Json& s : stakes) {
      const auto n = read_int(s);
      if (!n) throw TableError("a stake is not a whole number: " + literal(s));
      // Stakes of 0 or less are dropped without a warning: [0, 750] leaves 750, and [0] leaves
      // nothing, which brings the defaults back.
      if (*n > 0) out.stakes.push_back(*n);
    }
  }
  if (out.stakes.empty())
    out.stakes.assign(std::begin(GAMBLE_STAKES_DEFAULT), std::end(GAMBLE_STAKES_DEFAULT));
  const Json& multipliers = core::member(block, "multipliers");
  if (multipliers.is_object()) {
    for (const auto& [k, v] : multipliers.items()) {
      const auto tier = read_int(Json(k));
      const auto n = read_int(v);
      // {"2": 6} over the defaults gives 2, 6 and 10 for tiers 1 to 3. A pair that does not read
      // is passed over, unlike a bad stake, and a negative multiple becomes 0.
      if (tier && n) out.multipliers[*tier] = std::max<std::int64_t>(0, *n);
    }
  }
  const Json& odds = core::member(block, "odds");
  if (odds.is_object()) {
    for (const auto& [k, v] : odds.items()) {
      const auto tier = read_int(Json(k));
      const auto x = read_real(v);
      if (tier && x) out.odds[*tier] = std::max(0.0, *x);
    }
  }
  return out;
}

Json gamble_spec(const GambleRules& rules) {
  // Without a lottery event, the faces are worked out from an empty entry.
  const auto lottery = lottery_event();
  Json odds = Json::object();
  for (const auto& [tier, chance] : rules.odds) odds[std::to_string(tier)] = chance;
  return Json{{"lottery", {{"faces", lottery_faces(lottery ? *lottery : Json::object())}, {"odds", odds}}}};
}

Json gamble_spec() {
  return gamble_spec(gambling());
}

std::int64_t gamble_payout(std::int64_t stake, std::int64_t tier) {
  return gamble_payout(stake, tier, gambling());
}

std::int64_t gamble_payout(std::int64_t stake, std::int64_t tier, const GambleRules& rules) {
  const auto it = rules.multipliers.find(tier);
  const std::int64_t multiple = it == rules.multipliers.end() ? 0 : it->second;
  return core::checked_mul(stake, multiple);
}

bool stake_allowed(std::int64_t stake, std::int64_t purse, const GambleRules& rules) {
  // The list test compares exact amounts, so a sum between two offered stakes is refused; a stake
  // equal to the whole purse passes.
  return stake > 0 && stake <= purse &&
         std::find(rules.stakes.begin(), rules.stakes.end(), stake) != rules.stakes.end();
}

}  // namespace ks2::rules::events
