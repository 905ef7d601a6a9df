#include "client/world/battle/animspeed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "client/platform/paths.h"
#include "client/world/battle/convert.h"
#include "client/world/npc.h"
#include "core/error.h"
#include "core/failure.h"
#include "core/files.h"
#include "core/peer_log.h"
#include "rules/common/table_file.h"

namespace ks2::client::world::battle::animspeed {

namespace {

bool one_of(const auto& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The module's state: the file, the reader that follows it and a pinned preview. The design's
// `_cache` (the table in force), `_mtime` (the file's time it was read at) and `_checked` (the
// last look at the file) are the reader's: rules::table_file::TableFile keeps them for every
// table file.
struct State {
  std::mutex mu;
  std::optional<fs::path> file;
  std::shared_ptr<const Table> pinned;  // a preview standing in for the file (design name: _pinned)
  std::unique_ptr<rules::table_file::TableFile<Table>> reader;
};

State& state() {
  static State s;
  return s;
}

// `PATH`'s default: data/anim_speed.json under `_REPO`, the program's own folder
// (paths::bin_dir(): the executable's folder in a player build, the source tree in a
// development run; paths::table_dir() is its data folder, which KS2_DATA_DIR moves).
fs::path default_path() {
  if (const char* env = std::getenv(std::string(PATH_ENV).c_str()); env && *env) return fs::path(env);
  return paths::table_dir() / FILE_NAME;
}

fs::path current_path() {
  State& s = state();
  std::lock_guard lock(s.mu);
  if (!s.file) s.file = default_path();
  return *s.file;
}

rules::table_file::TableFile<Table>& reader() {
  State& s = state();
  std::lock_guard lock(s.mu);
  if (!s.reader) {
    rules::table_file::Options options;
    options.name = std::string(FILE_NAME);
    options.logger = "ks2.battle";
    options.recheck_seconds = RECHECK_SECONDS;
    options.watched = false;  // this process saves the file itself
    s.reader =
        std::make_unique<rules::table_file::TableFile<Table>>(std::move(options), current_path, _parse);
  }
  return *s.reader;
}

// A table given as JSON (sheet key as decimal text -> sheet object), cleaned as a file's.
Table clean_table(const core::Json& table) {
  if (!table.is_object()) {
    if (convert::empty_value(table)) return {};
    throw core::ValueError("anim_speed: the table is not an object");
  }
  Table out;
  for (const auto& [key, rec] : table.items()) {
    out[convert::integer_text(key, "anim_speed sheet")] = _clean(rec);
  }
  return out;
}

// A file's sheets: one that does not clean is left out alone, said once for the reading (the
// first in full, the rest counted), and the other sheets stand.
Table file_table(const core::Json& sheets) {
  if (!sheets.is_object()) {
    if (convert::empty_value(sheets)) return {};
    throw core::ValueError("anim_speed: \"sheets\" is not an object");
  }
  static const core::log::PeerLog left_out_line("ks2.battle", "animation speed sheets left out");
  Table out;
  std::size_t left_out = 0;
  for (const auto& [key, rec] : sheets.items()) {
    try {
      out[convert::integer_text(key, "anim_speed sheet")] = _clean(rec);
    } catch (const std::exception& e) {
      if (++left_out == 1)
        left_out_line.warn("{}: sheet {} does not read ({}); it is left out", FILE_NAME, key, e.what());
    }
  }
  if (left_out > 1)
    left_out_line.warn("{}: {} sheets do not read and are left out; the other {} stand", FILE_NAME, left_out,
                       out.size());
  return out;
}

// The document of a file's bytes; throws for bytes that are no table at all.
core::Json sheets_of(std::string_view bytes) {
  core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::ValueError("anim_speed: the top level is not an object");
  const auto sheets = doc.find("sheets");
  if (sheets == doc.end()) return core::Json::object();
  if (!sheets->is_object() && !convert::empty_value(*sheets))
    throw core::ValueError("anim_speed: \"sheets\" is not an object");
  return std::move(*sheets);
}

// Python's round(x, 3): the decimal of the exact binary value, half to even.
double round3(double x) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.3f", x);
  return std::strtod(buf, nullptr);
}

}  // namespace

double _clamp(const core::Json& v) {
  const double x = convert::real(v, "anim_speed speed");
  // SPEED_MAX first: a NaN compares false and so gives SPEED_MAX.
  return std::max(SPEED_MIN, std::min(SPEED_MAX, x));
}

SheetRecord _clean(const core::Json& rec) {
  SheetRecord out;
  if (convert::empty_value(rec)) return out;
  if (!rec.is_object()) throw core::ValueError("anim_speed: a sheet is not an object");
  for (const auto& [name, value] : rec.items()) {
    if (one_of(BANKS, name)) out.speeds.emplace_back(name, _clamp(value));
  }
  const auto banks = rec.find("banks");
  if (banks == rec.end() || convert::empty_value(*banks)) return out;
  if (!banks->is_object()) throw core::ValueError("anim_speed: \"banks\" is not an object");
  for (const auto& [pose, row] : banks->items()) {
    if (!one_of(POSES, pose) || !row.is_object()) continue;
    PickRow picks;
    for (const auto& [facing_text, group_value] : row.items()) {
      const std::int64_t facing = convert::integer_text(facing_text, "anim_speed facing");
      const std::int64_t group = convert::integer(group_value, "anim_speed group");
      // A facing no sprite has, or a group before the first, can never be played.
      if (facing < 0 || facing > 3 || group < 0) continue;
      picks[facing] = group;
    }
    if (!picks.empty()) out.banks.emplace_back(pose, std::move(picks));
  }
  return out;
}

Table _parse(std::string_view bytes) {
  return file_table(sheets_of(bytes));
}

std::optional<std::string> file_trouble(std::string_view bytes) {
  return core::failure_of([&] { sheets_of(bytes); });
}

std::shared_ptr<const Table> load(bool force) {
  {
    State& s = state();
    std::lock_guard lock(s.mu);
    if (s.pinned && !force) return s.pinned;
  }
  auto& r = reader();
  if (force) r.invalidate();
  return r.get();
}

double speed(std::int64_t file, std::string_view bank_name) {
  const auto table = load();
  const auto it = table->find(file);
  if (it == table->end()) return 1.0;
  for (const auto& [name, value] : it->second.speeds) {
    if (name == bank_name) return value;
  }
  return 1.0;
}

std::optional<std::int64_t> bank(std::int64_t file, std::string_view pose, int facing) {
  const auto table = load();
  const auto it = table->find(file);
  if (it == table->end()) return std::nullopt;
  for (const auto& [name, row] : it->second.banks) {
    if (name != pose) continue;
    const auto pick = row.find(facing);
    if (pick != row.end()) return pick->second;
  }
  return std::nullopt;
}

void preview(const std::optional<core::Json>& table) {
  State& s = state();
  if (!table) {
    {
      std::lock_guard lock(s.mu);
      s.pinned.reset();
    }
    load(true);
    return;
  }
  auto cleaned = std::make_shared<const Table>(clean_table(*table));
  std::lock_guard lock(s.mu);
  s.pinned = std::move(cleaned);
}

std::string _document(const core::Json& table) {
  if (!table.is_object() && !convert::empty_value(table))
    throw core::ValueError("anim_speed: the table is not an object");
  std::vector<std::pair<std::int64_t, const core::Json*>> order;
  if (table.is_object()) {
    for (const auto& [key, rec] : table.items())
      order.emplace_back(convert::integer_text(key, "anim_speed sheet"), &rec);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  core::Json sheets = core::Json::object();
  for (const auto& [number, rec] : order) {
    core::Json out = core::Json::object();
    if (rec->is_object()) {
      for (const auto& [name, value] : rec->items()) {
        if (!one_of(BANKS, name)) continue;
        const double x = convert::real(value, "anim_speed speed");
        // Looked at before clamping; a NaN is never "more than" anything, so it is dropped.
        if (std::abs(x - 1.0) > 1e-06) out[name] = round3(_clamp(value));
      }
    }
    const SheetRecord cleaned = _clean(*rec);
    if (!cleaned.banks.empty()) {
      core::Json banks = core::Json::object();
      for (const auto& [pose, row] : cleaned.banks) {
        core::Json picks = core::Json::object();
        for (const auto& [facing, group] : row) picks[std::to_string(facing)] = group;
        banks[pose] = std::move(picks);
      }
      out["banks"] = std::move(banks);
    }
    if (!out.empty()) sheets[std::to_string(number)] = std::move(out);
  }
  core::Json doc = core::Json::object();
  doc["_comment"] = std::string(COMMENT);
  doc["sheets"] = std::move(sheets);
  return doc.dump(2, ' ', true) + "\n";
}

void save(const core::Json& table) {
  const std::string text = _document(table);
  const fs::path target = current_path();
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  core::write_atomic(target, text);
  bool pinned = false;
  {
    State& s = state();
    std::lock_guard lock(s.mu);
    pinned = s.pinned != nullptr;
  }
  if (!pinned) load(true);
}

fs::path path() {
  return current_path();
}

void set_path(const fs::path& file) {
  {
    State& s = state();
    std::lock_guard lock(s.mu);
    s.file = file;
  }
  reader().invalidate();
}

void install() {
  npc::set_anim_table(npc::AnimTable{
      .speed = [](std::int64_t file, std::string_view bank_name) { return speed(file, bank_name); },
      .bank = [](std::int64_t file, std::string_view pose, int facing) { return bank(file, pose, facing); },
  });
}

namespace testing {
void reset() {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.file.reset();
  s.pinned.reset();
  s.reader.reset();
}
}  // namespace testing

}  // namespace ks2::client::world::battle::animspeed
