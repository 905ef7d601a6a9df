/*
 * Loads the Holy Set's rule table from holy.json over built-in defaults, and answers questions
 * about slots, Carnelians and line keys from it. rules() asks a cached table file, which parses
 * through parse_rules into Rules::from_document. There a Reader checks the values, and one that
 * does not read leaves a problem text and either the built-in value or a gap, so the rest still
 * loads. The lookups that take a Rules object return pointers into it, so a caller must hold the
 * shared pointer from rules() for as long as it uses them.
 */
#include "rules/holy/rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/items/equip.h"

namespace ks2::rules::holy {

namespace {

// A list entry that is no text is kept as its JSON text, so the number 7 in a list of keys becomes
// "7" and does not fail the list.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// A fraction is cut off, so 8.9 reads as 8, and booleans are accepted as numbers.
std::optional<Int> int_of(const Json& v) {
  return table_value::integer_part(v, {.booleans = true});
}

// A line's value travels as an i32, so a range end past that range does not read (and the
// draws' arithmetic on a range never overflows).
bool fits_line(Int v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}

// [lo, hi], each end cut to its integer part; `exact`: no further values.
std::optional<Range> range_of(const Json& v, bool exact) {
  // The top-level tables are read with `exact` false, so [8, 20, "note"] passes there as 8 to 20.
  // An entry's own range must have just its two values.
  if (!v.is_array() || v.size() < 2 || (exact && v.size() != 2)) return std::nullopt;
  const auto lo = int_of(v[0]);
  const auto hi = int_of(v[1]);
  if (!lo || !hi || !fits_line(*lo) || !fits_line(*hi)) return std::nullopt;
  return Range{*lo, *hi};
}

// A window's shares; beyond a thousand times a range no share means anything.
std::optional<Window> window_of(const Json& v) {
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  const auto lo = table_value::real(v[0], {.booleans = true});
  const auto hi = table_value::real(v[1], {.booleans = true});
  // NaN compares false, so it is refused here along with the far-out shares.
  const auto sane = [](double d) { return d >= -1000.0 && d <= 1000.0; };
  if (!lo || !hi || !sane(*lo) || !sane(*hi)) return std::nullopt;
  return Window{*lo, *hi};
}

// A list of texts; a false value (missing, null, empty) is the empty list.
std::optional<std::vector<std::string>> texts_of(const Json& v) {
  std::vector<std::string> out;
  // A missing list and a wrong type are kept apart: the first gives an empty list, the second
  // gives nothing, which the callers report.
  if (!core::truthy(v)) return out;
  if (!v.is_array()) return std::nullopt;
  for (const Json& e : v) out.push_back(text_of(e));
  return out;
}

// Reads the records of the file and gathers a text for what does not read. It keeps a reference to
// the caller's list, which must outlive it. A bad part costs only the unit around it, such as one
// pair of a table, one entry, one position or one band, so the rest of the file still counts.
class Reader {
 public:
  explicit Reader(std::vector<std::string>& problems) : problems_(problems) {}

  void problem(std::string what) { problems_.push_back(std::move(what)); }

  template <class T>
  bool take(std::optional<T> got, T& into, const std::string& what) {
    // `into` is left untouched on failure, so it must already hold the value to fall back on.
    if (!got) {
      problem(what + " does not read; the built-in value stands");
      return false;
    }
    into = std::move(*got);
    return true;
  }

  // A map of ranges or windows by name; false entries are left out (read as missing).
  template <class T, class Read>
  std::optional<std::map<std::string, T>> table(const Json& v, const std::string& what, Read read) {
    // The result is a whole new table, not a merge: a "ranges" that lists only "res" drops the
    // built-in "buff" range too. A value that is no record returns nothing without a problem text,
    // because the callers add their own.
    std::map<std::string, T> out;
    if (!core::truthy(v)) return out;
    if (!v.is_object()) return std::nullopt;
    for (const auto& [name, entry] : v.items()) {
      if (!core::truthy(entry)) continue;
      if (auto got = read(entry)) {
        out[name] = *got;
      } else {
        problem(fmt::format("{}.{} is not a pair of numbers; left out", what, name));
      }
    }
    return out;
  }

