/*
 * Loads the event table and answers questions about single entries. events() hands out the table
 * held by a TableFile, which finds the file through events_path and builds the table with
 * parse_events; lookups by name or id then copy an entry out. Ids lead to the event's key, and the
 * key picks the challenge question and answers from the fixed lists here. The path and the
 * warnings already said are shared state under g_mu, which is released before any call into the
 * table or the logger.
 */
#include "rules/events/table.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using core::Json;

struct Question {
  std::string_view key;
  std::string_view line;
};
// Matched by the event's key, not its id, so renaming an event in the file loses its question
// here.
constexpr std::array<Question, 5> CHALLENGE{{
    {"hurricane", "Do you wish to challenge the Hurricane?"},
    {"star_warriors", "Do you wish to challenge the Voze Durirer?"},
    {"robbers", "Do you wish to challenge the Robbers?"},
    {"snowmen", "Do you wish to challenge the Snow Dodez?"},
    {"duzarar_zadud", "Oh! You've found me! Would you like to see what I have?"},
}};

struct Choices {
  std::string_view key;
  std::string_view yes, no;
};
constexpr std::array<Choices, 1> CHALLENGE_CHOICES{{{"duzarar_zadud", "Yes please.", "No thank you."}}};

// Guards g_path and g_warned. It is not recursive, so code that holds it must not call
// events_path, first_time or forget_warnings.
std::mutex g_mu;
std::optional<fs::path> g_path;
std::set<std::string> g_warned;

// One entry of the file as an object: an object's members, a list of [name, value] pairs,
// or nothing for an empty list or text.
Json entry_of(const std::string& name, const Json& value) {
  Json entry = Json::object();
  if (value.is_object()) {
    entry = value;
  } else if (value.is_array()) {
    for (const Json& pair : value) {
      if (!pair.is_array() || pair.size() != 2) {
        throw TableError("event " + literal(Json(name)) + ": not an object: " + literal(value));
      }
      // A name that is not text is written out to serve as a member name, and a repeated name
      // keeps its last value.
      entry[text_of(pair[0])] = pair[1];
    }
  } else if (!(value.is_string() && value.get_ref<const std::string&>().empty())) {
    throw TableError("event " + literal(Json(name)) + ": not an object: " + literal(value));
  }
  // Set last, so a `key` written inside the file's entry cannot replace the event's name that
  // later lookups and warnings rely on.
  entry["key"] = name;
  return entry;
}

}  // namespace

Table parse_events(std::string_view bytes) {
  // Runs before anything can throw, so even bytes that fail to parse make the earlier warnings
  // sayable again.
  detail::forget_warnings();
  const Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw TableError("the top level is not an object");
  Table table = Table::object();
  const Json& listed = core::member(doc, "events");
  // Absent, null or empty `events` is a valid file with no events, not a fault, so it does replace
  // the table read before.
  if (!core::truthy(listed)) return table;
  if (!listed.is_object()) throw TableError("events is not an object");
  // One entry that throws abandons the whole table; a partly filled one is never returned.
  for (const auto& [name, value] : listed.items()) table[name] = entry_of(name, value);
  return table;
}

