/*
 * Turns the JSON sound table into per-sheet lists of blobs to play. A call to bindings goes
 * through _reload to one lazily built reader, which was given table_file and _parse and hands back
 * a shared table. _parse keeps rows in file order, and bindings then regroups a sheet's rows by
 * role. The helpers throw ValueError on malformed values, which abandons the whole parse, while
 * entries that merely lack a label are skipped.
 */
#include "client/world/battle/battleaudio.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "client/platform/paths.h"
#include "client/world/battle/convert.h"
#include "core/error.h"
#include "core/json.h"
#include "rules/common/table_file.h"

namespace ks2::client::world::battle::battleaudio {

namespace {

// Guards making and dropping the reader; _reload calls get() after the lock is released.
std::mutex g_mu;
// The table in force and the file's stamp it was read at (design names: _table,
// _table_mtime), held by the reader.
std::unique_ptr<rules::table_file::TableFile<Table>> g_reader;

rules::table_file::TableFile<Table>& reader() {
  std::lock_guard lock(g_mu);
  if (!g_reader) {
    rules::table_file::Options options;
    options.name = std::string(FILE_NAME);
    options.logger = "ks2.battle";
    g_reader = std::make_unique<rules::table_file::TableFile<Table>>(std::move(options), table_file, _parse);
  }
  return *g_reader;
}

// A label that is not text, in its text form.
std::string label_text(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  // Compact one-line JSON with non-ASCII escaped, so a label of 12 becomes "12".
  return v.dump(-1, ' ', true);
}

// The members of a list (or the names of an object) that read as a collection; nothing
// for an empty value; true or a non-zero number cannot be gone through.
std::vector<core::Json> elements(const core::Json& v, std::string_view what) {
  std::vector<core::Json> out;
  if (convert::empty_value(v)) return out;
  if (v.is_array()) return std::vector<core::Json>(v.begin(), v.end());
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) out.emplace_back(key);
    return out;
  }
  if (v.is_string()) {
    // Gone through character by character: no one-letter role or label exists.
    for (char c : v.get_ref<const std::string&>()) out.emplace_back(std::string(1, c));
    return out;
  }
  throw core::ValueError("battle_audio: " + std::string(what) + " is not a list");
}

std::int64_t repeat_of(const core::Json& entry) {
  const auto it = entry.find("repeat");
  if (it == entry.end() || convert::empty_value(*it)) return 1;
  std::int64_t n = 0;
  if (it->is_number_float()) {
    const double x = it->get<double>();
    // Tested before the cut, so infinity is an error and not 32 plays.
    if (!std::isfinite(x)) throw core::ValueError("battle_audio: \"repeat\" is not finite");
    // Compared as a double first, since casting a huge value to int64 is undefined. 2.9 gives 2,
    // 1e300 gives 32, and -3.5 gives 0, which the final clamp lifts to 1.
    n = x >= static_cast<double>(REPEAT_MAX) ? REPEAT_MAX : static_cast<std::int64_t>(std::max(x, 0.0));
  } else if (it->is_number_unsigned()) {
    // The minimum is taken unsigned; a value above the int64 range would otherwise turn negative
    // and end up as 1.
    n = static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), REPEAT_MAX));
  } else {
    n = convert::integer(*it, "battle_audio repeat");
  }
  return std::clamp<std::int64_t>(n, 1, REPEAT_MAX);
}