  std::optional<LineEntry> entry(const Json& v, std::string_view fallback_cat, const std::string& what) {
    if (!v.is_object()) {
      problem(what + " is not a record; left out");
      return std::nullopt;
    }
    LineEntry e;
    // Reading goes on after a bad field and the entry is given up only at the end, so one load
    // reports all its bad fields together.
    bool ok = true;
    const auto need = [&](bool good, const std::string& field) {
      if (!good) {
        problem(what + "." + field + " does not read; the entry is left out");
        ok = false;
      }
    };
    const auto cats = texts_of(core::member(v, "cats"));
    need(cats.has_value(), "cats");
    if (cats) e.cats = *cats;
    const auto keys = texts_of(core::member(v, "keys"));
    need(keys.has_value(), "keys");
    if (keys) e.keys = *keys;
    if (const Json& r = core::member(v, "range"); core::truthy(r)) {
      e.range = range_of(r, true);
      need(e.range.has_value(), "range");
    }
    if (const Json& rs = core::member(v, "ranges"); core::truthy(rs)) {
      // A bad pair inside "ranges" is merely left out by table(). The entry itself is lost only
      // when the whole value is no record.
      auto got = table<Range>(rs, what + ".ranges", [](const Json& x) { return range_of(x, true); });
      need(got.has_value(), "ranges");
      if (got) e.ranges = std::move(*got);
    }
    if (const Json& t = core::member(v, "by_tier"); core::truthy(t)) {
      need(t.is_array(), "by_tier");
      if (t.is_array()) {
        for (const Json& f : t) {
          const auto n = int_of(f);
          need(n.has_value(), "by_tier");
          if (n) e.by_tier.push_back(*n);
        }
      }
    }
    // Tested for null and not for truth, because 0 is a real place: the front of the orange block.
    if (const Json& at = core::member(v, "at"); !at.is_null()) {
      const auto n = int_of(at);
      need(n.has_value(), "at");
      if (n) e.at = *n;
    }
    if (!ok) return std::nullopt;
    // Categories are checked only when the entry names no keys, since the keys must then come from
    // a category. An entry without categories is checked against the fallback, "stat" for white
    // and "res" for born; the fallback is not stored in the entry.
    if (e.keys.empty()) {
      const std::vector<std::string> drawn =
          e.cats.empty() ? std::vector<std::string>{std::string(fallback_cat)} : e.cats;
      for (const std::string& c : drawn) {
        if (!is_category(c)) {
          problem(
              fmt::format("{} names the category \"{}\", which has no keys; the entry is left out", what, c));
          return std::nullopt;
        }
      }
    }
    return e;
  }

  std::vector<LineEntry> entries(const Json& v, std::string_view fallback_cat, const std::string& what) {
    std::vector<LineEntry> out;
    if (!core::truthy(v)) return out;
    if (!v.is_array()) {
      problem(what + " is not a list; the slot has none");
      return out;
    }
    // The index in a message is the one in the file. Entries left out close the gap in the result,
    // and orange_block pairs born lines with entries by their index there.
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (auto e = entry(v[i], fallback_cat, what + "[" + std::to_string(i) + "]"))
        out.push_back(std::move(*e));
    }
    return out;
  }

