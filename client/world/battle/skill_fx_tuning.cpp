/*
 * Keeps the tuning records of skill effects in one cache that follows a JSON file, and writes
 * edited records back. A request through tuning or cast_cues first runs _reload, which compares
 * the file's stamp with the cached one and passes changed text to _parse. tuning then has merge
 * lay the bank and skill records over the defaults, while scene_value and bounded_real hold single
 * numbers to a range as they are read. save_tuning goes the other way: section and strip cut
 * records down to what differs from the defaults, and invalidate makes the next request read the
 * file again.
 */
#include "client/world/battle/skill_fx_tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

#include "client/world/battle/clocks.h"
#include "client/world/battle/convert.h"
#include "core/error.h"
#include "core/failure.h"
#include "core/files.h"
#include "core/first_few.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/common/data_dir.h"

namespace ks2::client::world::battle::skill_fx {

namespace {

const auto& log() {
  static const auto logger = core::log::get("ks2.skill_fx");
  return logger;
}

// The reader's state: the file, the tables of its last read and the stamp they came from.
struct Cache {
  // Empty until set_fx_file is called; fx_file then falls back to the data folder.
  std::optional<fs::path> file;
  bool present = false;  // false: the next read parses whatever the stamp says
  Tables tables;
  // design name: _fx_mtime; nothing: the file was missing.
  std::optional<core::FileStamp> stamp;
  std::size_t parses = 0;
  // Keys already logged by warn_once. All callers share this one set, so two different faults need
  // different keys.
  std::set<std::string> warned;
  bool unreadable_said = false;  // the file could not be read, and that was logged
};

Cache& cache() {
  static Cache c;
  return c;
}

// A section of the file: a missing or empty member is an empty object.
const Json* section_of(const Json& doc, std::string_view name) {
  static const Json empty = Json::object();
  const Json& v = core::member(doc, name);
  if (convert::empty_value(v)) return &empty;
  if (!v.is_object()) throw core::ValueError("skill_fx: `" + std::string(name) + "` is not an object");
  return &v;
}

// Text as a record field is shown: the text itself, a number in its decimal form.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return real_text(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  // The replace handler puts a substitute character for invalid UTF-8, where the default handler
  // would throw.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Holds a cue's start to 0..MAX_CUE_SECONDS: 12.5 becomes 10.0 and -1 becomes 0. NaN is tested
// first because clamp would let it through.
double cue_seconds(const Json& v) {
  const double at = convert::real(v, "skill_fx: a cue");
  if (std::isnan(at)) return 0.0;
  return std::clamp(at, 0.0, MAX_CUE_SECONDS);
}

// Equal as the writer compares with a default: numbers by value, all else by kind and value.
bool same_value(const Json& a, const Json& b) {
  const bool na = a.is_number(), nb = b.is_number();
  if (na && nb) return a.get<double>() == b.get<double>();
  if (na != nb) return false;
  return a == b;
}

bool truthy_note(const Json& v) {
  return !convert::empty_value(v);
}

}  // namespace

bool scene_key(std::string_view key) {
  return std::find(SCENE_KEYS.begin(), SCENE_KEYS.end(), key) != SCENE_KEYS.end();
}

// Serves both directions: merge starts from a copy of it, and strip uses it as the list of fields
// that may be written back. A field added here is therefore read and saved, while one that is
// missing here still passes through merge but is dropped on saving.
const Json& DEFAULTS() {
  static const Json d = [] {
    Json j = Json::object();
    j["gain"] = 1.0;
    j["speed"] = 1.0;
    j["sprite_scale"] = 1.0;
    j["layout_x"] = 1.0;
    j["layout_y"] = 1.0;
    j["shift_x"] = 0.0;
    j["shift_y"] = 0.0;
    j["depth_scale"] = 1.0;
    j["trim"] = true;
    j["delay_ms"] = 0.0;
    j["cam_track"] = 0.0;
    j["cam_ms"] = 0.0;
    j["cam_back_ms"] = 0.0;
    j["bg_dim"] = CAST_DIM;
    j["bg_tint"] = nullptr;
    j["bg_tint_a"] = 0.0;
    // CAST_DIM_IN is multiplied by 1000 because the field is held in milliseconds.
    j["bg_ms"] = CAST_DIM_IN * 1000.0;
    j["hold_ms"] = 0.0;
    j["shake_px"] = 0.0;
    j["shake_light"] = 1.0;
    j["sound"] = nullptr;
    j["single_script"] = nullptr;
    return j;
  }();
  return d;
}

const Json& CELL_DEFAULTS() {
  static const Json d = Json{{"dx", 0.0}, {"dy", 0.0}, {"scale", 1.0}};
  return d;
}

void warn_once(const std::string& key, const std::string& message) {
  // The message goes in as an argument, not as the format, so braces in a file name or an error
  // text are printed as they are.
  if (cache().warned.insert(key).second) log()->warn("{}", message);
}

namespace {

// The document of a file's text; throws for a text that is no tuning file at all.
Json document_of(std::string_view text) {
  Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::ValueError("skill_fx: the top level is not an object");
  // Called only for its exception: a section of the wrong kind fails the whole text here, before
  // _parse takes in a single entry.
  for (const std::string_view name : {"banks", "skills", "cast_cues"}) section_of(doc, name);
  return doc;
}

}  // namespace

Tables _parse(std::string_view text) {
  const Json doc = document_of(text);
  static const core::log::PeerLog left_out_line("ks2.skill_fx", "skill effect entries left out");
  std::vector<std::string> left_out;
  // An entry that does not read is left out alone, said once for the reading (the first few
  // by name, the rest counted); the other entries stand.
  const auto each = [&](std::string_view name, const auto& take) {
    for (const auto& [key, value] : section_of(doc, name)->items()) {
      try {
        // `take` returns a reason when the entry has the wrong kind and nothing when it was
        // stored; a conversion that fails throws instead. Both ways end in left_out, and the loop
        // goes on.
        if (const std::optional<std::string> why = take(key, value))
          left_out.push_back(std::string(name) + " entry " + key + " " + *why);
      } catch (const std::exception& e) {
        left_out.push_back(std::string(name) + " entry " + key + " does not read (" + e.what() + ")");
      }
    }
  };
  Tables t;
  const auto records = [&](std::string_view name, std::map<std::int64_t, Json>& into) {
    each(name, [&](const std::string& key, const Json& value) -> std::optional<std::string> {
      const std::int64_t n = convert::integer_text(key, "skill_fx: a key");
      if (!value.is_object()) return "is not an object";
      // If two keys read as the same number, the one met later replaces the earlier.
      into[n] = value;
      return std::nullopt;
    });
  };
  records("banks", t.banks);
  records("skills", t.skills);
  each("cast_cues", [&](const std::string& key, const Json& value) -> std::optional<std::string> {
    const std::int64_t n = convert::integer_text(key, "skill_fx: a sheet key");
    if (!value.is_array()) return "is not a list";
    // Filled completely before it is stored, so one cue that does not read drops the sheet's whole
    // list and no partial list is kept.
    std::vector<Cue> cues;
    for (const Json& e : value) {
      // A cue is either a bare number, such as 0.4, or an object such as {"at": 0.4, "blob":
      // "hit"}. An object without `at` starts at 0.
      if (e.is_object()) {
        const Json& at = core::member(e, "at");
        const Json& blob = core::member(e, "blob");
        cues.push_back({convert::empty_value(at) ? 0.0 : cue_seconds(at),
                        convert::empty_value(blob) ? std::nullopt : std::optional(text_of(blob))});
      } else {
        cues.push_back({cue_seconds(e), std::nullopt});
      }
    }
    t.cast[n] = std::move(cues);
    return std::nullopt;
  });
  if (!left_out.empty()) {
    left_out_line.warn("{}: {} ({} entr{} left out; the others stand)", FILE_NAME, core::first_few(left_out),
                       left_out.size(), left_out.size() == 1 ? "y" : "ies");
  }
  return t;
}

// Runs the same check that _parse begins with, so the two agree on which texts are refused.
// Entries that _parse would leave out one by one are not reported here.
std::optional<std::string> file_trouble(std::string_view text) {
  return core::failure_of([&] { document_of(text); });
}

fs::path fx_file() {
  Cache& c = cache();
  // Worked out on each call and not stored, so c.file keeps meaning an explicit choice.
  if (!c.file) return rules::data_dir::file(FILE_NAME);
  return *c.file;
}

void set_fx_file(const fs::path& path) {
  Cache& c = cache();
  c.file = path;
  // Without this, a new file whose stamp happened to equal the old one's would pass as already
  // read.
  c.present = false;
}

// The reference stays valid because the cache is static, but a later call can replace what it
// shows; callers that keep data past that point copy it.
const Tables& _reload() {
  Cache& c = cache();
  const fs::path file = fx_file();
  std::error_code ec;
  // Taken before the text is read. If the file changes between the two steps, the older stamp is
  // kept, so the next call sees a difference and reads again.
  const std::optional<core::FileStamp> stamp = core::file_stamp(file, ec);
  // A missing file has an empty stamp that compares equal to the stored empty one, so it also
  // takes this short way until the file appears.
  if (c.present && stamp == c.stamp) return c.tables;
  if (!stamp) {
    c.tables = Tables{};
    c.stamp = std::nullopt;
    c.present = true;
    c.unreadable_said = false;
    return c.tables;
  }
  std::string text;
  try {
    // The file can vanish after its stamp was taken; that ends in the same state as a file that
    // was missing from the start.
    text = core::read_file(file);
  } catch (const core::NotFoundError&) {
    c.tables = Tables{};
    c.stamp = std::nullopt;
    c.present = true;
    c.unreadable_said = false;
    return c.tables;
  } catch (const core::Error& e) {
    // There but not readable now: keep what was read before and try again next time,
    // saying so once (every cast asks again) until the file reads.
    if (!c.unreadable_said) {
      c.unreadable_said = true;
      log()->warn("{} cannot be read now ({}); the skill effects keep the tuning read before", file.string(),
                  e.what());
    }
    // Neither the stamp nor `present` is updated, and that is what makes the next call try again.
    return c.tables;
  }
  c.unreadable_said = false;
  // Stored before parsing, so a text that fails to parse is logged once and not parsed again until
  // the stamp changes.
  c.stamp = stamp;
  c.present = true;
  ++c.parses;
  try {
    c.tables = _parse(text);
  } catch (const std::exception& e) {
    c.tables = Tables{};
    log()->warn("{} unreadable ({}); every skill effect plays as authored until the file changes",
                file.string(), e.what());
  }
  return c.tables;
}

// With a default gain of 1.0, a bank gain of 0.5 and a skill gain of 0.8 the result is 0.8;
// without the skill's field it is 0.5. Members unknown to DEFAULTS, such as `note`, are carried
// along. A record that is not an object adds nothing.
Json merge(const Json& bank_rec, const Json& skill_rec) {
  Json out = DEFAULTS();
  if (bank_rec.is_object()) {
    for (const auto& [k, v] : bank_rec.items()) out[k] = v;
  }
  if (skill_rec.is_object()) {
    const Json& layers = core::member(skill_rec, LAYERS_KEY);
    if (!convert::empty_value(layers)) out.erase(std::string(LAYERS_KEY));
    for (const auto& [k, v] : skill_rec.items()) out[k] = v;
  }
  const std::string layers_key(LAYERS_KEY), cells_key(CELLS_KEY);
  // `layers` and `cells` have no default, so their presence is tested first; indexing a missing
  // key would insert a null member. `bg_tint` and `sound` are in DEFAULTS and can be indexed
  // directly.
  if (out.contains(layers_key) && !convert::empty_value(out[layers_key])) {
    Json kept = Json::array();
    if (out[layers_key].is_array()) {
      for (const Json& e : out[layers_key])
        if (e.is_object()) kept.push_back(e);
    } else {
      warn_once("layers kind", "skill_fx: a `layers` that is not a list is left out");
    }
    out[layers_key] = std::move(kept);
  }
  if (out.contains(cells_key) && out[cells_key].is_object()) {
    Json kept = Json::object();
    for (const auto& [k, v] : out[cells_key].items())
      if (v.is_object()) kept[k] = v;
    out[cells_key] = std::move(kept);
  }
  if (out["bg_tint"].is_array()) {
    // Collected aside, so a bad entry in the middle throws before the record is touched and the
    // handler can set the whole field to null.
    Json tint = Json::array();
    try {
      for (std::size_t i = 0; i < out["bg_tint"].size() && i < 3; ++i) {
        const Json& e = out["bg_tint"][i];
        double v = 0.0;
        if (e.is_number() || e.is_boolean()) {
          v = convert::real(e, "skill_fx: bg_tint");
        } else if (e.is_string()) {
          v = static_cast<double>(convert::integer(e, "skill_fx: bg_tint"));
        } else {
          throw core::ValueError("skill_fx: bg_tint entry is not a number");
        }
        // NaN has to be caught before the next step, since clamp passes it on and converting it to
        // an integer is undefined.
        if (std::isnan(v)) throw core::ValueError("skill_fx: bg_tint entry is not a number");
        // Clamped first and then cut towards zero: 300 gives 255, 12.7 gives 12 and -5 gives 0.
        tint.push_back(static_cast<std::int64_t>(std::trunc(std::clamp(v, 0.0, 255.0))));
      }
      out["bg_tint"] = std::move(tint);
    } catch (const core::Error&) {
      warn_once("bg_tint kind", "skill_fx: a `bg_tint` that is not three numbers is left out");
      out["bg_tint"] = nullptr;
    }
  }
  if (out["sound"].is_array()) {
    Json kept = Json::array();
    for (const Json& e : out["sound"])
      if (e.is_object()) kept.push_back(e);
    out["sound"] = std::move(kept);
  }
  return out;
}

// `key` has to be a field of DEFAULTS whose default is a number, because the fallback is read
// before the record is looked at. The fallback is held to the range as well, so the result lies
// within lo..hi on every path.
double bounded_real(const Json& record, std::string_view key, double lo, double hi, const std::string& who) {
  const std::string name(key);
  const double fallback = std::clamp(DEFAULTS()[name].get<double>(), lo, hi);
  if (!record.is_object() || !record.contains(name)) return fallback;
  try {
    const double x = convert::real(record[name], name);
    // Thrown to reach the handler below, so NaN is logged and replaced like any other value that
    // is not a number.
    if (std::isnan(x)) throw core::ValueError("not a number");
    return std::clamp(x, lo, hi);
  } catch (const core::Error&) {
    warn_once(who + " " + name, "skill_fx: " + who + "'s `" + name + "` is not a number; its default plays");
    return fallback;
  }
}

double scene_value(const Json& record, std::string_view key) {
  struct Bound {
    std::string_view key;
    double lo, hi;
  };
  // A ground tint's strength has no ceiling: it scales the tint's colour, whose channels are
  // each held at 255 when the colour is added.
  static constexpr Bound BOUNDS[] = {{"cam_track", 0.0, 1.0},
                                     {"cam_ms", 0.0, 10000.0},
                                     {"cam_back_ms", 0.0, 10000.0},
                                     {"bg_dim", 0.0, 1.0},
                                     {"bg_tint_a", 0.0, std::numeric_limits<double>::max()},
                                     {"bg_ms", 0.0, 10000.0},
                                     {"hold_ms", 0.0, 10000.0},
                                     {"shake_px", 0.0, 64.0},
                                     {"shake_light", 0.0, 100.0}};
  const auto* bound =
      std::find_if(std::begin(BOUNDS), std::end(BOUNDS), [&](const Bound& b) { return b.key == key; });
  if (bound == std::end(BOUNDS))
    throw core::ValueError("skill_fx: " + std::string(key) + " is not a numeric scene field");
  return bounded_real(record, key, bound->lo, bound->hi, "the cast");
}

// A bank without a record plays the defaults plus the skill's record, if there is one. merge
// returns a fresh object, so the result stays as it is when the tables are reloaded.
Json tuning(std::int64_t bank, std::int64_t skill) {
  const Tables& t = _reload();
  static const Json empty = Json::object();
  const auto b = t.banks.find(bank);
  const Json* skill_rec = &empty;
  if (skill != 0) {
    if (auto s = t.skills.find(skill); s != t.skills.end()) skill_rec = &s->second;
  }
  return merge(b == t.banks.end() ? empty : b->second, *skill_rec);
}

std::optional<std::vector<Cue>> cast_cues(std::int64_t file) {
  const Tables& t = _reload();
  const auto it = t.cast.find(file);
  // An empty list in the file counts as no list, so a caller that gets a value has at least one
  // cue.
  if (it == t.cast.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

void invalidate() {
  Cache& c = cache();
  // This flag is what forces the reading: _reload takes its short way only while it is true.
  c.present = false;
  c.tables.skills.clear();
  c.stamp = std::nullopt;
}

// For example, {"gain": 1, "speed": 1.5, "foo": 3} becomes {"speed": 1.5}: gain equals its default
// and foo is no known field. `layers` and `cells` are dropped for the same reason as foo, and
// section adds them back in their own form.
Json strip(const Json& record, bool scene) {
  Json out = Json::object();
  if (!record.is_object()) return out;
  const Json& defaults = DEFAULTS();
  for (const auto& [k, v] : record.items()) {
    // Handled ahead of the DEFAULTS test, which would drop it.
    if (k == "note") {
      if (truthy_note(v)) out[k] = text_of(v);
      continue;
    }
    if (!defaults.contains(k)) continue;
    if (!scene && scene_key(k)) continue;
    if (!same_value(v, defaults[k])) out[k] = v;
  }
  return out;
}

Json section(const std::map<std::int64_t, Json>& records) {
  Json out = Json::object();
  for (const auto& [number, record] : records) {
    if (!record.is_object())
      throw core::ValueError("skill_fx: record " + std::to_string(number) + " is not an object");
    Json rec = strip(record);
    const Json& layers = core::member(record, LAYERS_KEY);
    if (layers.is_array()) {
      Json written = Json::array();
      for (const Json& e : layers) {
        if (!e.is_object() || !e.contains("bank")) continue;
        Json entry = Json::object();
        // Set apart from strip, which does not know `bank`. An entry that keeps nothing else is
        // still written, because the bank alone names a layer to play at default values.
        entry["bank"] = convert::integer(e["bank"], "skill_fx: a layer's bank");
        const Json kept = strip(e, false);
        for (const auto& [k, v] : kept.items()) entry[k] = v;
        written.push_back(std::move(entry));
      }
      if (!written.empty()) rec[std::string(LAYERS_KEY)] = std::move(written);
    }
    const Json& cells = core::member(record, CELLS_KEY);
    if (cells.is_object()) {
      Json written = Json::object();
      for (const auto& [index, cell] : cells.items()) {
        if (!cell.is_object()) continue;
        const std::int64_t n = convert::integer_text(index, "skill_fx: a cell index");
        // Only fields away from their no-op value are kept: {"dx": 0, "dy": 4, "scale": 1} is
        // written as {"dy": 4}, and a cell left with nothing is not written.
        Json kept = Json::object();
        for (const auto& [k, v] : cell.items()) {
          if (CELL_DEFAULTS().contains(k) && !same_value(v, CELL_DEFAULTS()[k])) kept[k] = v;
        }
        if (!kept.empty()) written[std::to_string(n)] = std::move(kept);
      }
      if (!written.empty()) rec[std::string(CELLS_KEY)] = std::move(written);
    }
    if (!rec.empty()) out[std::to_string(number)] = std::move(rec);
  }
  return out;
}

// Everything that can fail on the content, from reading the old text to building both sections,
// comes before the write, so such a failure leaves the file as it was.
fs::path save_tuning(const std::map<std::int64_t, Json>& banks,
                     const std::optional<std::map<std::int64_t, Json>>& skills,
                     const std::optional<fs::path>& path) {
  // An empty path counts as none given.
  fs::path target = path && !path->empty() ? *path : fx_file();
  Json doc;
  bool crlf = false;
  std::optional<std::string> old;
  try {
    // Only a missing file is accepted here; other read errors pass to the caller, so a file that
    // exists but cannot be read is not replaced by a new document.
    old = core::read_file(target);
  } catch (const core::NotFoundError&) {
  }
  if (old) {
    try {
      doc = core::parse_json(*old);
    } catch (const core::Error& e) {
      // The file holds notes and cast cues the records do not: never written over blind.
      throw core::DecodeError(target.string() + " does not parse (" + e.what() +
                              "); mend or move it before saving the tuning");
    }
    if (!doc.is_object()) throw core::DecodeError(target.string() + " is not a JSON object; not saved");
    // The first 4096 bytes decide the line ending, so a file with CRLF line ends there is passed
    // on for writing as CRLF.
    crlf = old->substr(0, 4096).find("\r\n") != std::string::npos;
  } else {
    doc = Json{{"version", 1}, {"_comment", Json::array()}, {"banks", Json::object()}};
  }
  doc["banks"] = section(banks);
  // Without `skills` an empty section is written, so a caller that wants to keep the skill records
  // has to pass them.
  doc["skills"] = section(skills.value_or(std::map<std::int64_t, Json>{}));
  core::write_atomic(target, _document_text(doc, crlf));
  invalidate();
  return target;
}

namespace testing {

void reset() {
  cache() = Cache{};
}

// Counts each text handed to _parse from _reload, including those that then fail; missing and
// unreadable files do not count.
std::size_t parses() {
  return cache().parses;
}

}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