namespace {

// design name: _cache (the file's stamp with the event table)
table_file::TableFile<Table>& table() {
  // Built at the first call, and the language makes that safe when several threads arrive
  // together.
  static table_file::TableFile<Table> t(
      {.name = "events.json",
       .logger = LOGGER,
       // A damaged or half-written file never closes every event: the table read before stays.
       .keep_last_good = true,
       .unreadable =
           [](const std::string& why, bool kept) {
             core::log::get(LOGGER)->error("events.json unreadable: {}{}", why,
                                           kept ? " (the table read before stays in use)" : "");
           }},
      [] { return events_path(); }, parse_events, Table::object());
  return t;
}

// `what` only names the value in the error, so that the log tells which field of which event is at
// fault.
std::int64_t id_of(const Json& v, std::string_view what) {
  auto n = read_int(v);
  if (!n) throw TableError(std::string(what) + " does not read as an integer: " + literal(v));
  return *n;
}

// The first entry of `t` whose id equals `event_id`, or null.
const Json* find_by_id(const Table& t, const Json& event_id) {
  // Ids are read as the walk goes, so faults behind the match stay unseen: with ids 4, "x", 7,
  // asking for 4 succeeds and asking for 7 throws. With an empty table even an unreadable event_id
  // gives null.
  for (const auto& [name, entry] : t.items()) {
    const std::int64_t own = entry.contains("id") ? id_of(entry["id"], "event '" + name + "': id") : 0;
    if (own == id_of(event_id, "event id")) return &entry;
  }
  return nullptr;
}

std::optional<std::string> key_by_id(const Json& event_id) {
  // The shared pointer must outlive `entry`, which points into the table; a reload meanwhile
  // replaces the held table, not this one.
  const auto t = events();
  const Json* entry = find_by_id(*t, event_id);
  if (!entry) return std::nullopt;
  return (*entry)["key"].get<std::string>();
}

}  // namespace