  std::vector<std::vector<std::string>> positions(const Json& v, const std::string& what) {
    std::vector<std::vector<std::string>> out;
    if (!core::truthy(v)) return out;
    if (!v.is_array()) {
      problem(what + " is not a list; seven positions of resistances stand");
      return out;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string at = what + "[" + std::to_string(i) + "]";
      const auto cats = texts_of(v[i]);
      // An empty position would leave reroll no category to draw from, so it is refused here. If
      // no position remains, the empty list makes reroll use its default of resistances.
      if (!cats || cats->empty()) {
        problem(at + " names no category; the position is left out");
        continue;
      }
      const auto bad =
          std::find_if_not(cats->begin(), cats->end(), [](const std::string& c) { return is_category(c); });
      if (bad != cats->end()) {
        problem(at + " names the category \"" + *bad + "\", which has no keys; the position is left out");
        continue;
      }
      out.push_back(*cats);
    }
    return out;
  }

  std::optional<SlotRules> slot(const Json& v, const std::string& what) {
    if (!v.is_object()) {
      problem(what + " is not a record; the slot has no rules");
      return std::nullopt;
    }
    // An empty record gives the slot no rules without a problem text.
    if (v.empty()) return std::nullopt;
    SlotRules s;
    // A missing key list reads as empty, and keys_of takes an empty list as the full common one.
    take(texts_of(core::member(v, "stat_keys")), s.stat_keys, what + ".stat_keys");
    take(texts_of(core::member(v, "buff_keys")), s.buff_keys, what + ".buff_keys");
    s.white = entries(core::member(v, "white"), "stat", what + ".white");
    s.born = entries(core::member(v, "born"), "res", what + ".born");
    s.rolled = positions(core::member(v, "rolled"), what + ".rolled");
    for (const char* key : {"max_lines", "neglect_max"}) {
      const Json& n = core::member(v, key);
      // A missing limit stays unset, which differs from 0: without "max_lines" reroll counts no
      // Max lines, while 0 means the limit is used up from the start.
      if (n.is_null()) continue;
      Int value = 0;
      if (take(int_of(n), value, what + "." + key))
        (std::string_view(key) == "max_lines" ? s.max_lines : s.neglect_max) = value;
    }
    return s;
  }

  std::optional<Band> band(const Json& v, const std::string& what) {
    if (!v.is_object()) {
      problem(what + " is not a record; left out");
      return std::nullopt;
    }
    Band b;
    if (const Json& n = core::member(v, "name"); !n.is_null()) b.name = text_of(n);
    bool ok = true;
    // A band that leaves out "from" or "to" keeps the value Band starts with. One that is given
    // but does not read costs the whole band, as does a bad list below.
    for (const char* key : {"from", "to"}) {
      const Json& n = core::member(v, key);
      if (n.is_null()) continue;
      if (const auto i = int_of(n)) {
        (std::string_view(key) == "from" ? b.from : b.to) = *i;
      } else {
        ok = false;
      }
    }
    const auto keys = texts_of(core::member(v, "keys"));
    const auto neglect = texts_of(core::member(v, "neglect"));
    const auto max = texts_of(core::member(v, "max"));
    if (!ok || !keys || !neglect || !max) {
      problem(what + " does not read; left out");
      return std::nullopt;
    }
    b.keys = *keys;
    b.neglect = *neglect;
    b.max = *max;
    return b;
  }

