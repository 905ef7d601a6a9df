/*
 * Rolls pet crystals under a rules file, keeps the rolled stones as JSON on pets and in bags, and
 * packs them for the wire. The rules come through a cached table that falls back to defaults key
 * by key; a roll picks a pair kind, then its line keys, then a value for each within the grade's
 * range. Stones are then read through one set of helpers that treats absent fields as empty and
 * throws ValueError on malformed ones. On the wire a line key travels as its position in
 * LINE_KEYS, so writers and readers depend on that order.
 */
#include "rules/pets/crystals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include "core/arith.h"
#include "core/bytes.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/items/crystals.h"
#include "rules/items/named.h"
#include "rules/stats/stats.h"

namespace ks2::rules::petres {

namespace {

// The item rules' names of the combat keys, in COMBAT_KEYS order.
constexpr std::array<std::string_view, 12> COMBAT_NAMES{
    "Hit Rate",   "Dodge Rate",  "Critical Rate", "Critical Damage", "Berserk Rate", "Berserk Damage",
    "Combo Rate", "Combo Count", "Counter Rate",  "Counter Damage",  "Pierce Rate",  "Pierce Damage"};

// A string is taken as it is; another value becomes its JSON text, so the number 5 reads as "5"
// and a name or key in a document need not be a string.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// The strict reader: booleans count as integers, and a value with no 64-bit integer part throws
// with `what` naming the field.
Int int_of(const Json& v, std::string_view what) {
  if (auto i = table_value::integer_part(v, {.booleans = true})) return *i;
  throw core::ValueError(std::string(what) + ": not an integer: " + v.dump());
}

// int_of for a figure the writer clamps anyway: a number past the 64-bit range stands at the
// end of that range on its side (an unsigned beyond INT64_MAX, a real of 2^63 or more, an
// infinity), so the clamp decides, not the reader. NaN and non-numbers still stop the writer.
Int saturated_int_of(const Json& v, std::string_view what) {
  if (auto i = table_value::integer_part(v, {.booleans = true})) return *i;
  if (v.is_number_unsigned()) return INT64_MAX;
  if (v.is_number_float() && !std::isnan(v.get<double>())) return v.get<double>() > 0 ? INT64_MAX : INT64_MIN;
  throw core::ValueError(std::string(what) + ": not an integer: " + v.dump());
}

// The two's complement low byte of a figure's integer value, exact at any size: an unsigned
// past INT64_MAX keeps its own low byte, and a real is cut toward zero and taken modulo 256
// (a double of 2^63 or more is a multiple of 2048, so its low byte is 0). An infinity, NaN
// or a non-number stops the writer.
std::uint8_t low_byte_of(const Json& v, std::string_view what) {
  // For integers the cast to unsigned wraps modulo 2^64, so the mask gives the two's complement
  // byte: -1 becomes 255 and 300 becomes 44.
  if (auto i = table_value::integer_part(v, {.booleans = true}))
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(*i) & 0xFF);
  if (v.is_number_unsigned()) return static_cast<std::uint8_t>(v.get<std::uint64_t>() & 0xFF);
  if (v.is_number_float() && std::isfinite(v.get<double>())) {
    double m = std::fmod(std::trunc(v.get<double>()), 256.0);
    // fmod keeps the sign of its first operand, so a negative remainder is moved into 0 to 255
    // before the cast.
    if (m < 0) m += 256.0;
    return static_cast<std::uint8_t>(m);
  }
  throw core::ValueError(std::string(what) + ": not an integer: " + v.dump());
}

// design name: _get (a pet's field, none when absent; the callers give the default).
const Json& member(const Json& object, std::string_view key) {
  // One shared null stands for any absent field, so callers get a reference that outlives the call
  // and test it with is_null or truthy. A found field is a reference into `object` and lives only
  // as long as that does.
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(std::string(key));
  return it == object.end() ? none : *it;
}

// The largest figure a line may reach (its value goes on the wire as an i32).
constexpr Int VALUE_MAX = INT32_MAX;

// The enumerator's value is the index into Rules::caps and Rules::first, so renumbering CapClass
// moves the figures between classes.
std::size_t class_slot(CapClass c) {
  return static_cast<std::size_t>(c);
}

// Throws where a value would be cut by the narrowing. The writers with 32-bit values use it, while
// the stone tail clamps instead.
std::int32_t i32_of(Int v, std::string_view what) {
  if (v < INT32_MIN || v > INT32_MAX)
    throw core::ValueError(std::string(what) + " does not fit an i32: " + std::to_string(v));
  return static_cast<std::int32_t>(v);
}

}  // namespace

// The elements take the first slots and three fixed keys take 10 to 12. LINE_KEYS is built from
// this array, so it has to stay defined above it.
const std::array<std::string_view, 13> RESIST_KEYS = [] {
  std::array<std::string_view, 13> out{};
  for (std::size_t i = 0; i < stats::ELEMENTS.size(); ++i) out[i] = stats::ELEMENTS[i];
  out[10] = "death";
  out[11] = "drain";
  out[12] = "crit";
  return out;
}();

// A key's position here is its number on the wire and its index into the labels, so entries may
// not be reordered. The combat keys fill 0 to 11 and the resistances follow: "death" is 12 + 10 =
// 22.
const std::array<std::string_view, 25> LINE_KEYS = [] {
  std::array<std::string_view, 25> out{};
  for (std::size_t i = 0; i < COMBAT_KEYS.size(); ++i) out[i] = COMBAT_KEYS[i];
  for (std::size_t i = 0; i < RESIST_KEYS.size(); ++i) out[COMBAT_KEYS.size() + i] = RESIST_KEYS[i];
  return out;
}();