namespace detail {

bool first_time(const std::string& warning) {
  std::lock_guard lock(g_mu);
  // Test and insert happen under one lock, so of two threads with the same warning exactly one
  // gets true.
  return g_warned.insert(warning).second;
}

void forget_warnings() {
  std::lock_guard lock(g_mu);
  g_warned.clear();
}

// Said once for each file the events are read from (parse_events forgets what was said),
// not at every question that meets the element: the weekly rows are asked at each window
// and calendar question, and one unreadable row would otherwise fill the log with the same
// line until the file is mended. Mending it, or any other change of the file, says it
// again if it still does not read.
void warn_unreadable(const Entry& spec, std::string_view kind, const Json& element) {
  const std::string warning =
      where(spec) + ": a " + std::string(kind) + " entry is unreadable: " + literal(element);
  if (first_time(warning)) core::log::get(LOGGER)->warn("{}", warning);
}

// The fallback stands in for an absent key only; a value that is present but does not read gives
// nothing, so the caller can tell the two apart.
std::optional<std::int64_t> member_int(const Json& element, std::string_view key, std::int64_t fallback) {
  const auto it = element.find(std::string(key));
  if (it == element.end()) return fallback;
  return read_int(*it);
}

// For "101, 2x,,-5, 7" the result is 101 and 7: blanks are trimmed, and the empty piece, the
// letter and the minus sign each fail the digit test.
std::vector<std::int64_t> digit_list(std::string_view text) {
  std::vector<std::int64_t> out;
  while (true) {
    const auto comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    const auto first = piece.find_first_not_of(" \t");
    const auto last = piece.find_last_not_of(" \t");
    piece = first == std::string_view::npos ? std::string_view() : piece.substr(first, last - first + 1);
    const bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      // Digits alone are not enough: a piece that integer_text cannot read is dropped as well.
      if (const auto n = table_value::integer_text(piece)) out.push_back(*n);
    }
    // Checked after the piece is handled, so the text behind the last comma, or a text without
    // commas, is still read.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// Pads the digits to three and keeps the sign in front of the padding: 7 gives Map007, -12 gives
// Map-012, 1234 gives Map1234.
std::string map_stem(std::int64_t map_no) {
  std::string digits = std::to_string(map_no < 0 ? -map_no : map_no);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return std::string("Map") + (map_no < 0 ? "-" : "") + digits;
}

std::string where(const Entry& spec) {
  return "event " + literal(core::member(spec, "key"));
}

// Returns a reference into `spec`, which must therefore outlive it; the static empty object serves
// an unset block, so callers can look up members without a check.
const Json& spawn_block(const Entry& spec) {
  static const Json empty = Json::object();
  const Json& block = core::member(spec, "spawn");
  if (!core::truthy(block)) return empty;
  if (!block.is_object()) throw TableError(where(spec) + ": spawn is not an object");
  return block;
}

}  // namespace detail

fs::path events_path() {
  std::lock_guard lock(g_mu);
  if (!g_path) {
    const char* v = std::getenv("KS2_EVENTS_PATH");
    // The environment is read once; a later change of the variable has no effect until
    // testing::reset.
    g_path = v && *v ? fs::path(v) : data_dir::file("events.json");
  }
  return *g_path;
}

std::shared_ptr<const Table> events() {
  return table().get();
}

std::optional<Entry> event(std::string_view name) {
  const auto t = events();
  auto it = t->find(std::string(name));
  if (it == t->end()) return std::nullopt;
  // A copy, so the caller's entry stays valid and unchanged across a reload.
  return *it;
}

std::optional<Entry> event_by_id(const Json& event_id) {
  const auto t = events();
  const Json* entry = find_by_id(*t, event_id);
  if (!entry) return std::nullopt;
  return *entry;
}

bool is_set(const Json& entry, std::string_view key) {
  return core::truthy(core::member(entry, key));
}

std::optional<std::int64_t> read_int(const Json& v) {
  return table_value::integer_part(v, {.booleans = true});
}

std::optional<double> read_real(const Json& v) {
  return table_value::real(v, {.booleans = true});
}

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// Unlike text_of it keeps text and numbers apart: the text 5 comes out as '5', the number 5 as 5.
std::string literal(const Json& v) {
  if (v.is_string()) return "'" + v.get<std::string>() + "'";
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

bool is_standing(const Entry& spec) {
  if (spec.is_null()) throw TableError("is_standing: no event entry");
  return is_set(spec, "standing");
}

bool is_prize(const Entry& spec) {
  return is_set(spec, "prize");
}
bool is_on_demand(const Entry& spec) {
  return is_set(spec, "on_demand");
}

std::int64_t min_level(const Entry& spec) {
  if (spec.is_null()) throw TableError("min_level: no event entry");
  const Json& v = core::member(spec, "min_level");
  if (!core::truthy(v)) return 0;
  return id_of(v, detail::where(spec) + ": min_level");
}

std::optional<std::pair<double, std::string>> announce_before(const Entry& spec) {
  const Json& block = core::member(spec, "announce_before");
  if (!core::truthy(block)) return std::nullopt;
  if (!block.is_object()) {
    throw TableError(detail::where(spec) + ": announce_before is not an object");
  }
  const Json& minutes = core::member(block, "minutes");
  const Json& line_v = core::member(block, "line");
  const std::string line = core::truthy(line_v) ? text_of(line_v) : std::string();
  // Unset minutes become 0 and fail the test below, and minutes that do not read also mean no
  // announcement rather than an error. 2.5 minutes give 150 seconds.
  std::optional<double> m = core::truthy(minutes) ? read_real(minutes) : std::optional<double>(0.0);
  if (!m) return std::nullopt;
  const double seconds = *m * 60.0;
  if (seconds > 0 && !line.empty()) return std::pair{seconds, line};
  return std::nullopt;
}

std::optional<std::string> challenge_line(const Json& event_id) {
  const auto key = key_by_id(event_id);
  if (!key) return std::nullopt;
  for (const Question& q : CHALLENGE) {
    if (q.key == *key) return std::string(q.line);
  }
  return std::nullopt;
}

std::pair<std::string, std::string> challenge_choices(const Json& event_id) {
  // An unknown id and an event without answers of its own both end at the default pair; an id that
  // does not read throws from the lookup.
  if (const auto key = key_by_id(event_id)) {
    for (const Choices& c : CHALLENGE_CHOICES) {
      if (c.key == *key) return {std::string(c.yes), std::string(c.no)};
    }
  }
  return {"Yes", "No"};
}

namespace testing {

void reset() {
  {
    // The inner scope releases g_mu before the table is touched, since loading the table takes
    // g_mu in events_path and forget_warnings.
    std::lock_guard lock(g_mu);
    g_path.reset();
    g_warned.clear();
  }
  table().invalidate();
}

}  // namespace testing

}  // namespace ks2::rules::events