std::vector<double> seconds_of(const core::Json& entry) {
  const auto it = entry.find("at");
  std::vector<core::Json> raw;
  if (it == entry.end() || it->is_null()) return {};
  // Numbers are handled before the emptiness test, so "at": 0 means one play at 0.0 and not an
  // absent list.
  if (it->is_number() || it->is_boolean()) {
    raw.push_back(*it);
  } else if (it->is_array()) {
    raw.assign(it->begin(), it->end());
  } else if (convert::empty_value(*it)) {
    return {};
  } else {
    throw core::ValueError("battle_audio: \"at\" is neither a number nor a list");
  }
  std::vector<double> out;
  out.reserve(raw.size());
  for (const core::Json& v : raw) {
    if (v.is_null() || v.is_array() || v.is_object())
      throw core::ValueError("battle_audio: an \"at\" second is not a number");
    const double x = convert::real(v, "battle_audio at");
    if (!std::isfinite(x)) throw core::ValueError("battle_audio: an \"at\" second is not finite");
    // Negative seconds become 0.0 and the order is kept unsorted: [1.5, -0.5] gives [1.5, 0.0].
    out.push_back(std::max(x, 0.0));
  }
  return out;
}

}  // namespace

const std::vector<Entry>& Binding::role(std::string_view name) const {
  // Static, so the reference returned for an unknown name stays valid; the other lists live only
  // as long as the Binding.
  static const std::vector<Entry> none;
  if (name == "attack") return attack;
  if (name == "cast") return cast;
  if (name == "item") return item;
  return none;
}

fs::path table_file() {
  return paths::table_dir() / FILE_NAME;
}

Table _parse(std::string_view bytes) {
  const core::Json doc = core::parse_json(bytes);
  Table out;
  if (!doc.is_object()) {
    if (convert::empty_value(doc)) return out;
    throw core::ValueError("battle_audio: the top level is not an object");
  }
  const auto sheets = doc.find("sheets");
  if (sheets == doc.end() || convert::empty_value(*sheets)) return out;
  if (!sheets->is_object()) throw core::ValueError("battle_audio: \"sheets\" is not an object");
  for (const auto& [key, value] : sheets->items()) {
    std::vector<Row> rows;
    for (const core::Json& entry : elements(value, "a sheet's entries")) {
      if (!entry.is_object()) continue;
      const auto label = entry.find("label");
      if (label == entry.end() || convert::empty_value(*label)) continue;
      Row row;
      row.label = label_text(*label);
      const auto roles = entry.find("roles");
      if (roles != entry.end()) {
        // A bare string such as "cast" is walked letter by letter and so adds no role.
        for (const core::Json& role : elements(*roles, "\"roles\"")) {
          if (role.is_string() &&
              std::find(ROLES.begin(), ROLES.end(), role.get<std::string>()) != ROLES.end()) {
            row.roles.push_back(role.get<std::string>());
          }
        }
      }
      row.repeat = repeat_of(entry);
      row.at = seconds_of(entry);
      rows.push_back(std::move(row));
    }
    // A sheet whose entries were all skipped is still listed, so bindings returns an empty Binding
    // for it, not nullopt. If two keys read as the same integer, the one visited last wins.
    out[convert::integer_text(key, "battle_audio sheet")] = std::move(rows);
  }
  return out;
}

std::shared_ptr<const Table> _reload() {
  return reader().get();
}

std::optional<Binding> bindings(std::int64_t file) {
  // Holding the shared pointer keeps the rows alive while they are copied, even if the file is
  // parsed again meanwhile.
  const auto table = _reload();
  const auto it = table->find(file);
  if (it == table->end()) return std::nullopt;
  Binding out;
  for (const Row& row : it->second) {
    for (const std::string& role : row.roles) {
      // Anything other than attack or cast lands in item, which relies on _parse admitting only
      // names in ROLES; a new role needs a branch here and in Binding::role. Rows A [attack, cast]
      // and B [attack] give attack A, B and cast A.
      std::vector<Entry>& list = role == "attack" ? out.attack : role == "cast" ? out.cast : out.item;
      list.push_back(Entry{row.label, row.repeat, row.at});
    }
  }
  return out;
}

namespace testing {
// The next call to reader() builds a new reader. No other thread may still be using the old one.
void reset() {
  std::lock_guard lock(g_mu);
  g_reader.reset();
}
}  // namespace testing

}  // namespace ks2::client::world::battle::battleaudio
