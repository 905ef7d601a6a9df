/*
 * Lays a forging document over the built-in defaults and answers questions of level, ore and
 * experience from the result. Text goes through parse_rules to from_document, which starts from a
 * copy of the defaults, overwrites what reads well and adds a line to the problems for what does
 * not. rules_table holds the outcome, and rules() hands it out as a shared snapshot. The accessors
 * ask rules() afresh instead of keeping a snapshot, so two calls in a row may see different rules
 * when the file changes between them.
 */
#include "rules/forging/rules.h"

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"

namespace ks2::rules::forging {

using core::Json;

namespace tv = table_value;

std::uint32_t type_code(std::string_view forge_type) {
  for (std::size_t i = 0; i < TYPES.size(); ++i)
    if (TYPES[i] == forge_type) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

std::string_view type_of_code(std::uint32_t code) {
  // Code 0 has to be turned away before the subtraction below, because the code is unsigned and 0
  // - 1 would wrap to a huge index.
  if (code < 1 || code > TYPES.size()) return {};
  return TYPES[code - 1];
}

namespace {

const char* const LOGGER = "ks2.forging";

std::optional<Int> whole_of(const Json& v) {
  return tv::integer_part(v, {.booleans = true});
}

// A price entry, or nothing for one of the wrong shape. `empty` is set for an entry that
// counts as left out (null, false, 0, "", {}).
std::optional<CostEntry> cost_of(const Json& v, bool& empty) {
  // Emptiness is tested before shape, so a null or false entry counts as left out, while a
  // non-empty string is reported as a wrong shape.
  empty = !core::truthy(v);
  if (empty) return CostEntry{};
  if (!v.is_object()) return std::nullopt;
  CostEntry c;
  const std::pair<const char*, std::optional<Int>*> fields[] = {
      {"stones", &c.stones}, {"stone", &c.stone}, {"diamonds", &c.diamonds}, {"gold", &c.gold}};
  for (const auto& [key, into] : fields) {
    const Json& f = core::member(v, key);
    // A null field stays absent, but a field that is no whole number rejects the whole entry, so a
    // price is never taken half from the file.
    if (f.is_null()) continue;
    const auto n = whole_of(f);
    if (!n) return std::nullopt;
    *into = *n;
  }
  return c;
}

// The cut at 80 bytes keeps a problem line short even when the wrong value is a large object.
std::string shown(const Json& v) {
  return core::dump_json(v, {.indent = -1}).substr(0, 80);
}

// Lays a table of level (decimal text) -> entry over `into`, entry by entry.
template <class T, class Read>
void lay_table(const Json& doc, const char* key, std::map<Int, T>& into, std::vector<std::string>& problems,
               Read read) {
  const Json& v = core::member(doc, key);
  // An empty table leaves the defaults as they are. Because entries are laid over one by one, a
  // file can change or add a level but cannot remove a default one.
  if (!core::truthy(v)) return;
  if (!v.is_object()) {
    problems.push_back(std::string(key) + " is not an object (" + shown(v) + ")");
    return;
  }
  for (const auto& [k, entry] : v.items()) {
    const auto n = tv::integer_text(k);
    if (!n) {
      problems.push_back(std::string(key) + "." + k + ": the key is not a whole number");
      continue;
    }
    // The reader stores the entry itself and must leave the map untouched when it returns false;
    // that is how the default entry survives a wrong shape.
    if (!read(*n, entry, into))
      problems.push_back(std::string(key) + "." + k + " has the wrong shape (" + shown(entry) + ")");
  }
}

// A non-empty entry replaces the default whole, not field by field: {"gold": 5} leaves the stones
// absent, and they are then priced as 0.
bool read_cost_entry(Int n, const Json& entry, std::map<Int, CostEntry>& into) {
  bool empty = false;
  auto c = cost_of(entry, empty);
  if (!c) return false;
  if (!empty) into[n] = *c;  // an empty entry keeps the default entry
  return true;
}

}  // namespace

const Rules& Rules::defaults() {
  static const Rules d = [] {
    Rules r;
    // Twelve thresholds for levels 2 to 13: a balance of 500 reaches level 2 and 50000 reaches
    // level 13.
    r.levels = {500, 1000, 2250, 4000, 6500, 8250, 11000, 15000, 19500, 24000, 32000, 50000};
    // The ores run from 31002 at level 1 to 31014 at level 13. Every level needs its entry,
    // because ore_for falls back to this map with at(), which throws on a gap.
    for (Int level = 1; level <= MAX_LEVEL; ++level) r.ores[level] = 31001 + level;
    r.ranks = {{5, "{type} Durarar Adiduradaz {level}"},
               {10, "{type} Forging Master {level}"},
               {13, "Holy {type} Forging God {level}"}};
    r.craft_gold = {{1, 25000},  {2, 30000},  {3, 40000},  {4, 60000},  {5, 90000},
                    {6, 130000}, {7, 200000}, {8, 300000}, {9, 450000}, {10, 700000}};
    // The fields stand in the order stones, stone, diamonds, gold. A stone left out here is filled
    // in with holy_stone() when the entry is priced.
    r.holy_craft = {{1, {2, 31012, std::nullopt, 2000000}},
                    {2, {2, 31013, std::nullopt, 2000000}},
                    {3, {2, std::nullopt, std::nullopt, 2000000}}};
    r.holy_reforge = {1, std::nullopt, std::nullopt, 1000000};
    r.holy_upgrade = {{2, {1, std::nullopt, 1, 2000000}}, {3, {2, std::nullopt, 1, 2000000}}};
    return r;
  }();
  return d;
}

// The result is usable whatever the document holds, since each key starts at its default and a
// problem only adds a line to the list. A missing or null key keeps its default without a line.
Rules Rules::from_document(const Json& doc, std::vector<std::string>& problems) {
  Rules r = defaults();
  if (!doc.is_object()) {
    problems.push_back("the top level is not an object");
    return r;
  }
  const auto bad = [&](const std::string& key, const Json& v) {
    problems.push_back(key + " has the wrong shape (" + shown(v) + ")");
  };
  const auto whole_key = [&](const char* key, Int& into) {
    const Json& v = core::member(doc, key);
    if (v.is_null()) return;
    if (auto n = whole_of(v)) {
      into = *n;
    } else {
      bad(key, v);
    }
  };
  whole_key("exp_per_craft", r.exp_per_craft);
  whole_key("ores_per_craft", r.ores_per_craft);
  whole_key("holy_stone", r.holy_stone);

  const Json& levels = core::member(doc, "levels");
  if (!levels.is_null()) {
    std::vector<Int> read;
    // Unlike the tables, the ladder is taken whole or not at all: one bad element keeps the
    // default list. An empty array is accepted and leaves every balance at level 1.
    bool ok = levels.is_array();
    for (std::size_t i = 0; ok && i < levels.size(); ++i) {
      const auto n = whole_of(levels[i]);
      ok = n.has_value();
      if (n) read.push_back(*n);
    }
    if (ok) {
      r.levels = std::move(read);
    } else {
      bad("levels", levels);
    }
  }

  const Json& ranks = core::member(doc, "ranks");
  if (!ranks.is_null()) {
    std::vector<RankBand> read;
    bool ok = ranks.is_array();
    for (std::size_t i = 0; ok && i < ranks.size(); ++i) {
      const Json& band = ranks[i];
      const Json& to = core::member(band, "to");
      const Json& name = core::member(band, "name");
      RankBand b;
      if (!to.is_null()) b.to = whole_of(to);
      // A missing "to" and an unreadable one both leave b.to empty, so the null test is what tells
      // an open-ended band from a wrong one. As with the ladder, one bad band rejects the whole
      // list.
      ok = band.is_object() && (to.is_null() || b.to) && (name.is_null() || name.is_string());
      if (name.is_string()) b.name = name.get<std::string>();
      read.push_back(std::move(b));
    }
    if (ok) {
      r.ranks = std::move(read);
    } else {
      bad("ranks", ranks);
    }
  }

  lay_table(doc, "ores", r.ores, problems, [](Int n, const Json& entry, std::map<Int, Int>& into) {
    const auto id = whole_of(entry);
    if (!id) return false;
    into[n] = *id;
    return true;
  });
  lay_table(doc, "craft_gold", r.craft_gold, problems,
            [](Int n, const Json& entry, std::map<Int, Int>& into) {
              if (entry.is_null()) {
                into[n] = 0;  // present but empty: no gold
                return true;
              }
              const auto gold = whole_of(entry);
              if (!gold) return false;
              into[n] = *gold;
              return true;
            });
  lay_table(doc, "holy_craft", r.holy_craft, problems, read_cost_entry);
  lay_table(doc, "holy_upgrade", r.holy_upgrade, problems, read_cost_entry);

  const Json& reforge = core::member(doc, "holy_reforge");
  bool empty = false;
  if (auto c = cost_of(reforge, empty)) {
    // Like a table entry, the reforge price is replaced whole, so a field the file leaves out does
    // not come from the default.
    if (!empty) r.holy_reforge = *c;
  } else {
    bad("holy_reforge", reforge);
  }
  return r;
}

Json Rules::to_document() const {
  const auto cost_doc = [](const CostEntry& c) {
    Json out = Json::object();
    // Absent fields are not written, so a price that relies on holy_stone() does not turn into one
    // with a fixed stone when the document is read back.
    if (c.stones) out["stones"] = *c.stones;
    if (c.stone) out["stone"] = *c.stone;
    if (c.diamonds) out["diamonds"] = *c.diamonds;
    if (c.gold) out["gold"] = *c.gold;
    return out;
  };
  const auto table = [](const auto& map, const auto& each) {
    Json out = Json::object();
    for (const auto& [k, v] : map) out[std::to_string(k)] = each(v);
    return out;
  };
  const auto same = [](Int v) { return Json(v); };
  Json doc = Json::object();
  doc["exp_per_craft"] = exp_per_craft;
  doc["ores_per_craft"] = ores_per_craft;
  doc["levels"] = levels;
  doc["ores"] = table(ores, same);
  Json bands = Json::array();
  for (const RankBand& b : ranks) {
    Json band = Json::object();
    if (b.to) band["to"] = *b.to;
    band["name"] = b.name;
    bands.push_back(band);
  }
  doc["ranks"] = bands;
  doc["craft_gold"] = table(craft_gold, same);
  doc["holy_stone"] = holy_stone;
  doc["holy_craft"] = table(holy_craft, cost_doc);
  doc["holy_reforge"] = cost_doc(holy_reforge);
  doc["holy_upgrade"] = table(holy_upgrade, cost_doc);
  return doc;
}

std::filesystem::path data_path() {
  return data_dir::file(DATA_FILE);
}

Rules parse_rules(std::string_view text, std::vector<std::string>& problems) {
  const Json doc = core::parse_json(text);
  // from_document would only note this and return the defaults; throwing instead reports it as a
  // failure of the whole text, like text that does not parse.
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  return Rules::from_document(doc, problems);
}

namespace {

table_file::TableFile<Rules>& rules_table() {
  // A function-local static is built on first use, and the language makes that first use safe when
  // several threads arrive together.
  static table_file::TableFile<Rules> t = table_file::over_defaults<Rules>(
      {.name = std::string(DATA_FILE), .logger = LOGGER}, [] { return data_path(); }, parse_rules,
      Rules::defaults(), "the default stands");
  return t;
}

}  // namespace

std::shared_ptr<const Rules> rules() {
  return rules_table().get();
}

std::vector<Int> thresholds() {
  return rules()->levels;
}

namespace {
// The level a balance stands at on a ladder of thresholds.
Int level_on(Int exp, const std::vector<Int>& t) {
  // The count takes in thresholds equal to the balance: 2250 reaches 500, 1000 and 2250 on the
  // default ladder, so the level is 1 + 3 = 4. Order does not matter to the count, but
  // exp_for_level reads by position, so the two agree only on an ascending ladder.
  const auto reached = std::count_if(t.begin(), t.end(), [exp](Int at) { return exp >= at; });
  return std::min<Int>(1 + reached, MAX_LEVEL);
}
}  // namespace

Int level_for_exp(Int exp) {
  return level_on(exp, thresholds());
}

Int level_for_exp(Int exp, const Rules& rules) {
  return level_on(exp, rules.levels);
}

std::optional<Int> exp_for_level(Int level) {
  if (level <= 1) return 0;
  const std::vector<Int> t = thresholds();
  if (t.empty()) return std::nullopt;
  // Level 2 sits at index 0, so level 4 reads index 2, which is 2250 by default. Levels past 13
  // are held to index 11 on a long ladder, and a ladder too short for the level answers with its
  // last threshold.
  if (static_cast<Int>(t.size()) >= level - 1)
    return t[static_cast<std::size_t>(std::min(level, MAX_LEVEL) - 2)];
  return t.back();
}

std::optional<Int> next_threshold(Int exp) {
  // On the default ladder a balance of 600 stands at level 2, so the answer is the threshold of
  // level 3, 1000.
  const Int level = level_for_exp(exp);
  if (level >= MAX_LEVEL) return std::nullopt;
  return exp_for_level(level + 1);
}

Int exp_per_craft() {
  return rules()->exp_per_craft;
}

Int ores_per_craft() {
  return std::max<Int>(rules()->ores_per_craft, 1);
}

Int ore_for(Int level) {
  const Int l = std::clamp<Int>(level, 1, MAX_LEVEL);
  // Holding the snapshot in a local keeps its map alive while the iterator below points into it.
  const std::shared_ptr<const Rules> r = rules();
  const auto it = r->ores.find(l);
  return it != r->ores.end() ? it->second : Rules::defaults().ores.at(l);
}

Int holy_stone() {
  return rules()->holy_stone;
}

std::vector<Int> craft_levels(Int level) {
  // The level is clamped first, so the list is never empty: 0 gives just level 1, and 20 starts at
  // 13.
  std::vector<Int> out;
  for (Int l = std::clamp<Int>(level, 1, MAX_LEVEL); l >= 1; --l) out.push_back(l);
  return out;
}

Int craft_exp(Int forger_level, Int piece_level) {
  return piece_level == forger_level ? exp_per_craft() : 0;
}

namespace testing {
void reset() {
  rules_table().invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::forging