// A linear search over the 25 keys; nothing for an unknown key, which the wire writers turn into
// their own "no line" mark.
std::optional<std::uint32_t> key_index(std::string_view key) {
  for (std::size_t i = 0; i < LINE_KEYS.size(); ++i)
    if (LINE_KEYS[i] == key) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

bool is_line_key(std::string_view key) {
  return key_index(key).has_value();
}

std::optional<std::string_view> label_of(std::string_view key) {
  // The labels are static because the function returns a view into them. They follow LINE_KEYS
  // position by position, which is why the last three sit at 22 to 24.
  static const std::array<std::string, 25> labels = [] {
    std::array<std::string, 25> out;
    for (std::size_t i = 0; i < COMBAT_NAMES.size(); ++i) out[i] = COMBAT_NAMES[i];
    for (std::size_t i = 0; i < stats::ELEMENT_LABELS.size(); ++i)
      out[COMBAT_KEYS.size() + i] = std::string(stats::ELEMENT_LABELS[i]) + " Resistance";
    out[22] = "Death Resistance";
    out[23] = "Drain Resistance";
    out[24] = "Critical Resistance";
    return out;
  }();
  if (auto i = key_index(key)) return labels[*i];
  return std::nullopt;
}

// A key that is neither combo_count nor a resistance falls to Rate, unknown keys included, so
// cap_of and value_range have an answer for any text.
CapClass cap_class(std::string_view key) {
  if (key == "combo_count") return CapClass::ComboCount;
  if (std::find(RESIST_KEYS.begin(), RESIST_KEYS.end(), key) != RESIST_KEYS.end()) return CapClass::Resist;
  return CapClass::Rate;
}

// These names are also the member names looked up under "caps" and "first" in the rules document,
// so changing one changes the file format.
std::string_view class_name(CapClass c) {
  switch (c) {
    case CapClass::ComboCount:
      return "combo_count";
    case CapClass::Resist:
      return "resist";
    case CapClass::Rate:
      break;
  }
  return "rate";
}

// ---- the rules

Rules Rules::defaults() {
  Rules r;
  // Six kinds name their two keys and weigh 1; Resistance names none, asks for 2 resistances and
  // weighs 6, which is half of the total weight of 12.
  r.pairs = {
      {"Combo", {"combo_rate", "combo_count"}, 0, 1},
      {"Critical", {"crit_rate", "crit_dmg"}, 0, 1},
      {"Hit and Dodge", {"hit", "dodge"}, 0, 1},
      {"Berserk", {"berserk_rate", "berserk_dmg"}, 0, 1},
      {"Counter", {"counter_rate", "counter_dmg"}, 0, 1},
      {"Pierce", {"pierce_rate", "pierce_dmg"}, 0, 1},
      {"Resistance", {}, 2, 6},
  };
  return r;
}

namespace {

// All or nothing: one malformed entry rejects the whole list, and from_document then keeps the
// default kinds. An absent or empty "keys" is accepted and leaves the kind without keys.
std::optional<std::vector<PairKind>> pairs_of(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<PairKind> out;
  for (const Json& entry : v) {
    if (!entry.is_object()) return std::nullopt;
    PairKind k;
    const Json& name = member(entry, "name");
    if (!name.is_null()) k.name = text_of(name);
    const Json& keys = member(entry, "keys");
    if (core::truthy(keys)) {
      if (!keys.is_array()) return std::nullopt;
      for (const Json& key : keys) k.keys.push_back(text_of(key));
    }
    const Json& resist = member(entry, "resist");
    if (core::truthy(resist)) {
      auto n = table_value::integer_part(resist, {.booleans = true});
      if (!n) return std::nullopt;
      k.resist = *n;
    }
    // The weight is read only when the entry has one; otherwise the default of PairKind stands.
    if (entry.contains("weight")) {
      auto w = table_value::real(entry["weight"], {.booleans = true});
      if (!w) return std::nullopt;
      k.weight = *w;
    }
    out.push_back(std::move(k));
  }
  return out;
}

// Two layers of optional carry three outcomes: the outer one empty means malformed, the inner one
// empty means that the class uses the Crystal 9 range at each grade, and a full one holds the
// Crystal 1 range.
std::optional<std::optional<FirstRange>> first_of(const Json& v) {
  if (!core::truthy(v)) return std::optional<FirstRange>{};  // the Crystal 9 range
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto a = table_value::real(v[0]);
  auto b = table_value::real(v[1]);
  // The bound keeps the interpolation in value_range well inside the integer range that half_up
  // casts to. NaN fails the comparison and is refused as well. The order of the two figures is not
  // checked, since value_range settles it.
  const auto fits = [](std::optional<double> d) {
    return d && std::fabs(*d) <= static_cast<double>(VALUE_MAX);
  };
  if (!fits(a) || !fits(b)) return std::nullopt;
  return std::optional<FirstRange>{FirstRange{*a, *b}};
}

}  // namespace

Rules Rules::from_document(const Json& doc, std::vector<std::string>& problems) {
  // Starting from the defaults lets a bad key add a problem and leave its default standing, while
  // the other keys still take effect.
  Rules r = defaults();
  if (!doc.is_object()) {
    problems.push_back("the top level is not an object");
    return r;
  }
  constexpr std::array<CapClass, 3> classes{CapClass::Rate, CapClass::ComboCount, CapClass::Resist};
  for (const auto& [key, v] : doc.items()) {
    // Keys with a leading underscore are passed over without a problem, as are names that no
    // branch below knows.
    if (!key.empty() && key.front() == '_') continue;
    if (key == "base_cap") {
      auto n = table_value::integer_part(v, {.booleans = true});
      if (n && *n >= 0 && *n <= MAX_STONES) {
        r.base_cap = *n;
      } else {
        problems.push_back("base_cap is not a whole number from 0 to 9: " + v.dump());
      }
    } else if (key == "low_share") {
      auto d = table_value::real(v, {.booleans = true});
      if (d && *d >= 0.0 && *d <= 1.0) {
        r.low_share = *d;
      } else {
        problems.push_back("low_share is not a number from 0 to 1: " + v.dump());
      }
    } else if (key == "caps" || key == "first") {
      if (!core::truthy(v)) continue;  // the defaults stand
      if (!v.is_object()) {
        problems.push_back(key + " is not an object");
        continue;
      }
      // Only the three known classes are looked up, and each stands alone: a bad figure for one
      // does not stop the others from being set.
      for (CapClass c : classes) {
        const std::string name(class_name(c));
        if (!v.contains(name)) continue;
        const Json& entry = v[name];
        if (key == "caps") {
          auto n = table_value::integer_part(entry, {.booleans = true});
          if (n && *n >= 0 && *n <= VALUE_MAX) {
            r.caps[class_slot(c)] = *n;
          } else {
            problems.push_back("caps." + name + " is not a whole number from 0 to " +
                               std::to_string(VALUE_MAX) + ": " + entry.dump());
          }
        } else if (auto f = first_of(entry)) {
          // *f is itself an optional. An empty one is assigned too, and makes the class use the
          // Crystal 9 range.
          r.first[class_slot(c)] = *f;
        } else {
          problems.push_back("first." + name + " is not a pair of numbers: " + entry.dump());
        }
      }
    } else if (key == "pairs") {
      if (auto p = pairs_of(v)) {
        // The list replaces the default kinds outright and is not merged with them. An empty list
        // is accepted, and roll() then throws because no kind takes part.
        r.pairs = std::move(*p);
      } else {
        problems.push_back("pairs is not a list of pair kinds");
      }
    }
  }
  return r;
}

namespace {

// The rules laid over the defaults; a file that does not read gives the defaults. Every
// problem is logged here, once per stamp of the file.
Rules parse_rules(std::string_view text) {
  auto log = core::log::get("ks2.petres");
  const std::string path = rules_path().string();
  // If parsing throws, doc stays this empty object, so from_document returns plain defaults
  // without adding problems to the one logged in the handler.
  Json doc = Json::object();
  try {
    doc = core::parse_json(text);
  } catch (const core::Error& e) {
    log->warn("petres: {} unreadable ({}); defaults in force", path, e.what());
  }
  std::vector<std::string> problems;
  Rules r = Rules::from_document(doc, problems);
  for (const std::string& p : problems) log->warn("petres: {}: {}; the default of that key stands", path, p);
  return r;
}

// The file is timed by the file system itself, not through the watcher's table. The reader
// holds the design's `_cache` (the file's stamp with the rules read).
table_file::TableFile<Rules>& rules_table() {
  // The table holds the file's path as a callback, the parser and the defaults as its starting
  // value. The path callback takes data_path_mu through rules_path().
  static table_file::TableFile<Rules> t(
      {.name = "petres.json", .logger = "ks2.petres", .watched = false}, [] { return rules_path(); },
      parse_rules, Rules::defaults());
  return t;
}

}  // namespace

namespace {

// `DATA_PATH`: the rules file, fixed at the first use ($KS2_PETRES_PATH when set and not
// empty, else petres.json in the data folder) and kept for the run; reset_cache() lets a
// test fix it afresh.
std::mutex data_path_mu;
std::optional<std::filesystem::path> data_path;

}  // namespace

std::filesystem::path rules_path() {
  const std::lock_guard lock(data_path_mu);
  if (!data_path) {
    const char* v = std::getenv("KS2_PETRES_PATH");
    data_path = (v != nullptr && *v != '\0') ? std::filesystem::path(v) : data_dir::file("petres.json");
  }
  return *data_path;
}

// Hands out a shared, constant set of rules. Code that needs figures agreeing with one another
// should keep this pointer and not call again halfway, as roll() does.
std::shared_ptr<const Rules> rules() {
  return rules_table().get();
}

void reset_cache() {
  // The table is called before data_path_mu is taken, because its path callback and parse_rules
  // lock that same non-recursive mutex through rules_path().
  rules_table().invalidate();
  const std::lock_guard lock(data_path_mu);
  data_path.reset();
}

// Adds a half and cuts toward zero, so 2.4 gives 2 and 2.5 gives 3. The caller must keep x within
// the range of Int for the cast to be defined.
Int half_up(double x) {
  return static_cast<Int>(std::trunc(x + 0.5));
}

Int cap_of(std::string_view key, const Rules& r) {
  return r.caps[class_slot(cap_class(key))];
}

// The range moves in a straight line from the first-grade pair to the top-grade pair, which is
// low_share of the cap up to the cap. With cap 100, low_share 0.5 and first {10, 20}, grade 1
// gives 10 to 20, a grade halfway up gives 30 to 60, and the top grade gives 50 to 100. The grade
// is clamped, so a number out of range takes the nearest end.
std::pair<Int, Int> value_range(std::string_view key, Int grade, const Rules& r) {
  const Int g = std::clamp<Int>(grade, 1, GRADES);
  const Int cap = cap_of(key, r);
  const Int top_lo = half_up(static_cast<double>(cap) * r.low_share);
  const Int top_hi = cap;
  // Without a first pair both ends of the line are the same, so t has no effect and the range does
  // not depend on the grade.
  const FirstRange first = r.first[class_slot(cap_class(key))].value_or(
      FirstRange{static_cast<double>(top_lo), static_cast<double>(top_hi)});
  const double t = static_cast<double>(g - 1) / static_cast<double>(GRADES - 1);
  Int low = half_up(first.first + (static_cast<double>(top_lo) - first.first) * t);
  Int high = half_up(first.second + (static_cast<double>(top_hi) - first.second) * t);
  // high is settled first because low is bounded by it. A first pair of {30, 10} thus gives 10 to
  // 10 at grade 1, and a cap of 0 still gives 1 to 1. The result keeps 1 <= low <= high.
  high = std::max<Int>(std::min(high, cap), 1);
  low = std::max<Int>(std::min(low, high), 1);
  return {low, high};
}

Int crystal_grade(Int item_type) {
  return items::crystal_grade(item_type);
}

// Relies on crystal_grade giving no positive grade for an item that is not a crystal.
bool is_crystal(Int item_type) {
  return crystal_grade(item_type) > 0;
}

bool is_blank_stone(Int item_type) {
  return std::find(items::BLANK_STONES.begin(), items::BLANK_STONES.end(), item_type) !=
         items::BLANK_STONES.end();
}

bool is_saved_stone(Int item_type) {
  return std::find(SAVED_STONES.begin(), SAVED_STONES.end(), item_type) != SAVED_STONES.end();
}

Int stone_item(bool perfect) {
  return perfect ? PERFECT_STONE : SAVED_STONE;
}

// ---- the roll

Json Roll::to_json() const {
  // Lines are written as [key, value] lists, the form read_lines takes back, so stone_of can be
  // fed this document directly.
  Json lines_json = Json::array();
  for (const auto& [k, v] : lines) lines_json.push_back(Json::array({k, v}));
  return Json{{"grade", grade}, {"name", name}, {"lines", std::move(lines_json)}, {"perfect", perfect}};
}

// A kind with no keys and no resistance count could produce no line, so it takes no part. The
// result is a copy, and the pointers in roll() need it to stay alive.
std::vector<PairKind> pair_kinds(const Rules& r) {
  std::vector<PairKind> out;
  for (const PairKind& k : r.pairs)
    if (!k.keys.empty() || k.resist != 0) out.push_back(k);
  return out;
}

namespace {

// The queue of forced pair kinds. The mutex guards both other fields; `loaded` says that the queue
// has been filled, from the environment or by force_kinds(), and that the environment is not to be
// read again.
struct Forced {
  std::mutex mutex;
  bool loaded = false;
  std::deque<std::string> names;
};

Forced& forced() {
  static Forced f;
  return f;
}

// Spaces around a name are stripped and blank pieces dropped: "Combo, ,Pierce" gives two names.
// The names are not checked against the rules here.
std::deque<std::string> parse_names(std::string_view text) {
  std::deque<std::string> out;
  for (const std::string& piece : core::text::split(text, ",")) {
    std::string name = core::text::strip(piece);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

// The caller must hold f.mutex. The variable is read once, so a queue that has been used up is not
// filled again from it.
void load_forced_locked(Forced& f) {
  if (f.loaded) return;
  f.loaded = true;
  const char* v = std::getenv("KS2_PETRES_FORCE");
  f.names = parse_names(v ? v : "");
  // A non-empty queue implies that v was not null, so it can be logged.
  if (!f.names.empty()) {
    core::log::get("ks2.petres")
        ->warn("KS2_PETRES_FORCE is set: the next {} crystal rolls take their pair kinds from it ({})",
               f.names.size(), v);
  }
}

// design name: _forced_kind (the next forced pair kind, or nothing).
std::optional<std::string> take_forced() {
  Forced& f = forced();
  std::lock_guard lock(f.mutex);
  load_forced_locked(f);
  if (f.names.empty()) return std::nullopt;
  std::string name = std::move(f.names.front());
  f.names.pop_front();
  return name;
}

}  // namespace

void force_kinds(std::string_view comma_separated) {
  Forced& f = forced();
  std::lock_guard lock(f.mutex);
  // Marks the queue as filled so that a later take_forced() does not overwrite these names with
  // the environment's. An empty argument therefore switches forcing off.
  f.loaded = true;
  f.names = parse_names(comma_separated);
}

std::vector<std::string> forced_kinds() {
  Forced& f = forced();
  std::lock_guard lock(f.mutex);
  load_forced_locked(f);
  return {f.names.begin(), f.names.end()};
}

// Picks a kind, then its keys, then the values. It throws ValueError when no kind takes part or
// when the weights give nothing to choose from, and the stone itself is not put anywhere: the
// caller gets the Roll.
Roll roll(Int grade, rng::Source* rng) {
  rng::Source& src = rng::or_default(rng);
  // One set of rules is held for the whole roll, so the ranges and the perfect test use the same
  // caps even if the file is reloaded meanwhile.
  const std::shared_ptr<const Rules> r = rules();
  const std::vector<PairKind> taking = pair_kinds(*r);
  std::vector<const PairKind*> kinds;
  // These pointers refer to elements of `taking`, which must not change while they are in use.
  for (const PairKind& k : taking) kinds.push_back(&k);
  if (kinds.empty())
    throw core::ValueError("no crystal pair kind takes part in the rules; nothing is rolled");
  Roll out;
  out.grade = std::clamp<Int>(grade, 1, GRADES);
  const PairKind* kind = nullptr;
  // The forced name is taken from the queue even when no kind matches it; the roll then falls back
  // to the weighted draw. Matching ignores case, the first kind of that name wins, and its weight
  // is not looked at, so a kind of weight 0 can be forced.
  if (const auto name = take_forced()) {
    const std::string wanted = core::text::lower(*name);
    for (const PairKind* k : kinds) {
      if (core::text::lower(k->name) == wanted) {
        kind = k;
        break;
      }
    }
  }
  if (!kind) {
    std::vector<double> weights;
    double total = 0.0;
    for (const PairKind* k : kinds) {
      // A negative weight counts as 0, so it cannot lower the total or make another kind likelier.
      weights.push_back(std::max(0.0, k->weight));
      total += weights.back();
    }
    if (!(total > 0.0)) throw core::ValueError("every crystal pair kind weighs nothing; nothing is rolled");
    kind = kinds[src.weighted_index(weights)];
  }
  std::vector<std::string> keys;
  // A resistance count takes precedence over named keys. It is clamped to 1 to 13, so a negative
  // count draws one resistance and an oversized one asks for no more keys than there are.
  if (kind->resist != 0) {
    const auto n =
        static_cast<std::size_t>(std::clamp<Int>(kind->resist, 1, static_cast<Int>(RESIST_KEYS.size())));
    for (std::string_view k : src.sample(std::span<const std::string_view>(RESIST_KEYS), n))
      keys.emplace_back(k);
  } else {
    // Keys that are not line keys are dropped, so the values below are drawn only for keys that
    // have a wire number.
    for (const std::string& k : kind->keys)
      if (is_line_key(k)) keys.push_back(k);
  }
  for (const std::string& key : keys) {
    const auto [low, high] = value_range(key, out.grade, *r);
    out.lines.emplace_back(key, src.randint(low, high));
  }
  out.name = kind->name;
  out.perfect = is_perfect(out.lines, *r);
  return out;
}

// A line passes when it reaches or exceeds the cap of its class: with both caps at 100, values 100
// and 99 are not perfect. The empty case needs its own test because all_of is true for no lines.
bool is_perfect(const std::vector<Line>& lines, const Rules& r) {
  if (lines.empty()) return false;
  return std::all_of(lines.begin(), lines.end(),
                     [&](const Line& l) { return l.second >= cap_of(l.first, r); });
}

namespace {

// A stone's lines, each value read by `value_of`.
std::vector<Line> read_lines(const Json& stone, Int (*value_of)(const Json&, std::string_view)) {
  std::vector<Line> out;
  const Json& lines = member(stone, "lines");
  // Absent or null lines mean a stone without lines; another value that is not a list throws.
  if (lines.is_null()) return out;
  if (!lines.is_array()) throw core::ValueError("lines is not a list: " + lines.dump());
  for (const Json& line : lines) {
    // A line's key and value are its first two elements; any after them are not read.
    if (!line.is_array() || line.size() < 2)
      throw core::ValueError("a line is not a [key, value] list: " + line.dump());
    out.emplace_back(text_of(line[0]), value_of(line[1], "a line's value"));
  }
  return out;
}

}  // namespace

// Uses the strict reader, so a value beyond 64 bits throws here, while two_lines saturates it.
std::vector<Line> lines_of(const Json& stone) {
  return read_lines(stone, int_of);
}

// Reduces a roll to the fields a stone keeps: the name is dropped, a missing grade becomes 0 and
// perfect becomes a plain boolean. Reading the lines through lines_of makes a malformed roll throw
// before it is stored. "direct" is written only when the caller gives it.
Json stone_of(const Json& roll, std::optional<bool> direct) {
  const Json& grade = member(roll, "grade");
  Json lines = Json::array();
  for (const auto& [k, v] : lines_of(roll)) lines.push_back(Json::array({k, v}));
  Json out{{"grade", grade.is_null() ? 0 : int_of(grade, "grade")},
           {"lines", std::move(lines)},
           {"perfect", core::truthy(member(roll, "perfect"))}};
  if (direct) out["direct"] = *direct;
  return out;
}

// ---- stones on a pet

std::vector<Json> stones_of(const Json* pet) {
  // No pet, or an absent or empty "stones", gives an empty list. The elements are copies, so
  // changing them does not change the pet.
  if (!pet) return {};
  const Json& stones = member(*pet, "stones");
  if (!core::truthy(stones)) return {};
  if (!stones.is_array()) throw core::ValueError("stones is not a list");
  return {stones.begin(), stones.end()};
}

Int stone_cap(const Json* pet) {
  // The temporary is not an object, so member() returns its static null and the reference does not
  // dangle.
  const Json& reborn = pet ? member(*pet, "reborn") : member(Json(), "reborn");
  const Int r = reborn.is_null() ? 0 : int_of(reborn, "reborn");
  // A negative rebirth count adds nothing and MAX_STONES is the ceiling: a base_cap of 3 with 2
  // rebirths gives 5, and with 8 rebirths gives 9 rather than 11.
  return std::min<Int>(MAX_STONES, rules()->base_cap + std::max<Int>(0, r));
}

namespace {

Int grade_of(const Json& stone) {
  const Json& g = member(stone, "grade");
  return g.is_null() ? 0 : int_of(g, "grade");
}

std::string filled(std::string_view pattern, std::string_view field, std::string_view value) {
  return core::text::replace_all(pattern, field, value);
}

}  // namespace

// Collects the grades already used by stones marked direct; the others are left out. A stone
// without a grade counts as grade 0.
std::set<Int> direct_grades(const Json* pet) {
  std::set<Int> out;
  for (const Json& s : stones_of(pet)) {
    if (!s.is_object()) throw core::ValueError("a stone is not a map");
    if (core::truthy(member(s, "direct"))) out.insert(grade_of(s));
  }
  return out;
}

// Tests run in order and the first that fails gives the text: no pet, no free place, then the
// grade. Only a direct stone is held to the grade rule, and only against other direct stones, so
// two saved stones of one grade may share a pet. Nothing returned means that the stone may be
// added.
std::optional<std::string> can_add(const Json* pet, const Json& stone, bool direct) {
  if (!pet) return std::string(REFUSE_NO_PET);
  const std::string name = pet->is_object() && pet->contains("name") ? text_of((*pet)["name"]) : "Your pet";
  if (static_cast<Int>(stones_of(pet).size()) >= stone_cap(pet)) return filled(REFUSE_FULL, "{name}", name);
  if (direct) {
    const Int g = grade_of(stone);
    if (direct_grades(pet).contains(g))
      return filled(filled(REFUSE_GRADE, "{name}", name), "{grade}", std::to_string(g));
  }
  return std::nullopt;
}

// Cuts the closing SAVE_INSTEAD advice from a refusal when saving is not possible; a text without
// that ending is returned unchanged.
std::string box_refusal(std::string refusal, bool can_save) {
  if (!can_save && refusal.ends_with(SAVE_INSTEAD)) refusal.resize(refusal.size() - SAVE_INSTEAD.size());
  return refusal;
}

// Adds up lines with the same key across the stones and keeps the order in which keys first
// appear. Stones of hit 5, dodge 3 and dodge 4, crit_rate 2 give hit 5, dodge 7, crit_rate 2. The
// sums are not held to the caps, which apply to single lines.
std::vector<Line> bonus_of(const Json* pet) {
  std::vector<Line> out;
  for (const Json& s : stones_of(pet)) {
    for (const Line& line : lines_of(s)) {
      auto it = std::find_if(out.begin(), out.end(), [&](const Line& l) { return l.first == line.first; });
      if (it == out.end()) {
        out.push_back(line);
      } else {
        it->second = core::checked_add(it->second, line.second);
      }
    }
  }
  return out;
}

// Equal keys mean the same grades and lines in the same order. The perfect and direct marks are
// not part of it, so a change in those alone goes unnoticed.
StonesKey stones_key(const Json* pet) {
  StonesKey out;
  for (const Json& s : stones_of(pet)) out.emplace_back(grade_of(s), lines_of(s));
  return out;
}

// Only the plus sign is added by hand, as to_string already writes the minus. A key without a
// label is shown as it stands.
std::string line_label(std::string_view key, Int value) {
  std::string out = value >= 0 ? "+" : "";
  out += std::to_string(value);
  if (std::find(PERCENT_KEYS.begin(), PERCENT_KEYS.end(), key) != PERCENT_KEYS.end()) out += "%";
  out += " ";
  out += label_of(key).value_or(key);
  return out;
}

std::string lines_text(const std::vector<Line>& lines, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += sep;
    out += line_label(lines[i].first, lines[i].second);
  }
  return out;
}

std::string stone_label(const Json* stone) {
  if (!stone || !core::truthy(*stone) || !core::truthy(member(*stone, "lines"))) return "Blank";
  return lines_text(lines_of(*stone), ", ");
}

// ---- the crystal roll messages

core::Bytes pack_text(std::string_view text) {
  // The closing zero is written even for an empty text, so the field takes at least one byte and
  // text_at knows where it ends.
  core::ByteWriter w;
  w.bytes(core::codec::to_ascii(text));
  w.u8(0);
  return w.take();
}

// Writes 16 bytes whatever the input: two pairs of u32 key index and i32 value. Missing lines are
// filled with NO_LINE and 0, and lines past the second are not sent.
core::Bytes pack_lines2(const std::vector<Line>& lines) {
  core::ByteWriter w;
  for (std::size_t i = 0; i < 2; ++i) {
    if (i < lines.size()) {
      w.u32(key_index(lines[i].first).value_or(NO_LINE));
      w.i32(i32_of(lines[i].second, "a line's value"));
    } else {
      w.u32(NO_LINE).i32(0);
    }
  }
  return w.take();
}

std::vector<Line> unpack_lines2(core::ByteView body, std::size_t off) {
  std::vector<Line> out;
  // Too short a body gives no lines. The first test keeps the subtraction from wrapping.
  if (off > body.size() || body.size() - off < 16) return out;
  core::ByteReader r(body.subspan(off, 16));
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t index = r.u32();
    const std::int32_t value = r.i32();
    // An index past the table, as for an empty place, is skipped, so the result holds zero to two
    // lines and their positions may shift.
    if (index < LINE_KEYS.size()) out.emplace_back(std::string(LINE_KEYS[index]), value);
  }
  return out;
}

namespace {

// The text field at `off`: up to the first NUL or the end of the body.
std::string text_at(core::ByteView body, std::size_t off) {
  if (off >= body.size()) return {};
  const std::string_view rest = core::as_chars(body.subspan(off));
  return core::codec::from_ascii(rest.substr(0, rest.find('\0')));
}

}  // namespace

core::Bytes roll_body(const Roll& roll, Int pet_uid, const std::optional<std::string>& add_refusal,
                      bool can_save) {
  // An empty refusal counts as none. The wire carries the opposite sense, 1 when the stone can be
  // added, followed at the end by the text.
  const bool refused = add_refusal && !add_refusal->empty();
  core::ByteWriter w;
  w.u32(core::checked_u32(pet_uid, "pet uid"));
  w.u32(core::checked_u32(roll.grade, "grade"));
  w.u32(roll.perfect ? 1 : 0);
  w.u32(refused ? 0 : 1);
  w.u32(can_save ? 1 : 0);
  w.bytes(pack_lines2(roll.lines));
  w.bytes(pack_text(refused ? *add_refusal : ""));
  return w.take();
}

std::optional<RollMessage> parse_roll(core::ByteView body) {
  // 36 is the five u32 fields (20 bytes) plus the two lines (16 bytes). The refusal text starts
  // right after, and a body that ends there reads as an empty refusal.
  if (body.size() < 36) return std::nullopt;
  core::ByteReader r(body);
  RollMessage m;
  m.pet_uid = r.u32();
  m.grade = r.u32();
  m.perfect = r.u32() != 0;
  m.can_add = r.u32() != 0;
  m.can_save = r.u32() != 0;
  m.lines = unpack_lines2(body, 20);
  m.refusal = text_at(body, 36);
  return m;
}

core::Bytes choice_body(Int action, Int pet_uid) {
  core::ByteWriter w;
  w.u32(core::checked_u32(action, "action")).u32(core::checked_u32(pet_uid, "pet uid"));
  return w.take();
}

// Reads the action first and the pet uid second, as choice_body writes them; bytes after the
// eighth are ignored.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_choice(core::ByteView body) {
  if (body.size() < 8) return std::nullopt;
  return std::pair{core::load_u32(body.data()), core::load_u32(body.data() + 4)};
}

