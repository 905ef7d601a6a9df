/*
 * Serves the text of the server's announcements by laying the owner's JSON file over built-in
 * rows, and writes that file back for the editing tools. Readers go through two cached tables, one
 * for the lines and one for the ticker, which parse the same file separately. An announcement is
 * found by its key and then has its placeholders filled from the caller's values. The two writers
 * share one mutex, read the file from disk instead of from the caches, and refuse to write when
 * that read fails, so a damaged file is not replaced with defaults.
 */
#include "rules/announcements.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/arith.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/lang/scan.h"

namespace ks2::rules::announcements {

namespace {

using core::Json;

const std::array<std::string, 4> COMMENT = {
    "The world's announcements (root announcements; tools/ui/announce_lab edits",
    "them). Each is the chat markup (#Y..#E yellow, #G green, #R red, #y light",
    "yellow, #E the regular colour), faces as #NN, the classic face codes (0-99), and the {values} the",
    "game fills in -- each line's own set, listed in the lab. Hot-reloaded.",
};

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.announcements");
}

// A value that is not text is kept as its compact JSON instead of being rejected: the number 5
// becomes "5" and null becomes "null".
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// The document of the file's bytes; throws core::DecodeError when they are not UTF-8
// JSON with an object at the top level.
Json document_of(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  return doc;
}

// The file's document, or nothing when there is no file; throws when it exists but
// cannot be read, is not UTF-8 JSON, or its top level is not an object.
std::optional<Json> read_document(const std::filesystem::path& p) {
  std::string bytes;
  try {
    bytes = core::read_file(p);
  } catch (const core::NotFoundError&) {
    // Absence is the one read failure a save may go on from; it then starts a new file. Other
    // failures pass to the caller, which refuses the save.
    return std::nullopt;
  }
  return document_of(bytes);
}

// Both writers use this form, so the file keeps one layout whichever of them wrote it last.
std::string write_form(const Json& doc) {
  return core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

// Saves are read-change-write steps over one file; one at a time in this process.
std::mutex g_save_mutex;

// ---- The caches ------------------------------------------------------------------

TextMap lines_of(const Json& doc) {
  TextMap out;
  auto it = doc.find("lines");
  // A missing, null or empty member (an empty list or text included) holds no lines.
  if (it == doc.end() || !core::truthy(*it)) return out;
  if (!it->is_object()) throw core::DecodeError("lines is not an object");
  for (const auto& [k, v] : it->items()) out[k] = text_form(v);
  // The hunt's line was saved under an earlier key: an owner's own wording of it (not the
  // earlier default, which every save wrote) still says the hunt's line.
  constexpr std::string_view EARLIER_KEY = "dragon_ball";
  constexpr std::string_view EARLIER_DEFAULT = "#Y{name}#E has gathered all seven Dragon Balls!";
  // A file with its own wording under dragon_ball and no star_orb gives star_orb that wording; a
  // star_orb in the file wins. The dragon_ball entry stays in the map, so a later save writes
  // both.
  if (auto earlier = out.find(std::string(EARLIER_KEY));
      earlier != out.end() && earlier->second != EARLIER_DEFAULT && !out.contains("star_orb"))
    out["star_orb"] = earlier->second;
  return out;
}

// A whole number of seconds, read as `every_seconds` is read; throws core::ValueError.
std::int64_t whole_seconds(const Json& v) {
  // Text is read after Unicode blanks are stripped; a fraction is cut toward zero.
  const Json stripped = v.is_string() ? Json(core::text::strip(v.get_ref<const std::string&>())) : Json();
  const std::optional<std::int64_t> n =
      table_value::integer_part(v.is_string() ? stripped : v, {.booleans = true});
  if (!n) {
    if (v.is_string())
      throw core::ValueError("every_seconds is not a whole number: '" + v.get<std::string>() + "'");
    throw core::ValueError("every_seconds is not a number");
  }
  // A short interval is raised, not refused: 5, 0 and -3 all become 20, while 45 stays 45.
  return *n < TICKER_MIN ? TICKER_MIN : *n;
}

// Stripping serves only the test for blankness. A kept line is copied whole, so its leading and
// trailing spaces survive. The reader and the writer both pass through here, so a blank line is
// neither loaded nor stored.
std::vector<std::string> ticker_lines(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  for (const auto& l : in) {
    if (!core::text::strip(l).empty()) out.push_back(l);
  }
  return out;
}

// A refused save: logged, and the file stays as it is.
[[noreturn]] void refuse(const std::string& what, const std::exception& e) {
  // `what` must bring its own verb, as in "the lines are", because " not saved" is joined straight
  // onto it in both messages.
  logger()->error("announcements.json unreadable -- {} not saved, the file is kept: {}", what, e.what());
  throw core::Error("announcements.json is unreadable; " + what + " not saved: " + e.what());
}

// Empty names, all-digit names and names holding any of the listed punctuation are refused: "name"
// and "slot2" pass, "0", "a.b" and "n:5" do not. A refusal makes fill give up on the whole text,
// not just on that field.
bool is_field_name(std::string_view n) {
  if (n.empty()) return false;
  bool digits = true;
  for (char c : n) {
    if (c == '!' || c == ':' || c == '.' || c == '[' || c == ']' || c == '{' || c == '}') return false;
    if (c < '0' || c > '9') digits = false;
  }
  return !digits;
}

}  // namespace

// The result points into the vector behind DEFAULTS(), so it must not be kept past any change to
// that vector.
const Row* default_row(std::string_view key) {
  for (const Row& r : DEFAULTS()) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

std::filesystem::path path() {
  const char* v = std::getenv("KS2_ANNOUNCEMENTS_PATH");
  if (v != nullptr && *v != '\0') return v;
  return data_dir::get() / "announcements.json";
}

namespace {
// design name: _cache (the file's stamp with the texts read from it)
table_file::TableFile<TextMap>& texts_table() {
  // Built on first use and shared by all later calls. The path is passed as a function instead of
  // a value, so the table can ask for it again and is not tied to the environment at construction.
  static table_file::TableFile<TextMap> table(
      // The file is saved by this process, so its stamp is asked of the file system itself.
      {.name = "announcements.json",
       .logger = "ks2.announcements",
       .unreadable_note = " -- the defaults stand in",
       .watched = false},
      [] { return path(); }, [](std::string_view bytes) { return lines_of(document_of(bytes)); });
  return table;
}
}  // namespace

std::shared_ptr<const TextMap> texts() {
  return texts_table().get();
}

std::string text_of(std::string_view key) {
  auto map = texts();
  // An entry in the file wins even when its text is empty, which lets the owner blank a line
  // without the default coming back. The local `map` pointer keeps the texts alive while the
  // string is copied out.
  if (auto it = map->find(std::string(key)); it != map->end()) return it->second;
  if (const Row* r = default_row(key)) return r->text;
  logger()->warn("announcement '{}' is in neither the file nor the defaults", key);
  return {};
}

// One pass from left to right; inserted values are not scanned again, so a player name holding
// braces goes out as it is. With name = Ann, "{name} has {{1}}" becomes "Ann has {1}".
std::string fill(std::string_view text, const Values& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      std::size_t close = text.find('}', i + 1);
      // What was built so far is dropped, so "{name} won {" comes back with even its first field
      // unfilled. The same holds for a bad field name and for a lone closing brace.
      if (close == std::string_view::npos) return std::string(text);
      std::string_view name = text.substr(i + 1, close - i - 1);
      if (!is_field_name(name)) return std::string(text);
      const std::string* value = nullptr;
      // When a name is given twice, the first pair is used.
      for (const auto& [n, v] : values) {
        if (n == name) {
          value = &v;
          break;
        }
      }
      if (value != nullptr) {
        out += *value;
      } else {
        out.append(text.substr(i, close - i + 1));
      }
      i = close + 1;
    } else if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return std::string(text);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string line(std::string_view key, const Values& values) {
  return fill(text_of(key), values);
}

std::optional<std::string> speaker(std::string_view key) {
  const Row* r = default_row(key);
  if (r == nullptr) return std::nullopt;
  // Groups must match exactly, and both of them give the same speaker name. An unknown key and a
  // known key outside these groups both yield nothing, so the result does not tell a caller
  // whether the key exists.
  for (auto g : ANNOUNCER_GROUPS) {
    if (r->group == g) return std::string(ANNOUNCER);
  }
  return std::nullopt;
}

std::string sample(std::string_view key, const std::optional<std::string>& text) {
  const Row* r = default_row(key);
  // Text that is given but empty is previewed as empty; only an absent one falls back to the
  // stored wording. An unknown key has no samples, so its fields stay visible.
  return fill(text ? *text : text_of(key), r ? r->values : Values{});
}

std::pair<std::size_t, std::string> order(std::string_view key) {
  const auto& rows = DEFAULTS();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].key == key) return {i, std::string(key)};
  }
  // Unknown keys share one index past the last row, 101 with 101 rows, so the second half of the
  // pair decides between them.
  return {rows.size(), std::string(key)};
}

