#include "rules/shapeshift/table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"

namespace ks2::rules::shapeshift {

namespace {

using core::Json;

// The bounds of the file's figures: a line's amount and a gift's counts. A figure past
// them makes the file unreadable, so no sum over a row or a gift can overflow.
constexpr std::int64_t AMOUNT_MAX = 1'000'000'000'000;
constexpr std::int64_t COUNT_MAX = 1'000'000'000;

// The member `key` when it is true in the tables' sense (present, not null, false, 0 or
// empty), else null.
const Json* truthy_member(const Json& doc, std::string_view key) {
  const Json& v = core::member(doc, key);
  return core::truthy(v) ? &v : nullptr;
}

const Json& object_of(const Json& v, const std::string& what) {
  if (!v.is_object()) throw core::DecodeError(what + " is not an object");
  return v;
}

std::int64_t id_key(const std::string& key, const std::string& what) {
  const std::optional<std::int64_t> id = table_value::integer_text(key);
  if (!id) throw core::DecodeError(what + ": the key '" + key + "' is not an item type");
  return *id;
}

std::string text_of(const Json& v, const std::string& what) {
  if (v.is_null()) return {};
  if (!v.is_string()) throw core::DecodeError(what + " is not text");
  return v.get<std::string>();
}

Lines lines_of(const Json& v, const std::string& what) {
  Lines out;
  if (!core::truthy(v)) return out;
  for (const auto& [key, amount] : object_of(v, what).items()) {
    std::string field = what + " ";
    field += key;
    out.emplace_back(key, table_value::require_integer_part(amount, field, -AMOUNT_MAX, AMOUNT_MAX));
  }
  return out;
}

std::vector<std::int64_t> ids_of(const Json& v, const std::string& what) {
  std::vector<std::int64_t> out;
  if (!core::truthy(v)) return out;
  if (!v.is_array()) throw core::DecodeError(what + " is not a list");
  for (const Json& id : v) out.push_back(table_value::require_whole(id, what));
  return out;
}

PotionRow row_of(const Json& v, const std::string& what) {
  object_of(v, what);
  PotionRow row;
  row.form = text_of(core::member(v, "form"), what + " form");
  row.species = text_of(core::member(v, "species"), what + " species");
  if (const Json& file = core::member(v, "file"); !file.is_null())
    row.file = table_value::require_whole(file, what + " file");
  if (auto it = v.find("files"); it != v.end()) row.files = text_of(*it, what + " files");
  if (const Json& grade = core::member(v, "grade"); !grade.is_null()) {
    row.grade = table_value::require_integer_part(grade, what + " grade");
  }
  row.stats = lines_of(core::member(v, "stats"), what + " stats");
  row.bonus = lines_of(core::member(v, "bonus"), what + " bonus");
  return row;
}

Gift gift_of(const Json& v, const std::string& what) {
  object_of(v, what);
  Gift g;
  g.empty = v.empty();
  if (const Json& pick = core::member(v, "pick"); !pick.is_null()) {
    g.pick = table_value::require_whole(pick, what + " pick", -COUNT_MAX, COUNT_MAX);
  }
  g.from = ids_of(core::member(v, "from"), what + " from");
  g.each = ids_of(core::member(v, "each"), what + " each");
  if (const Json& qty = core::member(v, "qty"); !qty.is_null()) {
    g.qty = std::max<std::int64_t>(1, table_value::require_whole(qty, what + " qty", INT64_MIN, COUNT_MAX));
  }
  return g;
}

Form form_of(const Json& v, const std::string& what) {
  object_of(v, what);
  Form f;
  f.empty = v.empty();
  if (const Json* grades = truthy_member(v, "grades")) {
    for (const auto& [grade, id] : object_of(*grades, what + " grades").items()) {
      std::string field = what + " grade ";
      field += grade;
      f.grades[id_key(grade, what + " grades")] = table_value::require_whole(id, field);
    }
  }
  return f;
}

TripodTier tier_of(const Json& v) {
  object_of(v, "a tripod tier");
  TripodTier t;
  if (const Json& name = core::member(v, "tier"); !name.is_null())
    t.tier = text_of(name, "a tripod tier's name");
  if (const Json& chance = core::member(v, "chance"); !chance.is_null()) {
    t.chance = table_value::require_real(chance, "a tripod tier's chance");
  }
  if (const Json* grades = truthy_member(v, "grades")) {
    for (const auto& [grade, weight] : object_of(*grades, "a tripod tier's grades").items()) {
      t.grades.emplace_back(id_key(grade, "a tripod tier's grades"),
                            table_value::require_real(weight, "a tripod tier's weight"));
    }
  }
  return t;
}

void read_knobs(const Json& knobs, Table& t) {
  t.knobs = object_of(knobs, "knobs");
  if (const Json& minutes = core::member(knobs, "duration_minutes"); !minutes.is_null()) {
    t.duration_minutes = table_value::require_real(minutes, "duration_minutes");
  }
  if (const Json* tiers = truthy_member(knobs, "tripod_tiers")) {
    if (!tiers->is_array()) throw core::DecodeError("tripod_tiers is not a list");
    for (const Json& tier : *tiers) t.tripod_tiers.push_back(tier_of(tier));
  }
  if (const Json* no_drop = truthy_member(knobs, "tripod_no_drop")) {
    if (!no_drop->is_array()) throw core::DecodeError("tripod_no_drop is not a list");
    for (const Json& name : *no_drop) t.no_drop.push_back(text_of(name, "a tripod_no_drop entry"));
  }
  if (const Json& chance = core::member(knobs, "tripod_chance"); !chance.is_null()) {
    table_value::require_real(chance, "tripod_chance");
  }
  if (const Json& charges = core::member(knobs, "tripod_charges"); !charges.is_null()) {
    table_value::require_integer_part(charges, "tripod_charges");
  }
}

// The table read once and again when its file's stamp moves (design name: _cache, the
// pair of the file's time and the parsed table, replaced whole).
table_file::TableFile<Table>& table() {
  static table_file::TableFile<Table> t(
      {.name = std::string(DATA_FILE), .logger = "shapeshift", .keep_missing = true},
      [] { return data_path(); }, parse_table);
  return t;
}

// A value that is no number fails the call that reads it, as the table's own bad values
// do. Nothing that asks stops the server for it: drinking a potion is one request, which
// the router refuses with the error logged and the bag untouched, and a potion's card on
// the client leaves out its shape lines. A warning with the table's duration in its place
// would instead have every potion run a length no one set, with the fault said once.
std::optional<double> env_minutes() {
  const char* v = std::getenv("KS2_SHAPE_MINUTES");
  if (v == nullptr || *v == '\0') return std::nullopt;
  if (const std::optional<double> minutes = table_value::real_text(v)) return minutes;
  throw core::ValueError(std::string("KS2_SHAPE_MINUTES must be a number of minutes, not '") + v +
                         "'; set it to one, or unset it for the table's duration");
}

}  // namespace

std::filesystem::path data_path() {
  return data_dir::file(DATA_FILE);
}

// The parsed table, the only way to the file (design name: _load).
std::shared_ptr<const Table> load() {
  return table().get();
}

Table parse_table(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  const Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Table t;
  if (const Json* potions = truthy_member(doc, "potions")) {
    for (const auto& [key, row] : object_of(*potions, "potions").items()) {
      t.potions[id_key(key, "potions")] = row_of(row, "potion " + key);
    }
  }
  t.saints = ids_of(core::member(doc, "saints"), "saints");
  if (const Json* race = truthy_member(doc, "race")) {
    for (const auto& [key, pair] : object_of(*race, "race").items()) {
      if (!pair.is_array() || pair.size() < 2)
        throw core::DecodeError("race " + key + " is not a [class, gender] pair");
      t.race[id_key(key, "race")] = {table_value::require_integer_part(pair[0], "race class"),
                                     table_value::require_integer_part(pair[1], "race gender")};
    }
  }
  if (const Json* knobs = truthy_member(doc, "knobs")) read_knobs(*knobs, t);
  if (const Json* gifts = truthy_member(doc, "gifts")) {
    for (const auto& [key, entry] : object_of(*gifts, "gifts").items()) {
      t.gifts[id_key(key, "gifts")] = gift_of(entry, "gift " + key);
    }
  }
  if (const Json* forms = truthy_member(doc, "forms")) {
    for (const auto& [key, entry] : object_of(*forms, "forms").items())
      t.forms[key] = form_of(entry, "form " + key);
  }
  return t;
}

Json knob(std::string_view name, const Json& fallback) {
  const std::shared_ptr<const Table> t = load();
  auto it = t->knobs.find(name);
  return it == t->knobs.end() ? fallback : *it;
}

std::int64_t duration_seconds() {
  const double minutes = env_minutes().value_or(load()->duration_minutes);
  // Held to a range a whole number of seconds can carry.
  const double seconds = std::clamp(std::nearbyint(minutes * 60.0), 1.0, 1e15);
  return static_cast<std::int64_t>(seconds);
}

std::string norm(std::string_view name) {
  std::string out;
  for (const char c : core::text::lower(name)) {
    if (c >= 'a' && c <= 'z') out += c;
  }
  return out;
}

std::shared_ptr<const PotionRow> potion(std::int64_t item_type) {
  std::shared_ptr<const Table> t = load();
  auto it = t->potions.find(item_type);
  if (it == t->potions.end() || !it->second.live()) return nullptr;
  return std::shared_ptr<const PotionRow>(t, &it->second);
}

bool is_potion(std::int64_t item_type) {
  return potion(item_type) != nullptr;
}

std::map<std::int64_t, std::shared_ptr<const PotionRow>> potions() {
  std::shared_ptr<const Table> t = load();
  std::map<std::int64_t, std::shared_ptr<const PotionRow>> out;
  for (const auto& [id, row] : t->potions) {
    if (row.live()) out.emplace(id, std::shared_ptr<const PotionRow>(t, &row));
  }
  return out;
}

std::vector<std::int64_t> of_grade(std::int64_t grade) {
  std::vector<std::int64_t> out;
  for (const auto& [id, row] : load()->potions) {
    if (row.live() && row.grade == grade) out.push_back(id);  // the map walks ascending
  }
  return out;
}

std::vector<std::int64_t> saints() {
  const std::shared_ptr<const Table> t = load();
  std::vector<std::int64_t> out;
  for (const std::int64_t id : t->saints) {
    auto it = t->potions.find(id);
    if (it != t->potions.end() && it->second.live()) out.push_back(id);
  }
  return out;
}

std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> race_potions() {
  return load()->race;
}

namespace testing {
void reset() {
  table().invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::shapeshift
