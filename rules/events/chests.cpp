/*
 * Turns an entry's prize tables into concrete payouts. Each roll reads and checks its weights
 * first, makes one weighted pick, then draws again inside what was picked: an amount between two
 * bounds, or a piece of a pool. The box roll gathers steps from several mappings into one list, so
 * their weights compete with each other, and builds the pool for the drawn step from the gear
 * catalogue. Nothing is kept here between calls.
 */
#include "rules/events/chests.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rules/events/detail.h"
#include "rules/gems/sockets.h"
#include "rules/items/catalog.h"
#include "rules/items/upgrade.h"

namespace ks2::rules::events {

namespace {

using core::Json;

std::int64_t whole(const Json& v, std::string_view what) {
  const auto n = read_int(v);
  if (!n) throw TableError(std::string(what) + " is not a whole number: " + literal(v));
  return *n;
}

// A row's weight: absent 1; null, 0 or false 0; below 0 counts as 0.
double row_weight(const Json& row) {
  // A row that is not an object also weighs 1, so it can be drawn and then pays nothing.
  if (!row.is_object() || !row.contains("weight")) return 1.0;
  const Json& w = row.at("weight");
  if (!core::truthy(w)) return 0.0;
  const auto x = read_real(w);
  if (!x) throw TableError("a weight is not a number: " + literal(w));
  return std::max(0.0, *x);
}

// Presence of the key decides, whatever its value.
bool carries(const Json& row, std::string_view key) {
  return row.is_object() && row.contains(key);
}

// One candidate of the box draw. `n` depends on `kind`: a plus for `plus` and `aod`, a tier for
// `holy`, the item's id for `item`.
struct Step {
  enum Kind { plus, holy, aod, item } kind;
  std::int64_t n;
  double weight;
};

// The steps of one of the box's mappings, in its own order.
void add_steps(std::vector<Step>& out, const Json& box, std::string_view key, Step::Kind kind) {
  const Json& m = core::member(box, key);
  if (!core::truthy(m)) return;
  if (!m.is_object()) throw TableError("the box's " + std::string(key) + " is not an object");
  for (const auto& [k, v] : m.items()) {
    const auto w = read_real(v);
    if (!w) throw TableError("a box weight is not a number: " + literal(v));
    // Object keys are text, so the key is wrapped as Json to be read as a number: "holy": {"3":
    // 20} adds {holy, 3, 20.0}. Weights of 0 or less are let through here and dropped in roll_box.
    out.push_back({kind, whole(Json(k), "a box key"), *w});
  }
}

std::string_view slot_of(const items::Entry& e) {
  return e.equip ? std::string_view(e.equip->slot) : std::string_view();
}

// An absent, null or unreadable tier reads as 0, so asking box_pieces for Holy tier 0 also finds
// Holy armor without a usable tier.
std::int64_t tier_of(const items::Entry& e) {
  const Json& t = core::member(e.record, "tier");
  return t.is_null() ? 0 : read_int(t).value_or(0);
}

bool is_holy_set(const items::Entry& e) {
  const Json& s = core::member(e.record, "set");
  return s.is_string() && s.get<std::string>() == "holy";
}

}  // namespace

std::pair<std::int64_t, std::int64_t> _range(const Json& value) {
  std::int64_t lo = 0, hi = 0;
  if (value.is_array()) {
    if (value.empty()) throw TableError("a figure is an empty list");
    lo = whole(value.front(), "a figure");
    hi = whole(value.back(), "a figure");
  } else {
    lo = hi = whole(value, "a figure");
  }
  // [500, 100] gives (100, 500), [7] gives (7, 7), and [1, 9, 5] gives (1, 5) because middle
  // elements are not looked at.
  return {std::min(lo, hi), std::max(lo, hi)};
}

Json roll_chest(const Entry& spec, rng::Source* rng, std::optional<std::string_view> want) {
  // The pointers lead into `spec`, which must stay unchanged until the roll returns. With `want`
  // set, the weights of the remaining rows alone share the draw.
  std::vector<const Json*> rows;
  const Json& table = core::member(spec, "chest");
  if (table.is_array())
    for (const Json& row : table)
      if (!want || carries(row, *want)) rows.push_back(&row);
  if (rows.empty()) return Json::object();
  std::vector<double> weights;
  weights.reserve(rows.size());
  for (const Json* row : rows) weights.push_back(row_weight(*row));
  rng::Source& src = rng::or_default(rng);
  std::size_t at = 0;
  try {
    at = src.weighted_index(weights);
  } catch (const core::ValueError& e) {
    throw TableError(detail::where(spec) + ": no chest row weighs more than 0");
  }
  const Json& row = *rows[at];
  // The order is a precedence: a row carrying both exp and gold pays exp only, and its item is
  // ignored.
  for (const char* key : {"exp", "gold"}) {
    if (!carries(row, key)) continue;
    const auto [lo, hi] = _range(row.at(key));
    return Json{{key, src.randint(lo, hi)}};
  }
  if (carries(row, "item")) {
    const Json& qty = core::member(row, "qty");
    // An absent or 0 qty becomes 1 here; a negative one is raised to 1 below.
    const std::int64_t q = core::truthy(qty) ? whole(qty, "a qty") : 1;
    return Json{{"item", whole(row.at("item"), "an item")}, {"qty", std::max<std::int64_t>(1, q)}};
  }
  return Json::object();
}

// A `gold_total` of 0 counts as unset and gives the default.
std::int64_t mine_total(const Entry& spec) {
  const Json& v = core::member(spec, "gold_total");
  return core::truthy(v) ? whole(v, "gold_total") : MINE_GOLD_TOTAL;
}

std::vector<std::int64_t> mine_golds(const Entry& spec, std::int64_t count, rng::Source* rng) {
  // Read before the count is tested, so a malformed total throws even for a trip without chests.
  const std::int64_t total = mine_total(spec);
  if (count <= 0) return {};
  rng::Source& src = rng::or_default(rng);
  std::vector<double> weights(static_cast<std::size_t>(count));
  double sum = 0.0;
  for (double& w : weights) sum += (w = src.uniform(0.5, 1.5));
  // Each weight is at least 0.5 and there is at least one, so the sum cannot be 0.
  const double scale = static_cast<double>(total) / sum;
  std::vector<std::int64_t> golds;
  golds.reserve(weights.size());
  std::int64_t paid = 0;
  for (const double w : weights) paid += golds.emplace_back(static_cast<std::int64_t>(std::trunc(w * scale)));
  // With a total of 100 and three equal weights, each share truncates to 33, `paid` is 99, and the
  // last chest ends at 34.
  golds.back() += total - paid;
  return golds;
}

std::vector<std::int64_t> box_pieces(std::optional<std::int64_t> plus, std::optional<std::int64_t> holy_tier,
                                     std::optional<std::int64_t> aod_plus) {
  std::vector<std::int64_t> out;
  if (!plus && !holy_tier && !aod_plus) return out;
  // The suffix is matched at the end of the name, so " +1" does not pick up a name ending in "
  // +10". It is empty only when `plus` is unset, and then the loop never reaches the name test.
  const std::string suffix = plus ? " +" + std::to_string(*plus) : std::string();
  for (const auto& [t, entry] : *items::gear()) {
    if (aod_plus) {
      if (gems::is_aod(t) && items::aod_plus(t) == *aod_plus) out.push_back(t);
      continue;
    }
    // The cheap tests first: most rows fail on their id or their name alone.
    if (holy_tier) {
      if (slot_of(*entry) == "armor" && is_holy_set(*entry) && tier_of(*entry) == *holy_tier)
        out.push_back(t);
    } else if (t >= 600 && t < 920 && entry->name.ends_with(suffix) && slot_of(*entry) == "armor") {
      out.push_back(t);
    }
  }
  // The fixed order makes an even pick depend on the draw alone, not on the catalogue's order; a
  // repeated id would double that piece's chance.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

PrizePiece roll_box(const Entry& spec, rng::Source* rng, bool holy_only) {
  const Json& box = core::member(spec, "box");
  std::vector<Step> steps;
  if (core::truthy(box)) {
    if (!box.is_object()) throw TableError(detail::where(spec) + ": the box is not an object");
    if (!holy_only) add_steps(steps, box, "pluses", Step::plus);
    add_steps(steps, box, "holy", Step::holy);
    if (!holy_only) {
      add_steps(steps, box, "aod", Step::aod);
      add_steps(steps, box, "items", Step::item);
    }
  }
  // Written as a negation so that a weight that is not a number is dropped too. If no step is
  // left, the answer is (0, false), where roll_chest throws.
  std::erase_if(steps, [](const Step& s) { return !(s.weight > 0.0); });
  if (steps.empty()) return {0, false};
  std::vector<double> weights;
  for (const Step& s : steps) weights.push_back(s.weight);
  rng::Source& src = rng::or_default(rng);
  const Step& step = steps[src.weighted_index(weights)];
  if (step.kind == Step::item) return {step.n, true};
  const auto pool = step.kind == Step::plus  ? box_pieces(step.n)
                    : step.kind == Step::aod ? box_pieces({}, {}, step.n)
                                             : box_pieces({}, step.n);
  // An empty pool is not drawn again: that step's share of the weight becomes no prize.
  if (pool.empty()) return {0, false};
  return {src.choice(pool), step.kind != Step::plus};
}

}  // namespace ks2::rules::events