void save(const Values& edits) {
  // Taken before the read, because a ticker save landing between this read and the write would
  // otherwise be lost.
  std::lock_guard guard(g_save_mutex);
  auto p = path();
  std::optional<Json> doc;
  TextMap merged;
  try {
    // texts() would not do here: it is empty for an unreadable file, and the save would then
    // overwrite the owner's work with defaults.
    doc = read_document(p);
    if (doc) merged = lines_of(*doc);
  } catch (const std::exception& e) {
    refuse("the lines are", e);
  }
  // emplace leaves existing keys alone, so defaults fill only the gaps, and the edits then replace
  // either. Afterwards the file holds a text for every default key, so a later change to a
  // built-in wording does not show through for files already saved.
  for (const Row& r : DEFAULTS()) merged.emplace(r.key, r.text);
  for (const auto& [k, v] : edits) merged[k] = v;
  std::vector<std::string> keys;
  for (const auto& [k, v] : merged) keys.push_back(k);
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return order(a) < order(b); });

  Json out = Json::object();
  out["_comment"] = Json::array();
  for (const auto& c : COMMENT) out["_comment"].push_back(c);
  out["lines"] = Json::object();
  for (const auto& k : keys) out["lines"][k] = merged[k];
  if (doc) {
    auto it = doc->find("ticker");
    if (it != doc->end() && !it->is_null()) out["ticker"] = *it;
  }
  // The caches are not cleared here; readers notice the new file by its stamp.
  core::write_atomic(p, write_form(out));
}