 private:
  std::vector<std::string>& problems_;
};

LineEntry line_entry(std::vector<std::string> cats, std::optional<Range> range, Int at,
                     std::vector<std::string> keys = {}) {
  LineEntry e;
  e.cats = std::move(cats);
  e.keys = std::move(keys);
  e.range = range;
  e.at = at;
  return e;
}

// The rules that stand where the file gives nothing readable. Members of Rules not set here keep
// the values the type starts with.
Rules built_in() {
  Rules r;
  SlotRules necklace;
  // No buff_keys are set, so a "buff" position on a necklace draws from all of BUFF_KEYS.
  necklace.stat_keys = {"str", "vit", "dex", "int"};
  // The last number is the line's place in the orange block, counted from 0, so 3 is the fourth
  // line.
  necklace.born = {line_entry({"res"}, Range{13, 18}, 0), line_entry({"stat"}, Range{14, 20}, 3)};
  necklace.rolled = {{"res", "buff"},
                     {"res", "buff"},
                     {"stat", "neglect", "max"},
                     {"stat", "neglect", "max"},
                     {"stat", "neglect", "max"},
                     {"stat"}};
  SlotRules weapon;
  weapon.stat_keys = {"str"};
  weapon.buff_keys = {"berserk_rate", "berserk_dmg", "crit_rate",   "crit_dmg",
                      "combo_rate",   "combo_count", "counter_rate"};
  weapon.white = {line_entry({"stat"}, Range{14, 17}, 0)};
  // Of its four categories only Neglect and Max get a range of the entry's own, 4 to 8; "atk" and
  // "stat" have none here.
  LineEntry second = line_entry({"neglect", "max", "atk", "stat"}, std::nullopt, 3);
  second.ranges = {{"neglect", {4, 8}}, {"max", {4, 8}}};
  weapon.born = {
      line_entry({"buff"}, Range{12, 18}, 0, {"crit_rate", "berserk_rate", "combo_rate", "counter_rate"}),
      second};
  weapon.rolled = {{"buff"},
                   {"buff"},
                   {"neglect", "max", "stat", "atk"},
                   {"neglect", "max", "stat", "atk"},
                   {"neglect", "max", "stat", "atk"},
                   {"stat", "atk"}};
  SlotRules boots;
  boots.stat_keys = {"dex", "spd"};
  // This line has its values listed by tier, 13, 14 and 15, in place of a range.
  LineEntry dodge = line_entry({"dodge"}, std::nullopt, 0);
  dodge.by_tier = {13, 14, 15};
  boots.white = {dodge};
  boots.born = {line_entry({"res", "buff"}, Range{15, 18}, 0), line_entry({"hp", "mp"}, Range{706, 1276}, 2)};
  boots.rolled = {{"res", "buff"}, {"stat"}, {"stat"}, {"stat"}};
  SlotRules armor;
  armor.stat_keys = {"vit", "hp"};
  armor.born = {line_entry({"res"}, Range{15, 18}, 0), line_entry({"stat"}, Range{16, 19}, 3, {"vit"})};
  armor.rolled = {{"res"}, {"res"}, {"stat", "max"}, {"stat", "max"}, {"stat", "max"}, {"stat"}};
  // Three positions allow Max, but once one Max line is kept or rolled, reroll strikes "max" from
  // the positions that follow and they draw "stat".
  armor.max_lines = 1;
  // The helmet gets a copy of the armor rules, so a change to `armor` above changes both slots.
  r.slots = {
      {"necklace", necklace}, {"weapon", weapon}, {"boots", boots}, {"armor", armor}, {"helmet", armor}};
  // The names are categories or single keys: "combo_count", one of the weapon's buff keys, has its
  // own 1 to 3 beside the 8 to 20 of "buff".
  r.ranges = {{"default", {8, 20}},    {"res", {8, 20}},     {"buff", {8, 20}},    {"stat", {20, 25}},
              {"atk", {1000, 2500}},   {"spd", {6, 12}},     {"hp", {1000, 2000}}, {"mp", {1000, 2000}},
              {"combo_count", {1, 3}}, {"neglect", {2, 10}}, {"max", {2, 10}}};
  r.quality = {{"low", {0.0, 0.5}}, {"perfect_low", {0.35, 0.85}}, {"high", {0.5, 1.0}}};
  r.fixed_ranges = {{"neglect", {3, 8}}, {"max", {3, 8}}};
  // One element list fills both the Neglect and the Max pool of a band.
  const auto band = [](std::string name, Int from, Int to, std::vector<std::string> keys,
                       std::vector<std::string> elements) {
    return Band{std::move(name), from, to, std::move(keys), elements, elements};
  };
  // The bands meet without gap or overlap, and both ends belong to a band: 119 is Flame, 120 is
  // Shadow. Steel has no elements, so Steel numbers alone offer no Neglect or Max unless a perfect
  // number among them opens the other bands.
  r.pools = {
      band("Flame", 100, 119, {"res_fire", "res_water", "crit_rate", "crit_dmg", "str", "dex", "atk", "spd"},
           {"fire", "water"}),
      band("Shadow", 120, 139,
           {"res_dark", "res_light", "berserk_rate", "berserk_dmg", "int", "dex", "mp", "spd"},
           {"dark", "light"}),
      band("Venom", 140, 159,
           {"res_poison", "res_frailty", "combo_rate", "combo_count", "counter_rate", "counter_dmg", "vit",
            "str", "hp"},
           {"poison", "frailty"}),
      band("Mind", 160, 179, {"res_chaos", "res_sleep", "res_stun", "dodge", "hit", "int", "dex", "mp"},
           {"chaos", "sleep", "stun"}),
      band("Steel", 180, 200, {"res_physical", "pierce_rate", "pierce_dmg", "atk", "spd", "hp", "str", "vit"},
           {}),
  };
  return r;
}

Rules parse_rules(std::string_view text) {
  std::vector<std::string> problems;
  Rules r = Rules::from_document(core::parse_json(text), problems);
  const auto log = core::log::get("ks2.holy");
  // Problems do not stop the load: what could be read is still returned, and each problem is
  // logged with the file's path.
  for (const std::string& p : problems) log->warn("{}: {}", rules_path().string(), p);
  return r;
}

table_file::TableFile<Rules>& rules_table() {
  // A function static is built on the first call, so no other static object has to be ready before
  // it. rules() and reset_cache() work on this one table.
  static table_file::TableFile<Rules> t(
      {.name = "holy.json", .logger = "ks2.holy"}, [] { return rules_path(); }, parse_rules,
      Rules::defaults());
  return t;
}

std::shared_ptr<const items::Entry> raw_row(ItemType item_type) {
  return items::get_raw(item_type);
}

}  // namespace