core::Bytes ack_body(Int code, Int action, Int pet_uid, std::string_view text) {
  core::ByteWriter w;
  w.u32(core::checked_u32(code, "code"))
      .u32(core::checked_u32(action, "action"))
      .u32(core::checked_u32(pet_uid, "pet uid"));
  w.bytes(pack_text(text));
  return w.take();
}

std::optional<Ack> parse_ack(core::ByteView body) {
  // Three u32 fields are required, while the text after them may be missing and then reads as
  // empty.
  if (body.size() < 12) return std::nullopt;
  return Ack{core::load_u32(body.data()), core::load_u32(body.data() + 4), core::load_u32(body.data() + 8),
             text_at(body, 12)};
}

// ---- the stone tail and the bag-stones block

namespace {

// The one-byte form of "no line". It lies above the last key index, 24, so unpack_pet_stones drops
// it.
constexpr std::uint8_t TAIL_NO_LINE = 255;

// Brings a figure to the nearest end of the signed byte: 200 is sent as 127.
std::int8_t clamp_i8(Int v) {
  return static_cast<std::int8_t>(std::clamp<Int>(v, INT8_MIN, INT8_MAX));
}

// A stone's lines as the wire writes two: the first two, missing ones empty.
std::vector<Line> two_lines(const Json& stone) {
  if (!stone.is_object()) throw core::ValueError("a stone is not a record: " + stone.dump());
  // The saturating reader is used because the tail clamps values to a byte anyway. The lines are
  // all read before the cut to two, so a malformed third line still throws.
  std::vector<Line> lines = read_lines(stone, saturated_int_of);
  // Pads or cuts to exactly two. The empty key has no index, so a padded place goes out as
  // TAIL_NO_LINE with value 0.
  lines.resize(2, Line{"", 0});
  return lines;
}

Json lines_json(const std::vector<Line>& lines) {
  Json out = Json::array();
  for (const auto& [k, v] : lines) out.push_back(Json::array({k, v}));
  return out;
}

// The integer of a slot key: an integer, or decimal text.
Int slot_of(const std::string& key) {
  if (auto n = table_value::integer_text(key)) return *n;
  throw core::ValueError("a slot is not a whole number: " + key);
}

}  // namespace

