/*
 * Draws the lines of Holy pieces and other gear from the rules and the catalog rows, and fills in
 * what stored pieces are owed. Draws from the rules' ranges go through a Drawer, which holds one
 * snapshot so that the ranges, odds and caps of an operation agree. new_lines builds a Holy
 * piece's doc; birth_lines tries that first, then a Melee line, then a pair. The ensure_ functions
 * check what a piece may carry and what its doc holds before they draw, and all but ensure_fixed
 * write through the store helper.
 */
#include "rules/holy/draws.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/holy/detail.h"
#include "rules/items/equip.h"

namespace ks2::rules::holy {

namespace {

bool neglect_or_max(std::string_view category) {
  return category == "neglect" || category == "max";
}

Window named_window(const Rules& r, const std::string& name, Window fallback) {
  const auto it = r.quality.find(name);
  return it == r.quality.end() ? fallback : it->second;
}

// An integer drawn evenly from lo to the larger of lo and hi: a reversed range gives its
// low end.
Int draw_between(rng::Source& rng, Range range) {
  return rng.randint(range.first, std::max(range.first, range.second));
}

// Halves go to the even number in the default rounding mode: [8, 13] at 0.5 is 8 + 2.5, which
// gives 10.
Int at_share(Int lo, Int hi, double share) {
  return lo + static_cast<Int>(std::nearbyint(static_cast<double>(hi - lo) * share));
}

// The draws of one operation, made against one snapshot of the rules.
class Drawer {
 public:
  explicit Drawer(std::shared_ptr<const Rules> r) : r_(std::move(r)) {}
  const Rules& rules() const { return *r_; }

  Range range_for(std::string_view category, std::string_view key) const {
    Range span{8, 20};
    for (const std::string_view name : {key, category, std::string_view("default")}) {
      const auto it = r_->ranges.find(std::string(name));
      if (it != r_->ranges.end()) {
        span = it->second;
        break;
      }
    }
    // The high end is lowered first and the low end follows it, so the limit cannot leave the
    // range reversed.
    if (key == "combo_count") {
      span.second = std::min(span.second, LINE_COMBO_COUNT_MAX);
      span.first = std::min(span.first, span.second);
    }
    return span;
  }

  Int draw_value(std::string_view category, std::string_view key, const Quality& quality, rng::Source& rng,
                 std::optional<Int> cap) const {
    auto [lo, hi] = range_for(category, key);
    const bool nm = neglect_or_max(category);
    const Int top = cap.value_or(r_->neglect_max);
    // The cap comes before the window, so a window takes its share of the capped range. With a cap
    // of 10, [8, 20] becomes [8, 10]; with a cap of 5 it becomes [5, 5].
    if (nm) {
      hi = std::min(hi, top);
      lo = std::min(lo, hi);
    }
    std::optional<Window> window;
    if (const auto* w = std::get_if<Window>(&quality)) window = *w;
    if (const auto* name = std::get_if<std::string>(&quality)) window = named_window(*r_, *name, {0.0, 1.0});
    if (window) {
      // Both ends are measured on the old range before either is replaced: {0.35, 0.85} on [8, 20]
      // gives [12, 18], whereas overwriting lo first would put the high end at 19.
      const Int new_lo = at_share(lo, hi, window->first);
      const Int new_hi = at_share(lo, hi, window->second);
      lo = new_lo;
      hi = std::max(new_lo, new_hi);
    }
    Int value = 0;
    // The top value comes only from the odds, because the other draw stops at hi - 1. Equal ends
    // must take the plain draw, as hi - 1 would lie below lo.
    if (nm && hi > lo) {
      value = rng.random() < r_->neglect_top_odds ? hi : rng.randint(lo, hi - 1);
    } else {
      value = draw_between(rng, {lo, hi});
    }
    // A window whose share passes 1.0 can lift the range above the cap again, so the value is held
    // down once more.
    return nm ? std::min(value, top) : value;
  }

  Json draw_line(std::string_view category, std::string_view key, const Quality& quality, rng::Source& rng,
                 std::optional<Int> cap) const {
    const std::string_view kind = category == "neglect" ? KIND_NEGLECT
                                  : category == "max"   ? KIND_MAX
                                                        : KIND_BONUS;
    // The name handed on as category steers the range lookup: a category not listed here tries its
    // key and then "default", and dodge borrows the range of buff. neglect and max must pass
    // unchanged, as draw_value ties the cap and the top odds to them.
    std::string_view ranged = key;
    if (category == "res" || category == "buff" || category == "stat" || neglect_or_max(category))
      ranged = category;
    if (category == "dodge") ranged = "buff";
    return detail::line(kind, key, draw_value(ranged, key, quality, rng, cap));
  }

  Int fixed_cap() const { return r_->fixed_neglect_max; }