bool is_holy_answer(Int service) {
  return std::find(SERVICE_ANSWERS.begin(), SERVICE_ANSWERS.end(), service) != SERVICE_ANSWERS.end();
}

// The index is the key's position in LINE_KEYS, so reordering that list changes the result. An
// unknown key gives nothing, not an index past the end.
std::optional<std::uint32_t> key_index(std::string_view key) {
  const auto it = std::find(LINE_KEYS.begin(), LINE_KEYS.end(), key);
  if (it == LINE_KEYS.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - LINE_KEYS.begin());
}

// Built once, in the order of stats::ELEMENTS; later calls return the same list.
const std::vector<std::string>& res_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto e : stats::ELEMENTS) out.push_back("res_" + std::string(e));
    return out;
  }();
  return keys;
}

// Slots other than these three get an empty list, which a caller must be ready for.
std::vector<std::string_view> need_stats(std::string_view slot) {
  if (slot == "weapon") return {"str", "int", "dex"};
  if (slot == "armor" || slot == "helmet") return {"vit", "dex"};
  return {};
}

bool is_need_name(std::string_view stat) {
  return std::any_of(items::REQ_STATS.begin(), items::REQ_STATS.end(),
                     [&](const items::ReqStat& s) { return s.key == stat; });
}

// The stat's full name comes from items::REQ_STATS, the same list is_need_name tests against, so a
// stat that passes there has a text here and another gives nothing.
std::optional<std::string> clean_line(std::string_view stat, std::string_view name, Int figure) {
  for (const items::ReqStat& s : items::REQ_STATS) {
    if (s.key != stat) continue;
    return "The " + std::string(name) + " is clean: its base lines are drawn anew, and it requires " +
           std::to_string(figure) + " " + std::string(s.name) + ".";
  }
  return std::nullopt;
}

const Rules& Rules::defaults() {
  static const Rules r = built_in();
  return r;
}