// Writes a block of fixed length: a u32 count, then MAX_STONES records of 8 bytes, each with two
// key and value byte pairs, the grade, the flags and two zero bytes. Stones past MAX_STONES are
// not written, and a null pet gives a count of 0.
core::Bytes pack_pet_stones(const Json* pet) {
  const std::vector<Json> stones = stones_of(pet);
  const std::size_t count = std::min<std::size_t>(stones.size(), MAX_STONES);
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const Json& stone = stones[i];
    for (const auto& [key, value] : two_lines(stone)) {
      const auto index = key_index(key);
      w.u8(index ? static_cast<std::uint8_t>(*index) : TAIL_NO_LINE);
      w.i8(clamp_i8(value));
    }
    const Json& grade = member(stone, "grade");
    // The grade keeps its low byte, unlike the values above, which are clamped: a grade of 300
    // goes out as 44.
    w.u8(grade.is_null() ? 0 : low_byte_of(grade, "grade"));
    // Bit 0 is perfect and bit 1 is direct, so a stone with both carries 3.
    w.u8(static_cast<std::uint8_t>((core::truthy(member(stone, "perfect")) ? 1 : 0) |
                                   (core::truthy(member(stone, "direct")) ? 2 : 0)));
    w.u16(0);
  }
  // Fills the unused records so that the length stays fixed. A zeroed record would read as two
  // lines of key index 0, so it is the count that tells readers where to stop.
  w.zeros(STONE_RECORD * (static_cast<std::size_t>(MAX_STONES) - count));
  return w.take();
}