  Range fixed_range(std::string_view category) const {
    // The current rules win, then the built-in defaults, then [3, 8]. Both ends are capped last: a
    // cap of 5 makes that [3, 5], a cap of 2 makes it [2, 2].
    Range span{3, 8};
    const std::string name(category);
    if (const auto it = r_->fixed_ranges.find(name); it != r_->fixed_ranges.end()) {
      span = it->second;
    } else if (const auto d = Rules::defaults().fixed_ranges.find(name);
               d != Rules::defaults().fixed_ranges.end()) {
      span = d->second;
    }
    return {std::min(span.first, fixed_cap()), std::min(span.second, fixed_cap())};
  }

  // The category and key of a white or born entry: both even choices are drawn, also of
  // a single candidate.
  std::pair<std::string, std::string> pick(const LineEntry& e, std::string_view fallback,
                                           const SlotRules& spec, rng::Source& rng) const {
    const std::vector<std::string> cats =
        e.cats.empty() ? std::vector<std::string>{std::string(fallback)} : e.cats;
    std::string category = rng.choice(cats);
    const std::vector<std::string> keys = e.keys.empty() ? keys_of(category, spec) : e.keys;
    return {std::move(category), rng.choice(keys)};
  }

  Json draw_white(const SlotRules& spec, ItemType item_type, rng::Source& rng) const {
    Json out = Json::array();
    for (const LineEntry& e : spec.white) {
      const auto [category, key] = pick(e, "stat", spec, rng);
      Int value = 0;
      if (!e.by_tier.empty()) {
        // A tier beyond the list takes the last value: tier 5 with three values reads the third.
        // Tiers count from 1, hence the step back when indexing.
        const auto place =
            static_cast<std::size_t>(std::min<Int>(tier_of(item_type), static_cast<Int>(e.by_tier.size())));
        value = e.by_tier[place - 1];
      } else {
        value = draw_between(rng, e.range.value_or(range_for(category, key)));
      }
      out.push_back(detail::line(KIND_BONUS, key, value));
    }
    return out;
  }

  Json draw_born(const SlotRules& spec, rng::Source& rng) const {
    Json out = Json::array();
    for (const LineEntry& e : spec.born) {
      const auto [category, key] = pick(e, "res", spec, rng);
      std::optional<Range> span = e.range;
      if (const auto it = e.ranges.find(category); it != e.ranges.end()) span = it->second;
      // A born Neglect or Max value is drawn evenly, without the top odds of draw_value. The
      // entry's own range has not met the cap yet, so both ends are lowered here; a range from
      // fixed_range passes unchanged.
      if (neglect_or_max(category)) {
        Range range = span.value_or(fixed_range(category));
        range = {std::min(range.first, fixed_cap()), std::min(range.second, fixed_cap())};
        out.push_back(
            detail::line(category == "neglect" ? KIND_NEGLECT : KIND_MAX, key, draw_between(rng, range)));
      } else if (span) {
        // For combo_count the entry's range only selects this branch; the numbers come from the
        // rules' range, already held to the limit.
        const Range range = key == "combo_count" ? range_for("buff", "combo_count") : *span;
        out.push_back(detail::line(KIND_BONUS, key, draw_between(rng, range)));
      } else {
        out.push_back(draw_line(category, key, {}, rng, std::nullopt));
      }
    }
    return out;
  }

