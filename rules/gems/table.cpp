/*
 * Maps item ids to gem family, kind and grade and back, and works out the bonus each gem gives.
 * Ids are computed from fixed runs, while amounts, stardust rates and limits come from a rules
 * file laid over built-in defaults. That file passes through parse_rules and Rules::from_document
 * into a cached table, and rules() hands out the result as a shared snapshot. figure combines both
 * halves, and the label functions turn its answer into text.
 */
#include "rules/gems/table.h"

#include <algorithm>
#include <cstdlib>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/items/bonus.h"
#include "rules/items/catalog.h"

namespace ks2::rules::gems {

using core::Json;

namespace tv = table_value;

// Each run lists all kinds of grade 1, then all of grade 2, and so on. With base 100 and 8 kinds
// per grade, item 117 has offset 17, which gives grade 3 and kind 1. Grades start at 1, kinds at
// 0.
std::optional<std::pair<Int, Int>> run_of(Int item_type, Int base, Int per) {
  const Int off = item_type - base;
  if (item_type < base || off >= GRADES * per) return std::nullopt;
  return std::pair<Int, Int>{off / per + 1, off % per};
}

std::optional<GemInfo> gem_info(Int item_type) {
  if (auto hit = run_of(item_type, GEM_BASE, GEM_KINDS_PER_GRADE)) {
    const Kind& k = GEM_KINDS[static_cast<std::size_t>(hit->second)];
    return GemInfo{"gem", std::string(k.colour), std::string(k.key), hit->first, hit->second};
  }
  if (auto hit = run_of(item_type, DIAMOND_BASE, DIAMOND_KINDS_PER_GRADE)) {
    const Kind& k = DIAMOND_KINDS[static_cast<std::size_t>(hit->second)];
    return GemInfo{"diamond", std::string(k.colour), std::string(k.key), hit->first, hit->second};
  }
  // The table is indexed by the kind within this run, but the kind reported is shifted past the
  // first diamond table, so that one number tells all diamonds apart and item_for can find the way
  // back.
  if (auto hit = run_of(item_type, DIAMOND2_BASE, DIAMOND2_KINDS_PER_GRADE)) {
    const Kind& k = DIAMOND2_KINDS[static_cast<std::size_t>(hit->second)];
    return GemInfo{"diamond", std::string(k.colour), std::string(k.key), hit->first,
                   DIAMOND_KINDS_PER_GRADE + hit->second};
  }
  return std::nullopt;
}

bool is_gem(Int item_type) {
  return gem_info(item_type).has_value();
}

bool is_stardust(Int item_type) {
  return std::find(STARDUSTS.begin(), STARDUSTS.end(), item_type) != STARDUSTS.end();
}

bool is_perfect_stardust(Int item_type) {
  return std::find(PERFECT_STARDUST.begin(), PERFECT_STARDUST.end(), item_type) != PERFECT_STARDUST.end();
}

Int grade_of(Int item_type) {
  const auto info = gem_info(item_type);
  return info ? info->grade : 0;
}

// The inverse of gem_info. The grade is clamped into the valid range, and a gem kind wraps around,
// negatives included: -1 becomes the last kind. Diamond kinds do not wrap, so the caller must pass
// one from the joint numbering of both tables. Any family other than "gem" is treated as a
// diamond.
Int item_for(std::string_view family, Int kind, Int grade) {
  const Int g = std::clamp<Int>(grade, 1, GRADES);
  if (family == "gem") {
    const Int k = ((kind % GEM_KINDS_PER_GRADE) + GEM_KINDS_PER_GRADE) % GEM_KINDS_PER_GRADE;
    return GEM_BASE + (g - 1) * GEM_KINDS_PER_GRADE + k;
  }
  if (kind < DIAMOND_KINDS_PER_GRADE) return DIAMOND_BASE + (g - 1) * DIAMOND_KINDS_PER_GRADE + kind;
  return DIAMOND2_BASE + (g - 1) * DIAMOND2_KINDS_PER_GRADE + (kind - DIAMOND_KINDS_PER_GRADE);
}

// ---- the rules file

namespace {

// All or nothing: one bad entry rejects the whole ladder, because skipping it would move every
// later amount to a lower grade.
std::optional<std::vector<Int>> ladder_of(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<Int> out;
  for (const Json& e : v) {
    const auto n = tv::integer_part(e);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// A list becomes a ladder with one amount per grade, a single number an amount multiplied by the
// grade. per_grade is left empty for a ladder, which is how figure tells the two apart.
std::optional<DiamondFigure> diamond_figure_of(const Json& v) {
  if (v.is_array()) {
    auto ladder = ladder_of(v);
    if (!ladder) return std::nullopt;
    return DiamondFigure{std::nullopt, std::move(*ladder)};
  }
  const auto n = tv::integer_part(v);
  if (!n) return std::nullopt;
  return DiamondFigure{*n, {}};
}

// Null gives an empty band list, which is valid and means that stardust never wins. A band without
// `to` or `chance` keeps that member's default, while a wrong type rejects the whole list.
std::optional<std::vector<Band>> bands_of(const Json& v) {
  std::vector<Band> out;
  if (v.is_null()) return out;
  if (!v.is_array()) return std::nullopt;
  for (const Json& band : v) {
    if (!band.is_object()) return std::nullopt;
    Band b;
    const Json& to = core::member(band, "to");
    const Json& chance = core::member(band, "chance");
    if (!to.is_null()) {
      const auto n = tv::integer_part(to);
      if (!n) return std::nullopt;
      b.to = *n;
    }
    if (!chance.is_null()) {
      const auto d = tv::real(chance);
      if (!d) return std::nullopt;
      b.chance = *d;
    }
    out.push_back(b);
  }
  return out;
}

// Whether a value counts as left out: null, an empty list or an empty object.
bool left_out(const Json& v) {
  return v.is_null() || ((v.is_array() || v.is_object()) && v.empty());
}

}  // namespace

// Built once, on first use, and shared from then on. The combo_count ladder rises slower than the
// grade: grade 3 gives 1, grade 4 gives 2 and grade 8 gives 3.
const Rules& Rules::defaults() {
  static const Rules d = [] {
    Rules r;
    for (Int g = 1; g <= GRADES; ++g) r.resist_per_grade.push_back(g);
    for (const char* key : {"berserk_rate", "berserk_dmg", "crit_rate", "crit_dmg", "combo_rate"})
      r.diamond_per_grade[key] = DiamondFigure{1, {}};
    r.diamond_per_grade["combo_count"] = DiamondFigure{std::nullopt, {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}};
    r.diamond_per_grade["counter_rate"] = DiamondFigure{1, {}};
    r.diamond_per_grade["counter_dmg"] = DiamondFigure{2, {}};
    r.diamond_per_grade["pierce_rate"] = DiamondFigure{1, {}};
    r.diamond_per_grade["pierce_dmg"] = DiamondFigure{2, {}};
    r.diamond_per_grade["hit"] = DiamondFigure{1, {}};
    r.diamond_per_grade["dodge"] = DiamondFigure{1, {}};
    r.diamond_per_grade["spd"] = DiamondFigure{20, {}};
    r.stardust_rates["imperfect"] = {Band{13, 0.5}};
    r.stardust_rates["legendary"] = {Band{13, 0.75}};
    r.stardust_rates["perfect"] = {Band{13, 1.0}};
    return r;
  }();
  return d;
}

// Starts from the defaults and overwrites what the document supplies in a usable shape. A bad
// value adds a line to `problems` and leaves the default standing, so one mistake does not cost
// the other keys.
Rules Rules::from_document(const Json& doc, std::vector<std::string>& problems) {
  Rules r = defaults();
  if (!doc.is_object()) {
    problems.push_back("the top level is not an object");
    return r;
  }
  const auto bad = [&](const std::string& key, const Json& v) {
    // The quoted value is cut to 80 characters so that a large wrong value does not swamp the
    // message.
    problems.push_back(key + " has the wrong shape (" + core::dump_json(v, {.indent = -1}).substr(0, 80) +
                       ")");
  };
  const auto whole_key = [&](const char* key, Int& into) {
    const Json& v = core::member(doc, key);
    if (v.is_null()) return;
    if (auto n = tv::integer_part(v, {.booleans = true})) {
      into = *n;
    } else {
      bad(key, v);
    }
  };

  const Json& resist = core::member(doc, "resist_per_grade");
  if (!left_out(resist)) {
    if (auto ladder = ladder_of(resist)) {
      r.resist_per_grade = std::move(*ladder);
    } else {
      bad("resist_per_grade", resist);
    }
  }

  const Json& diamonds = core::member(doc, "diamond_per_grade");
  if (!left_out(diamonds)) {
    if (!diamonds.is_object()) {
      bad("diamond_per_grade", diamonds);
    } else {
      // Merged key by key: diamonds the document does not name keep their default figure, and a
      // bad figure affects its own key alone.
      for (const auto& [key, v] : diamonds.items()) {
        if (v.is_null()) continue;  // the key's default figure
        if (auto fig = diamond_figure_of(v)) {
          r.diamond_per_grade[key] = std::move(*fig);
        } else {
          bad("diamond_per_grade." + key, v);
        }
      }
    }
  }

  whole_key("free_max_grade", r.free_max_grade);

  const Json& rates = core::member(doc, "stardust_rates");
  if (!left_out(rates)) {
    // Unlike the diamond figures, the rates are replaced as a whole. A document naming only
    // "perfect" leaves the other two kinds without rates, so their chance becomes 0.0. They are
    // gathered aside first, so a bad kind halfway through leaves the defaults untouched.
    std::map<std::string, std::vector<Band>, std::less<>> read;
    bool ok = rates.is_object();
    if (ok) {
      for (const auto& [kind, v] : rates.items()) {
        auto bands = bands_of(v);
        if (!bands) {
          ok = false;
          break;
        }
        read[kind] = std::move(*bands);
      }
    }
    if (ok) {
      r.stardust_rates = std::move(read);
    } else {
      bad("stardust_rates", rates);
    }
  }

  whole_key("sockets", r.sockets);
  whole_key("max_grade", r.max_grade);
  whole_key("rookie_max_grade", r.rookie_max_grade);
  return r;
}

Json Rules::to_document() const {
  Json doc = Json::object();
  doc["resist_per_grade"] = resist_per_grade;
  Json diamonds = Json::object();
  for (const auto& [key, fig] : diamond_per_grade) {
    // Writes the same two shapes diamond_figure_of reads: a number where per_grade is set,
    // otherwise the ladder as a list.
    diamonds[key] = fig.per_grade ? Json(*fig.per_grade) : Json(fig.ladder);
  }
  doc["diamond_per_grade"] = diamonds;
  doc["free_max_grade"] = free_max_grade;
  Json rates = Json::object();
  for (const auto& [kind, bands] : stardust_rates) {
    Json list = Json::array();
    for (const Band& b : bands) list.push_back(Json{{"to", b.to}, {"chance", b.chance}});
    rates[kind] = list;
  }
  doc["stardust_rates"] = rates;
  doc["sockets"] = sockets;
  doc["max_grade"] = max_grade;
  doc["rookie_max_grade"] = rookie_max_grade;
  return doc;
}

// The `sockets` field keeps the number as read, so callers should ask here: 0 or less gives 1, and
// anything above SOCKETS_MAX gives SOCKETS_MAX.
Int Rules::socket_count() const {
  return std::clamp<Int>(sockets, 1, SOCKETS_MAX);
}

std::filesystem::path gems_path() {
  const char* v = std::getenv("KS2_GEMS_PATH");
  // A variable set to an empty string counts as unset.
  if (v != nullptr && *v != '\0') return v;
  return data_dir::file("gems.json");
}

Rules parse_rules(std::string_view text, std::vector<std::string>& problems) {
  const Json doc = core::parse_json(text);
  // from_document would only note this and return the defaults; throwing makes a file of the wrong
  // form fail as a whole.
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  return Rules::from_document(doc, problems);
}

namespace {

const char* const LOGGER = "ks2.gems";

// design name: _cache (the file's stamp with the merged rules)
table_file::TableFile<Rules>& rules_table() {
  static table_file::TableFile<Rules> t = table_file::over_defaults<Rules>(
      {.name = "gems.json", .logger = LOGGER}, [] { return gems_path(); }, parse_rules, Rules::defaults(),
      "the default of that key stands");
  return t;
}

}  // namespace

// The returned pointer keeps its set of rules alive for as long as the caller holds it. Code that
// reads several values should take it once and pass it on, as socket_bonus does, so all of them
// come from the same set.
std::shared_ptr<const Rules> rules() {
  return rules_table().get();
}

std::optional<std::pair<std::string, Int>> figure(Int item_type) {
  if (!is_gem(item_type)) return std::nullopt;  // no need to look at the file
  return figure(item_type, *rules());
}

// The bonus key and amount of one gem. A plain figure is multiplied, so "spd" at 20 per grade
// gives 60 for grade 3, while a ladder is looked up by grade.
std::optional<std::pair<std::string, Int>> figure(Int item_type, const Rules& r) {
  const auto info = gem_info(item_type);
  if (!info) return std::nullopt;
  const Int g = info->grade;
  // The entry of grade g, or the last one of a shorter ladder.
  const auto step = [g](const std::vector<Int>& ladder) -> Int {
    if (ladder.empty()) return 0;
    // With the ladder {2, 4, 6}, grade 2 gives 4 and grade 5 gives 6. The ladder is known not to
    // be empty here, so the index cannot fall below 0.
    return ladder[static_cast<std::size_t>(std::min<Int>(g, static_cast<Int>(ladder.size())) - 1)];
  };
  Int amount = 0;
  if (info->family == "gem") {
    // An emptied resist ladder falls back to the default one, so resistance gems do not drop to 0.
    amount = step(r.resist_per_grade.empty() ? Rules::defaults().resist_per_grade : r.resist_per_grade);
  } else {
    const auto it = r.diamond_per_grade.find(info->key);
    if (it == r.diamond_per_grade.end()) {
      // A diamond key without a figure gives its grade as the amount.
      amount = g;
    } else if (it->second.per_grade) {
      amount = *it->second.per_grade * g;
    } else {
      amount = step(it->second.ladder);
    }
  }
  // The cap holds for each gem by itself; socket_bonus adds several gems without capping the sum.
  if (info->key == "combo_count") amount = std::min(amount, GEM_COMBO_COUNT_MAX);
  return std::pair<std::string, Int>{info->key, amount};
}

std::string label(Int item_type) {
  const auto entry = items::get(item_type);
  // An item that is missing from the catalog or has no name shows as "?", and a gem still gets its
  // grade after it, as in "? G4".
  std::string name = entry && !entry->name.empty() ? entry->name : "?";
  const auto info = gem_info(item_type);
  if (!info) return name;
  return name + " G" + std::to_string(info->grade);
}

// The gem names in KEY_LABELS win over the general bonus names, which serve the remaining keys.
std::string key_label(std::string_view key) {
  for (const auto& [k, name] : KEY_LABELS) {
    if (k == key) return std::string(name);
  }
  return std::string(items::bonus_name(key));
}

std::string figure_label(Int item_type) {
  const auto fig = figure(item_type);
  if (!fig) return "";
  // Only keys listed in RATE_KEYS are shown as percentages; the others are plain amounts.
  const bool rate = std::find(RATE_KEYS.begin(), RATE_KEYS.end(), fig->first) != RATE_KEYS.end();
  return "+" + std::to_string(fig->second) + (rate ? "%" : "") + " " + key_label(fig->first);
}

namespace testing {
// Drops the cached file state between tests; snapshots already handed out stay valid for their
// holders.
void reset() {
  rules_table().invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::gems