Rules Rules::from_document(const Json& doc, std::vector<std::string>& problems) {
  // Starts from a copy of the defaults, so a key the file leaves out keeps its built-in value and
  // the defaults themselves are not touched.
  Rules r = defaults();
  Reader read(problems);
  if (!doc.is_object()) {
    read.problem("the top level is not a record; the built-in rules stand");
    return r;
  }
  for (const auto& [key, v] : doc.items()) {
    // Keys that start with an underscore, such as "_note", are skipped. Other unknown names match
    // no branch below and pass without a problem text.
    if (!key.empty() && key.front() == '_') continue;
    if (key == "slots") {
      if (!v.is_object()) {
        // The empty optional makes take() report its usual text and leave the built-in slots in
        // place.
        read.take(std::optional<std::map<std::string, SlotRules>>{}, r.slots, key);
        continue;
      }
      // The file's slots replace the built-in ones as a whole: with only "weapon" listed, the
      // other slots have no rules and reroll returns nothing for their items. A slot that does not
      // read is absent too, with no built-in one in its place.
      r.slots.clear();
      for (const auto& [name, record] : v.items()) {
        if (auto s = read.slot(record, "slots." + name)) r.slots[name] = std::move(*s);
      }
    } else if (key == "ranges" || key == "fixed_ranges") {
      auto got = read.table<Range>(v, key, [](const Json& x) { return range_of(x, false); });
      read.take(std::move(got), key == "ranges" ? r.ranges : r.fixed_ranges, key);
    } else if (key == "quality") {
      read.take(read.table<Window>(v, key, window_of), r.quality, key);
    } else if (key == "neglect_max" || key == "fixed_neglect_max" || key == "perfect_from" ||
               key == "high_from") {
      Int& into = key == "neglect_max"         ? r.neglect_max
                  : key == "fixed_neglect_max" ? r.fixed_neglect_max
                  : key == "perfect_from"      ? r.perfect_from
                                               : r.high_from;
      read.take(int_of(v), into, key);
    } else if (key == "neglect_top_odds" || key == "max_per_point") {
      read.take(table_value::real(v, {.booleans = true}),
                key == "max_per_point" ? r.max_per_point : r.neglect_top_odds, key);
    } else if (key == "distinct_elements") {
      // Read for its truth alone, so no value of this key is reported as a problem.
      r.distinct_elements = core::truthy(v);
    } else if (key == "pools") {
      // An empty or false value clears the bands, and reroll then returns nothing whatever the
      // numbers. A wrong type is treated differently: it is reported and the built-in bands stay.
      if (!core::truthy(v)) {
        r.pools.clear();
      } else if (!v.is_array()) {
        read.take(std::optional<std::vector<Band>>{}, r.pools, key);
      } else {
        r.pools.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (auto b = read.band(v[i], "pools[" + std::to_string(i) + "]")) r.pools.push_back(std::move(*b));
        }
      }
    }
  }
  return r;
}

const SlotRules* Rules::slot(std::string_view name) const {
  const auto it = slots.find(std::string(name));
  return it == slots.end() ? nullptr : &it->second;
}

std::filesystem::path rules_path() {
  return data_dir::file("holy.json");
}

// The shared pointer keeps a caller's rules alive even if reset_cache() runs while they are in
// use.
std::shared_ptr<const Rules> rules() {
  return rules_table().get();
}

void reset_cache() {
  rules_table().invalidate();
}

bool is_category(std::string_view category) {
  // The last five names are line keys as well as categories; keys_of returns each of them as its
  // own single key.
  static constexpr std::array<std::string_view, 10> known{"res", "buff", "stat", "neglect", "max",
                                                          "atk", "spd",  "hp",   "mp",      "dodge"};
  return std::find(known.begin(), known.end(), category) != known.end();
}