 private:
  std::shared_ptr<const Rules> r_;
};

Drawer drawer() {
  return Drawer(holy::rules());
}

void warn_row(ItemType item_type, std::string_view field, const Json& v) {
  core::log::get("ks2.holy")
      ->warn("item {}: its \"{}\" does not read ({}); it has none", item_type, field, v.dump());
}

Json empty_doc() {
  return Json{{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", Json::array()}};
}

// The doc under holder[key] when it is a record, else null.
Json* doc_at(Json& holder, std::string_view key) {
  if (!holder.is_object()) return nullptr;
  const auto it = holder.find(std::string(key));
  return it != holder.end() && it->is_object() ? &*it : nullptr;
}

// Stores `field` = `value` on the doc under holder[key], a new doc when there is none.
void store(Json& holder, std::string_view key, std::string_view field, Json value) {
  // Other fields of an existing doc are kept; anything at the key that is not a record is
  // overwritten. Callers have checked that the holder itself is a record.
  Json* doc = doc_at(holder, key);
  if (doc == nullptr) {
    holder[std::string(key)] = empty_doc();
    doc = &holder[std::string(key)];
  }
  (*doc)[std::string(field)] = std::move(value);
}

}  // namespace

Window roll_window(std::span<const Int> numbers) {
  const auto r = rules();
  const Window low = named_window(*r, "low", {0.0, 0.5});
  const bool perfect = std::any_of(numbers.begin(), numbers.end(), [](Int n) { return is_perfect(n); });
  // An empty list leaves here too, since it has no Perfect number, which keeps the division below
  // from meeting a size of zero.
  if (!perfect) return low;
  const Window start = named_window(*r, "perfect_low", {0.35, 0.85});
  const Window goal = named_window(*r, "high", {0.5, 1.0});
  const auto high = std::count_if(numbers.begin(), numbers.end(), [](Int n) { return is_high(n); });
  // With 2 high numbers of 4 the share is 0.5, and the fallback windows above give {0.425, 0.925},
  // halfway from start to goal.
  const double share = static_cast<double>(high) / static_cast<double>(numbers.size());
  return {start.first + (goal.first - start.first) * share,
          start.second + (goal.second - start.second) * share};
}

Json draw_line(std::string_view category, std::string_view key, const Quality& quality, rng::Source& rng,
               std::optional<Int> cap) {
  return drawer().draw_line(category, key, quality, rng, cap);
}

std::optional<Json> new_lines(ItemType item_type, rng::Source* rng) {
  if (!is_holy(item_type)) return std::nullopt;
  const Drawer d = drawer();
  const auto found = slot_rules(d.rules(), item_type);
  if (!found) return std::nullopt;
  rng::Source& src = rng::or_default(rng);
  Json doc = Json::object();
  // White, born, Melee and need draws share one source, so swapping two of these steps can change
  // what a seeded source yields.
  doc["base"] = d.draw_white(*found->second, item_type, src);
  doc["fixed"] = d.draw_born(*found->second, src);
  doc["rolled"] = Json::array();
  if (Json melee = draw_melee(item_type, &src); !melee.empty()) doc["melee"] = std::move(melee);
  if (auto need = draw_need(item_type, &src)) doc["need"] = *need;
  return doc;
}

bool ensure_fixed(ItemType item_type, Json& lines) {
  if (!is_holy(item_type)) return false;
  const Drawer d = drawer();
  const auto found = slot_rules(d.rules(), item_type);
  if (!found) return false;
  if (!lines.is_object()) throw core::ValueError("a Holy piece's lines doc is not a record");
  // Presence alone counts, so an empty list is not drawn again.
  if (lines.contains("fixed")) return false;
  lines["fixed"] = d.draw_born(*found->second, rng::or_default(nullptr));
  return true;
}

// ---- Melee line, pair and requirement

std::optional<Range> melee_range(ItemType item_type) {
  if (!items::is_gear(item_type)) return std::nullopt;
  const auto row = items::get_raw(item_type);
  const Json& melee = core::member(row->record, "melee");
  if (!core::truthy(melee)) return std::nullopt;
  // A value that is no list, or has fewer than two items, leaves both ends empty and fails the
  // test below, as does a number outside 32 signed bits.
  const auto lo = melee.is_array() && melee.size() >= 2 ? table_value::integer_part(melee[0]) : std::nullopt;
  const auto hi = melee.is_array() && melee.size() >= 2 ? table_value::integer_part(melee[1]) : std::nullopt;
  const auto line_value = [](std::optional<Int> v) { return v && *v >= INT32_MIN && *v <= INT32_MAX; };
  if (!line_value(lo) || !line_value(hi)) {
    warn_row(item_type, "melee", melee);
    return std::nullopt;
  }
  return Range{*lo, std::max(*lo, *hi)};
}

Json draw_melee(ItemType item_type, rng::Source* rng) {
  const auto range = melee_range(item_type);
  if (!range) return Json::array();
  const Int value = rng::or_default(rng).randint(range->first, range->second);
  return Json::array({detail::line(KIND_BONUS, MELEE_KEY, value)});
}

std::optional<PairSpec> pair_spec(ItemType item_type) {
  if (!items::is_gear(item_type)) return std::nullopt;
  const auto row = items::get_raw(item_type);
  const Json& pair = core::member(row->record, "pair");
  if (!core::truthy(pair)) return std::nullopt;
  const Json& keys = core::member(pair, "keys");
  const Json& value = core::member(pair, "value");
  // A falsy value counts as 0 and is not a fault, unlike one that does not read as a number.
  const auto figure = core::truthy(value) ? table_value::integer_part(value, {.booleans = true}) : Int{0};
  if (!pair.is_object() || (core::truthy(keys) && !keys.is_array()) || !figure) {
    warn_row(item_type, "pair", pair);
    return std::nullopt;
  }
  PairSpec spec;
  if (core::truthy(keys)) {
    for (const Json& k : keys) spec.keys.push_back(detail::text_of(k));
  }
  // Too few keys to fill a pair means no pair at all, without a warning; draw_pair relies on this
  // when it samples PAIR_COUNT places.
  if (spec.keys.size() < PAIR_COUNT) return std::nullopt;
  spec.value = *figure;
  return spec;
}

Json draw_pair(ItemType item_type, rng::Source* rng) {
  const auto spec = pair_spec(item_type);
  Json out = Json::array();
  if (!spec) return out;
  for (const std::size_t i : rng::or_default(rng).sample_indexes(spec->keys.size(), PAIR_COUNT)) {
    out.push_back(detail::line(KIND_BONUS, spec->keys[i], spec->value));
  }
  return out;
}

void redraw_pair(ItemType item_type, Json& entry, rng::Source* rng) {
  if (!entry.is_object()) return;
  Json lines = draw_pair(item_type, rng);
  if (!lines.empty()) {
    store(entry, "holy", "pair", std::move(lines));
  } else if (Json* doc = doc_at(entry, "holy")) {
    // The piece it became has no pair, so the old lines go; the rest of the doc stays, and an
    // entry without a doc gains none.
    doc->erase("pair");
  }
}

std::vector<std::string_view> need_choices(ItemType item_type) {
  if (!is_holy(item_type)) return {};
  const auto eq = items::equip_info(item_type);
  if (!eq || eq->str == 0) return {};
  return need_stats(eq->slot);
}

std::optional<std::string> draw_need(ItemType item_type, rng::Source* rng) {
  const auto choices = need_choices(item_type);
  if (choices.empty()) return std::nullopt;
  return std::string(rng::or_default(rng).choice(choices));
}

std::optional<std::string> need_of(ItemType item_type, const Json& lines) {
  const auto eq = items::equip_info(item_type);
  if (!eq || eq->str == 0) return std::nullopt;
  const Json& doc = lines.is_object() && lines.contains("holy") ? lines["holy"] : lines;
  const Json& need = core::member(doc, "need");
  if (need.is_string() && is_need_name(need.get<std::string>())) return need.get<std::string>();
  return std::string(NEED_LEGACY);
}

std::optional<Json> birth_lines(ItemType item_type, rng::Source* rng) {
  if (auto doc = new_lines(item_type, rng)) return doc;
  if (Json melee = draw_melee(item_type, rng); !melee.empty()) {
    Json doc = empty_doc();
    doc["melee"] = std::move(melee);
    return doc;
  }
  if (Json pair = draw_pair(item_type, rng); !pair.empty()) {
    Json doc = empty_doc();
    doc["pair"] = std::move(pair);
    return doc;
  }
  return std::nullopt;
}

// ---- lines owed

bool ensure_melee(ItemType item_type, Json& holder, std::string_view key) {
  if (!holder.is_object() || !melee_range(item_type)) return false;
  // An empty list is falsy and counts as not held, so it is drawn over.
  if (const Json* doc = doc_at(holder, key); doc && core::truthy(core::member(*doc, "melee"))) return false;
  store(holder, key, "melee", draw_melee(item_type));
  return true;
}

bool ensure_pair(ItemType item_type, Json& holder, std::string_view key) {
  if (!holder.is_object() || !pair_spec(item_type)) return false;
  if (const Json* doc = doc_at(holder, key); doc && core::truthy(core::member(*doc, "pair"))) return false;
  store(holder, key, "pair", draw_pair(item_type));
  return true;
}

bool ensure_need(ItemType item_type, Json& holder, std::string_view key, bool worn) {
  const auto choices = need_choices(item_type);
  if (!holder.is_object() || choices.empty()) return false;
  if (const Json* doc = doc_at(holder, key)) {
    const Json& need = core::member(*doc, "need");
    if (need.is_string() && is_need_name(need.get<std::string>())) return false;
  }
  // A worn piece gets the legacy stat whatever its slot offers, and so does one whose choices
  // include it. Otherwise one is drawn, and the earlier test that choices is not empty makes the
  // dereference below valid.
  const bool legacy = worn || std::find(choices.begin(), choices.end(), NEED_LEGACY) != choices.end();
  store(holder, key, "need", legacy ? std::string(NEED_LEGACY) : *draw_need(item_type));
  return true;
}

bool ensure_lines(ItemType item_type, Json& holder, std::string_view key, bool worn) {
  // Each result is kept before they are joined: calling the three inside one || would stop at the
  // first true and leave later lines undrawn.
  const bool melee = ensure_melee(item_type, holder, key);
  const bool pair = ensure_pair(item_type, holder, key);
  const bool need = ensure_need(item_type, holder, key, worn);
  return melee || pair || need;
}

bool owes_lines(ItemType item_type) {
  // Looks at the item type alone, so it also answers true for a piece that already holds its
  // lines.
  return melee_range(item_type) || pair_spec(item_type) || !need_choices(item_type).empty();
}

}  // namespace ks2::rules::holy