Json keep_lines(const Json& old_entry, Json new_entry) {
  if (!old_entry.is_object() || !new_entry.is_object()) return new_entry;
  // The old text wins over the rebuilt one only when it holds something; an empty or null one lets
  // the new text stand.
  if (auto it = old_entry.find("announce"); it != old_entry.end() && core::truthy(*it)) {
    new_entry["announce"] = *it;
  }
  auto ob = old_entry.find("announce_before");
  auto nb = new_entry.find("announce_before");
  // Both entries need the block: the line is copied into an existing `announce_before`, and none
  // is created when the rebuilt entry has dropped it.
  if (ob != old_entry.end() && ob->is_object() && nb != new_entry.end() && nb->is_object()) {
    if (auto l = ob->find("line"); l != ob->end() && core::truthy(*l)) (*nb)["line"] = *l;
  }
  return new_entry;
}

// ---- The ticker ------------------------------------------------------------------

namespace {

Ticker ticker_of(std::string_view bytes) {
  Ticker block;
  Json doc = document_of(bytes);
  const Json* t = nullptr;
  auto it = doc.find("ticker");
  if (it != doc.end() && core::truthy(*it)) t = &*it;
  if (t != nullptr) {
    // A block or line list of the wrong type fails the whole read, unlike a bad interval further
    // down, which costs only the interval.
    if (!t->is_object()) throw core::DecodeError("the ticker block is not an object");
    auto lines = t->find("lines");
    if (lines != t->end() && core::truthy(*lines)) {
      if (!lines->is_array()) throw core::DecodeError("the ticker's lines are not a list");
      std::vector<std::string> all;
      for (const auto& l : *lines) all.push_back(text_form(l));
      block.lines = ticker_lines(all);
    }
    auto every = t->find("every_seconds");
    // An absent interval leaves the 180 seconds the struct starts with.
    if (every != t->end()) {
      try {
        block.every = whole_seconds(*every);
      } catch (const std::exception& e) {
        // The lines read still go out, at the default interval.
        logger()->error("announcements.json's ticker unreadable -- none sent: {}", e.what());
        block.every = TICKER_EVERY;
      }
    }
  }
  return block;
}

// design name: _ticker_cache
table_file::TableFile<Ticker>& ticker_table() {
  // Kept apart from the texts table although both read one file, so a malformed ticker block does
  // not cost the announcements their texts, nor a malformed `lines` member the ticker.
  static table_file::TableFile<Ticker> table(
      {.name = "announcements.json's ticker",
       .logger = "ks2.announcements",
       .unreadable_note = " -- none sent",
       .watched = false},
      [] { return path(); }, ticker_of);
  return table;
}

}  // namespace

Ticker ticker() {
  return *ticker_table().get();
}

void save_ticker(const std::vector<std::string>& lines, const Json& every) {
  // Checked before the lock and before any file access, so a bad interval throws with nothing
  // touched.
  std::int64_t interval = whole_seconds(every);
  std::lock_guard guard(g_save_mutex);
  auto p = path();
  std::optional<Json> doc;
  try {
    doc = read_document(p);
  } catch (const std::exception& e) {
    refuse("the ticker is", e);
  }
  // Starts from the whole document, so the other members survive. With no file yet, the result
  // holds only the ticker, and the announcements keep coming from the defaults.
  Json out = doc ? *doc : Json::object();
  Json block = Json::object();
  block["every_seconds"] = interval;
  block["lines"] = Json::array();
  for (const auto& l : ticker_lines(lines)) block["lines"].push_back(l);
  out["ticker"] = block;
  core::write_atomic(p, write_form(out));
}

namespace testing {
void reset_caches() {
  // Each table holds its own parsed copy of the same file, so clearing one would leave the other
  // stale.
  texts_table().invalidate();
  ticker_table().invalidate();
}
}  // namespace testing

void offer_defaults_to_translators() {
  // Registers a function instead of a list, so the rows are read when the catalogue asks for them,
  // not at this call.
  lang::set_announcement_defaults([] {
    lang::AnnouncementDefaults out;
    for (const Row& row : DEFAULTS()) out.emplace_back(row.key, core::Json{{"text", row.text}});
    return out;
  });
}

}  // namespace ks2::rules::announcements