std::vector<Json> unpack_pet_stones(core::ByteView body, std::size_t off) {
  std::vector<Json> out;
  // The block is read only when it is there in full; a shorter one gives no stones.
  if (off > body.size() || body.size() - off < STONES_TAIL) return out;
  core::ByteReader r(body.subspan(off, STONES_TAIL));
  // Bounding the count by MAX_STONES keeps the loop inside the fixed block whatever number
  // arrives.
  const std::uint32_t count = std::min<std::uint32_t>(r.u32(), MAX_STONES);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::vector<Line> lines;
    for (int l = 0; l < 2; ++l) {
      const std::uint8_t key = r.u8();
      const std::int8_t value = r.i8();
      // Key and value are both read before this test, so a skipped line does not shift the fields
      // after it.
      if (key < LINE_KEYS.size()) lines.emplace_back(std::string(LINE_KEYS[key]), value);
    }
    const std::uint8_t grade = r.u8();
    const std::uint8_t flags = r.u8();
    // Steps over the two filler bytes so that the next record starts in the right place.
    r.u16();
    out.push_back(Json{{"grade", grade},
                       {"lines", lines_json(lines)},
                       {"perfect", (flags & 1) != 0},
                       {"direct", (flags & 2) != 0}});
  }
  return out;
}

// Unlike the pet's tail, this block grows with its rows: a u32 count, then 28 bytes for each row,
// made of slot, grade, perfect and two lines of 8 bytes. The rows go out in the order given.
core::Bytes stone_rows_body(const std::vector<std::pair<std::uint32_t, StoneRow>>& rows) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(rows.size()));
  for (const auto& [slot, stone] : rows) {
    w.u32(slot).u32(stone.grade).u32(stone.perfect);
    for (const StoneLine& line : stone.lines) w.u32(line.key).i32(line.value);
  }
  return w.take();
}