std::vector<std::string> keys_of(std::string_view category, const SlotRules& spec) {
  const auto all = [](const auto& list) { return std::vector<std::string>(list.begin(), list.end()); };
  if (category == "res") return res_keys();
  // An empty list on the slot means the common list, not no keys. The built-in weapon lists "str"
  // and so draws only that for "stat", while a slot without stat_keys may draw any of STAT_KEYS.
  if (category == "buff") return spec.buff_keys.empty() ? all(BUFF_KEYS) : spec.buff_keys;
  if (category == "stat") return spec.stat_keys.empty() ? all(STAT_KEYS) : spec.stat_keys;
  if (category == "neglect" || category == "max") {
    std::vector<std::string> out;
    for (const auto e : stats::ELEMENTS) {
      // The elements left out here are missing from Max as well as from Neglect, since both
      // categories share this branch.
      if (std::find(NO_NEGLECT_ELEMENTS.begin(), NO_NEGLECT_ELEMENTS.end(), e) == NO_NEGLECT_ELEMENTS.end())
        out.emplace_back(e);
    }
    return out;
  }
  // What is left is a category that is its own key, such as "hp"; an unknown name gives an empty
  // list.
  if (is_category(category)) return {std::string(category)};
  return {};
}

// The pointer in the result leads into `r` and is good only while that object lives. An item
// without equipment data, without a slot name or with a slot the rules do not list gives nothing.
std::optional<std::pair<std::string, const SlotRules*>> slot_rules(const Rules& r, ItemType item_type) {
  const auto eq = items::equip_info(item_type);
  if (!eq || eq->slot.empty()) return std::nullopt;
  const SlotRules* spec = r.slot(eq->slot);
  if (spec == nullptr) return std::nullopt;
  return std::pair{eq->slot, spec};
}

Int tier_of(ItemType item_type) {
  const auto tier = int_of(core::member(raw_row(item_type)->record, "tier"));
  // A missing or unreadable tier counts as 1, and a tier of 0 or below is raised to 1.
  return std::max<Int>(1, tier.value_or(1));
}

bool is_holy(ItemType item_type) {
  const Json& set = core::member(raw_row(item_type)->record, "set");
  return set.is_string() && set.get<std::string>() == "holy" && items::is_gear(item_type);
}

bool is_carnelian(ItemType item_type) {
  // The id range is tested first, so the item's row is read only for ids inside it. The id alone
  // does not decide: the name in the row must also end in "Carnelian".
  if (item_type < CARNELIAN_FIRST || item_type > CARNELIAN_LAST) return false;
  return std::string_view(raw_row(item_type)->name).ends_with("Carnelian");
}

Int carnelian_number(ItemType item_type) {
  // Numbers start at 1, which leaves 0 to mean no Carnelian. The item at CARNELIAN_FIRST + 119 has
  // number 120 and falls in the built-in Shadow band.
  return is_carnelian(item_type) ? item_type - CARNELIAN_FIRST + 1 : 0;
}

const Band* pool_for(const Rules& r, Int number) {
  // The first band that holds the number wins, so the order in the file decides where bands
  // overlap.
  for (const Band& b : r.pools) {
    if (b.from <= number && number <= b.to) return &b;
  }
  return nullptr;
}

std::optional<Band> pool_for(Int number) {
  const auto r = rules();
  const Band* b = pool_for(*r, number);
  if (b == nullptr) return std::nullopt;
  // Returned as a copy, because `r` gives up its hold on the rules when the function ends and a
  // pointer into them might not last.
  return *b;
}

// The mark itself counts as reached, here and in is_high.
bool is_perfect(Int number) {
  return number >= rules()->perfect_from;
}

Int high_from() {
  return rules()->high_from;
}

bool is_high(Int number) {
  return number >= high_from();
}

bool is_big_diamond(ItemType item_type) {
  return std::find(BIG_DIAMONDS.begin(), BIG_DIAMONDS.end(), item_type) != BIG_DIAMONDS.end();
}

bool is_rainbow_stone(ItemType item_type) {
  return std::find(RAINBOW_STONES.begin(), RAINBOW_STONES.end(), item_type) != RAINBOW_STONES.end();
}

}  // namespace ks2::rules::holy
