/*
 * Turns stored Holy docs into lines, draws a piece's rolled lines anew and sums worn lines into
 * combat figures. lines_of and all_lines accept a bag entry or the doc inside it and unwrap it
 * through detail::doc_of. A single line is judged by read_line alone, so the labels, folds, caps
 * and reroll agree on what is malformed. The functions that need slot rules take them from rules()
 * and hold that pointer while they use what they found in it. The shared state here is the upgrade
 * price callback, guarded by a mutex.
 */
#include "rules/holy/lines.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/holy/detail.h"
#include "rules/holy/draws.h"

namespace ks2::rules::holy {

namespace detail {

// A value that is no string is told as its JSON text, so a key stored as the number 7 reads as
// "7".
std::string text_of(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

Json line(std::string_view kind, std::string_view key, Int value) {
  return Json::array({kind, key, value});
}

// Returns a reference into `entry`, not a copy, so it is good only while `entry` lives. A "holy"
// member is returned whatever its type, even null; lines_of and all_lines test for an object
// themselves.
const Json& doc_of(const Json& entry) {
  if (entry.is_object()) {
    if (const auto it = entry.find("holy"); it != entry.end()) return *it;
  }
  return entry;
}

}  // namespace detail

namespace {

bool is_element_kind(std::string_view kind) {
  return kind == KIND_NEGLECT || kind == KIND_MAX;
}

// Anything but an array becomes an empty one, which is why orange_block can walk "rolled" and
// "fixed" without a test.
Json copy_lines(const Json& doc, const char* part) {
  const Json& v = core::member(doc, part);
  return v.is_array() ? v : Json::array();
}

std::string element_label(std::string_view key) {
  if (const auto label = stats::element_label(key)) return std::string(*label);
  return core::text::upper(core::text::prefix(key, 1)) + core::text::lower(core::text::substr(key, 1));
}

// Holds a sum at the end of the Int range instead of wrapping. A sum can overflow upwards only
// when `b` is positive and downwards only when it is negative, so the sign of `b` picks the end.
Int saturating_add(Int a, Int b) {
  Int out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}

// Sums the lines that `counts` takes by key, in the order the keys are first met; a
// malformed line is logged and skipped. design name: _element_map (with a kind's test).
template <class Counts>
Json fold(const Json& worn_holy, Counts counts) {
  Json out = Json::object();
  if (!worn_holy.is_object()) return out;
  for (const auto& piece : worn_holy.items()) {
    const std::string& slot = piece.key();
    for (const Json& l : all_lines(piece.value())) {
      const auto f = read_line(l);
      if (!f) {
        core::log::get("ks2.holy")
            ->warn("the {} piece's line {} is malformed; it adds nothing", slot, l.dump());
        continue;
      }
      if (!counts(*f)) continue;
      // The first line of a key makes a null member here, and null counts as zero in the sum.
      Json& sum = out[f->key];
      sum = saturating_add(sum.is_null() ? 0 : sum.get<Int>(), f->value);
    }
  }
  return out;
}

std::mutex g_cost_mu;
UpgradeCostLabel g_cost_label;

// The built-in Holy upgrade prices, told as the forging rules tell a price.
std::string built_in_cost(Int to_tier) {
  // A +3 takes two stones and a lower tier one; the diamond and the gold are the same for both.
  const Int stones = to_tier >= 3 ? 2 : 1;
  return std::to_string(stones) + " Super Dragon Stone" + (stones > 1 ? "s" : "") + " + 1 Big Diamond + " +
         core::text::grouped(2'000'000) + " gold";
}

std::string cost_label(Int to_tier) {
  UpgradeCostLabel label;
  {
    // The callback is copied under the lock and called after the lock is released, so a label that
    // is slow, or that itself sets a new label, does not block on this mutex.
    std::lock_guard lock(g_cost_mu);
    label = g_cost_label;
  }
  return label ? label(to_tier) : built_in_cost(to_tier);
}

}  // namespace

std::optional<LineFields> read_line(const Json& line) {
  // Fields after the third are ignored. A kind that is no string does not make the line malformed;
  // a value that does not read as an integer does.
  if (!line.is_array() || line.size() < 3) return std::nullopt;
  const auto value = table_value::integer_part(line[2], {.booleans = true});
  if (!value) return std::nullopt;
  return LineFields{line[0].is_string() ? line[0].get<std::string>() : std::string(),
                    detail::text_of(line[1]), *value};
}

// ---- readers

Json lines_of(const Json& entry) {
  const Json& doc = detail::doc_of(entry);
  Json out = Json::object();
  // These parts are set before the object test, so a doc of the wrong type still yields three
  // empty lists. "melee" and "pair" appear only when they hold lines.
  for (const char* part : {"base", "fixed", "rolled"}) out[part] = copy_lines(doc, part);
  if (!doc.is_object()) return out;
  for (const char* part : {"melee", "pair"}) {
    const Json& v = core::member(doc, part);
    if (v.is_array() && !v.empty()) out[part] = v;
  }
  if (core::member(doc, "rainbow") == true) out["rainbow"] = true;
  const Json& need = core::member(doc, "need");
  if (need.is_string() && is_need_name(need.get<std::string>())) out["need"] = need;
  return out;
}

// Copies each line as stored, malformed ones too, so that fold can log them. A part that is
// missing or no list is passed over.
Json all_lines(const Json& lines) {
  Json out = Json::array();
  const Json& doc = detail::doc_of(lines);
  if (!doc.is_object()) return out;
  for (const char* part : {"melee", "pair", "base", "fixed", "rolled"}) {
    const auto it = doc.find(part);
    if (it == doc.end() || !it->is_array()) continue;
    for (const Json& l : *it) out.push_back(l);
  }
  return out;
}

// Born lines go in one after another, so a place counts the born lines already inserted. With six
// rolled lines r0 to r5 and the built-in necklace places 0 and 3, the result is born, r0, r1,
// born, r2 and so on.
std::vector<OrangeLine> orange_block(const Json& lines, ItemType item_type) {
  const Json doc = lines_of(lines);
  std::vector<Int> places;
  const auto r = rules();
  if (const auto found = slot_rules(*r, item_type)) {
    for (const LineEntry& e : found->second->born) places.push_back(e.at);
  }
  std::vector<OrangeLine> block;
  for (const Json& l : doc["rolled"]) block.push_back({l, false});
  std::size_t i = 0;
  for (const Json& l : doc["fixed"]) {
    const auto length = static_cast<Int>(block.size());
    // A born line without a slot entry goes to the end. The clamp keeps the insertion inside the
    // block: place 3 in a block of two lines becomes 2.
    const Int place = std::clamp<Int>(i < places.size() ? places[i] : length, 0, length);
    block.insert(block.begin() + place, OrangeLine{l, true});
    ++i;
  }
  return block;
}

Json orange_lines(const Json& lines, ItemType item_type) {
  Json out = Json::array();
  for (OrangeLine& o : orange_block(lines, item_type)) out.push_back(std::move(o.line));
  return out;
}

// ---- the roll

std::optional<Json> reroll(ItemType item_type, std::span<const Int> numbers, rng::Source* rng,
                           const Json* keep) {
  // Held to the end of the roll, because `found` and the band pointers lead into this Rules
  // object.
  const auto r = rules();
  const auto found = slot_rules(*r, item_type);
  std::vector<const Band*> bands;
  for (const Int n : numbers) {
    // A number in no band is dropped, and the roll goes on if another number names one. A band
    // listed twice does no harm, since the sets below merge the keys.
    if (const Band* b = pool_for(*r, n)) bands.push_back(b);
  }
  if (!found || bands.empty()) return std::nullopt;
  const SlotRules& spec = *found->second;
  rng::Source& src = rng::or_default(rng);
  const Window window = roll_window(numbers);
  // One perfect number opens every band, yet it must itself lie in a band, or come with a number
  // that does, to get past the test above.
  const bool opened = std::any_of(numbers.begin(), numbers.end(), [](Int n) { return is_perfect(n); });
  if (opened) {
    bands.clear();
    for (const Band& b : r->pools) bands.push_back(&b);
  }
  std::set<std::string, std::less<>> pool_keys, pool_neglect, pool_max;
  for (const Band* b : bands) {
    pool_keys.insert(b->keys.begin(), b->keys.end());
    pool_neglect.insert(b->neglect.begin(), b->neglect.end());
    pool_max.insert(b->max.begin(), b->max.end());
  }
  const bool distinct = r->distinct_elements;
  using Pair = std::pair<std::string, std::string>;  // (category, key)
  const auto kind_of = [](std::string_view category) {
    return category == "neglect" ? KIND_NEGLECT : KIND_MAX;
  };
  std::set<std::pair<std::string, std::string>> taken;  // (kind, key)
  // The Max lines still allowed, unset for no limit. Kept lines use it up first: with a limit of 1
  // and one kept Max line, 0 are left for the roll.
  std::optional<Int> max_left = spec.max_lines;
  if (keep != nullptr && keep->is_array()) {
    for (const Json& l : *keep) {
      const auto f = read_line(l);
      if (!f || !is_element_kind(f->kind)) continue;
      taken.emplace(f->kind, f->key);
      if (max_left && f->kind == KIND_MAX && *max_left > 0) --*max_left;  // at or below zero is all one
    }
  }
  // Neglect and Max are separate kinds, so Neglect and Max of one element can stand together,
  // while a second Neglect of that element is taken.
  const auto is_taken = [&](const Pair& p) {
    return (p.first == "neglect" || p.first == "max") &&
           taken.count({std::string(kind_of(p.first)), p.second}) > 0;
  };
  std::vector<std::vector<std::string>> positions = spec.rolled;
  // A slot that lists no positions still rolls, with ROLLED_LINES lines of resistances.
  if (positions.empty()) positions.assign(ROLLED_LINES, {"res"});
  if (positions.size() > ROLLED_LINES) positions.resize(ROLLED_LINES);
  const Int cap = slot_neglect_cap(&spec);

  Json out = Json::array();
  for (std::vector<std::string> allowed : positions) {
    // Each choice is a pair this position allows and an opened band offers. All pairs share one
    // list, so a category with more open keys has more entries in the draw.
    std::vector<Pair> choices;
    for (const std::string& category : allowed) {
      if (category == "neglect" || category == "max") {
        const auto& pool = category == "neglect" ? pool_neglect : pool_max;
        for (const auto e : stats::ELEMENTS) {
          if (pool.count(e) > 0) choices.emplace_back(category, std::string(e));
        }
      } else {
        for (std::string& k : keys_of(category, spec)) {
          if (pool_keys.count(k) > 0) choices.emplace_back(category, std::move(k));
        }
      }
    }
    if (distinct) std::erase_if(choices, is_taken);
    // With the limit used up, a position of "stat" and "max" is cut to "stat", so the fallback
    // below cannot bring Max back. A position that allows nothing but "max" keeps it, and the
    // fallback still fills it.
    if (max_left && *max_left <= 0) {
      std::erase_if(choices, [](const Pair& p) { return p.first == "max"; });
      if (std::any_of(allowed.begin(), allowed.end(), [](const std::string& c) { return c != "max"; }))
        std::erase(allowed, "max");
    }
    // Nothing open fits this position, so a category is drawn first and then a key from its full
    // list, whatever the bands hold. Taken elements are avoided here too, unless that would leave
    // nothing to draw.
    if (choices.empty()) {
      if (allowed.empty()) return std::nullopt;
      const std::string category = src.choice(allowed);
      for (std::string& k : keys_of(category, spec)) choices.emplace_back(category, std::move(k));
      if (distinct) {
        std::vector<Pair> free = choices;
        std::erase_if(free, is_taken);
        if (!free.empty()) choices = std::move(free);
      }
      if (choices.empty()) return std::nullopt;
    }
    const Pair pick = src.choice(choices);
    // The limit and `taken` are updated at each position, so earlier lines restrict later ones and
    // the order of positions matters.
    if (pick.first == "max" && max_left) --*max_left;
    if (pick.first == "neglect" || pick.first == "max") taken.emplace(kind_of(pick.first), pick.second);
    out.push_back(draw_line(pick.first, pick.second, window, src, cap));
  }
  return out;
}

// A slot can lower the set's ceiling but not raise it: a set ceiling of 10 gives 6 for a slot with
// 6, and stays 10 for a slot with 12.
Int slot_neglect_cap(const SlotRules* spec) {
  const Int set_cap = rules()->neglect_max;
  return spec != nullptr && spec->neglect_max ? std::min(set_cap, *spec->neglect_max) : set_cap;
}

namespace {

// Sets every Neglect or Max value of doc[part] above `cap` to `cap`; true when one was set.
bool cap_part(Json& doc, const char* part, Int cap) {
  // Indexing would add a null member for a missing part, so both callers test for the part first.
  Json& list = doc[part];
  if (!list.is_array()) return false;
  bool lowered = false;
  for (Json& line : list) {
    const auto f = read_line(line);
    if (!f || (f->kind != KIND_NEGLECT && f->kind != KIND_MAX) || f->value <= cap) continue;
    line[2] = cap;
    lowered = true;
  }
  return lowered;
}

}  // namespace

// Expects the lines doc itself, not a bag entry around it, since "rolled" is looked up at the top
// level.
bool cap_rolled(ItemType item_type, Json& lines) {
  const auto r = rules();
  const auto found = slot_rules(*r, item_type);
  if (!found || !lines.is_object() || lines.empty() || !lines.contains("rolled")) return false;
  return cap_part(lines, "rolled", slot_neglect_cap(found->second));
}

bool cap_fixed(Json& lines) {
  if (!lines.is_object() || lines.empty() || !lines.contains("fixed")) return false;
  return cap_part(lines, "fixed", rules()->fixed_neglect_max);
}

std::vector<std::string> reshape_weapon(ItemType item_type, Json& lines, rng::Source* rng) {
  const auto r = rules();
  const auto found = slot_rules(*r, item_type);
  if (!found || found->first != "weapon" || !lines.is_object() || lines.empty()) return {};
  rng::Source& src = rng::or_default(rng);
  const auto reshaped = [](std::string_view key) {
    return std::find(RESHAPE_KEYS.begin(), RESHAPE_KEYS.end(), key) != RESHAPE_KEYS.end();
  };
  std::vector<std::string> told;
  for (const char* part : {"base", "fixed", "rolled"}) {
    if (!lines.contains(part) || !lines[part].is_array()) continue;
    for (Json& line : lines[part]) {
      const auto f = read_line(line);
      if (!f || f->kind != KIND_BONUS || !reshaped(f->key)) continue;
      // The list is the same for every line, so an empty one throws at the first line to reshape,
      // before the doc has been changed.
      std::vector<std::string> keys = keys_of("buff", *found->second);
      std::erase_if(keys, reshaped);
      if (keys.empty()) throw core::ValueError("a Holy weapon has no buff to reshape its lines into");
      const std::string key = src.choice(keys);
      Json drawn = draw_line("buff", key, std::monostate{}, src);
      // The text names the old line, so it is made before the new one overwrites it.
      told.push_back(std::string(part) + " " + line_label(line) + " -> " + line_label(drawn));
      line = std::move(drawn);
    }
  }
  // Runs even when no line was reshaped, so the result can hold this text alone.
  if (cap_rolled(item_type, lines))
    told.push_back("rolled Neglect / Max capped at " + std::to_string(slot_neglect_cap(found->second)));
  return told;
}

bool rainbowed(const Json& lines) {
  // "holy" is followed only when it is an object. Only a JSON true counts as the mark, not a
  // number or a text.
  const Json& doc = lines.is_object() && core::member(lines, "holy").is_object() ? lines["holy"] : lines;
  return core::member(doc, "rainbow") == true;
}

Json rainbow_lines(const Json& lines) {
  const Json doc = lines_of(lines);
  // Starting from empty lists and copying back two members strikes whatever is not named here, the
  // pair lines included.
  Json out{{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", Json::array()}, {"rainbow", true}};
  if (doc.contains("melee")) out["melee"] = doc["melee"];
  if (doc.contains("need")) out["need"] = doc["need"];
  return out;
}

// ---- labels

std::string line_label(const Json& line) {
  const auto f = read_line(line);
  if (!f) throw core::ValueError("not a Holy line: " + line.dump());
  if (f->kind == KIND_NEGLECT) return "Neglect " + element_label(f->key) + " " + std::to_string(f->value);
  if (f->kind == KIND_MAX) return "Max " + element_label(f->key) + " " + std::to_string(f->value);
  return items::bonus_label(f->key, f->value);
}

std::string carnelian_label(ItemType item_type) {
  const Int n = carnelian_number(item_type);
  const auto r = rules();
  const Band* pool = pool_for(*r, n);
  const std::string head = "Carnelian " + std::to_string(n) + ": rolls ";
  // The band is tested before the perfect mark, as in reroll: a number in no band rolls nothing by
  // itself, even a perfect one.
  if (pool == nullptr) return head + "nothing";
  if (is_perfect(n)) return head + "any line, " + std::to_string(high_from()) + " and up roll higher";
  return head + pool->name.value_or("?") + " lines, low";
}

std::string big_diamond_label(ItemType) {
  // The prices are asked for at each call, so a newly installed label shows from the next call on.
  return "Cleans a Holy piece: the rolled lines go, the base lines and the stat requirement are drawn anew. "
         "A tier "
         "upgrade at the Holy Enchanter takes one (" +
         cost_label(2) + " to a +2, " + cost_label(3) + " to a +3)";
}

void set_upgrade_cost_label(UpgradeCostLabel label) {
  // An empty function brings the built-in prices back, because cost_label tests its copy before
  // calling it.
  std::lock_guard lock(g_cost_mu);
  g_cost_label = std::move(label);
}

// ---- worn lines in figures

Json bonus_of(const Json& worn_holy) {
  return fold(worn_holy,
              [](const LineFields& f) { return f.kind == KIND_BONUS && items::bonus_key(f.key) != nullptr; });
}

Json neglect_of(const Json& worn_holy) {
  return fold(worn_holy, [](const LineFields& f) { return f.kind == KIND_NEGLECT; });
}

Json max_of(const Json& worn_holy) {
  return fold(worn_holy, [](const LineFields& f) { return f.kind == KIND_MAX; });
}

Int neglected(Int resist, Int neglect) {
  // A resistance at or below zero is returned as it is, not lifted to 0. Neglect 12 turns 30 into
  // 18, Neglect 50 turns it into 0, and -5 stays -5.
  if (neglect <= 0 || resist <= 0) return resist;
  return std::max<Int>(0, resist - neglect);
}

Int after_neglect(Int raw, Int neglect) {
  // Neglect comes off before the cap, so resistance above RESIST_MAX absorbs it first: a raw
  // figure 20 over the cap still meets the fight at the cap after 20 Neglect.
  return std::min<Int>(stats::RESIST_MAX, neglected(raw, neglect));
}

double max_multiplier(Int points) {
  // The rate is in percent per point: at 0.5 a point, 30 points give 1 + 15 / 100 = 1.15.
  return 1.0 + (rules()->max_per_point * static_cast<double>(points)) / 100.0;
}

}  // namespace ks2::rules::holy