std::map<std::uint32_t, StoneRow> read_stone_rows(core::ByteView body) {
  std::map<std::uint32_t, StoneRow> out;
  if (body.size() < 4) return out;
  core::ByteReader r(body);
  const std::uint32_t count = r.u32();
  // Stops at the count or at the last whole row, whichever comes first, so a count larger than the
  // body is harmless to the reader.
  for (std::uint32_t i = 0; i < count && r.remaining() >= STONE_ROW; ++i) {
    const std::uint32_t slot = r.u32();
    StoneRow stone;
    stone.grade = r.u32();
    stone.perfect = r.u32();
    for (StoneLine& line : stone.lines) {
      line.key = r.u32();
      line.value = r.i32();
    }
    // If a slot occurs twice, the later row replaces the earlier one.
    out[slot] = stone;
  }
  return out;
}

core::Bytes stones_body(const Json& inv) {
  // The pointers refer into inv, which must stay unchanged until the rows are built.
  std::vector<std::pair<Int, const Json*>> stones;
  if (inv.is_object()) {
    for (const auto& [key, entry] : inv.items()) {
      if (!entry.is_object()) continue;
      const Json& stone = member(entry, "stone");
      // Entries without a stone are skipped before their key is read, so only the slots that hold
      // one need a numeric key.
      if (!core::truthy(stone)) continue;
      stones.emplace_back(slot_of(key), &stone);
    }
  }
  // Sorting by number gives an order that text keys do not: as text, "10" comes before "2".
  std::stable_sort(stones.begin(), stones.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::uint32_t, StoneRow>> rows;
  for (const auto& [slot, stone] : stones) {
    if (!stone->is_object()) throw core::ValueError("a saved stone is not a record: " + stone->dump());
    const Json& grade = member(*stone, "grade");
    StoneRow row;
    row.grade = core::checked_u32(grade.is_null() ? 0 : int_of(grade, "grade"), "a grade");
    row.perfect = core::truthy(member(*stone, "perfect")) ? 1 : 0;
    // Strict reading, in contrast to pack_pet_stones: a value that does not fit an i32 throws here
    // and no body is produced. Lines past the second are read but not sent.
    const std::vector<Line> lines = lines_of(*stone);
    for (std::size_t i = 0; i < 2 && i < lines.size(); ++i)
      row.lines[i] = {key_index(lines[i].first).value_or(NO_LINE), i32_of(lines[i].second, "a line's value")};
    rows.emplace_back(core::checked_u32(slot, "a slot"), row);
  }
  return stone_rows_body(rows);
}

// Turns the raw rows into stone records and leaves out lines whose index is not in LINE_KEYS. The
// rows carry no direct mark, so these records have no "direct" field, unlike those from
// unpack_pet_stones.
std::map<std::uint32_t, Json> parse_stones(core::ByteView body) {
  std::map<std::uint32_t, Json> out;
  for (const auto& [slot, stone] : read_stone_rows(body)) {
    std::vector<Line> lines;
    for (const StoneLine& line : stone.lines)
      if (line.key < LINE_KEYS.size()) lines.emplace_back(std::string(LINE_KEYS[line.key]), line.value);
    out[slot] = Json{{"grade", stone.grade}, {"perfect", stone.perfect != 0}, {"lines", lines_json(lines)}};
  }
  return out;
}

}  // namespace ks2::rules::petres
