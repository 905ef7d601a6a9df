// The board store and its maintenance, scoring and ranking.
#include "rules/pvpboard/board.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/pvpboard/internal.h"
#include "rules/pvpboard/week.h"

namespace ks2::rules::pvpboard {

using core::Json;

namespace detail {

std::int64_t count_of(const Json& v) {
  return table_value::integer_part_in(v, 0, POINTS_MAX).value_or(0);
}

std::int64_t id_of(const Json& v) {
  return table_value::integer_part_in(v, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max())
      .value_or(0);
}

std::string text_of(const Json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Reads the rows leniently and returns them best first, so that an index plus one is a place. The
// document must already hold "rows", which the defaults filled in on loading provide.
std::vector<Row> ranking_of(const Json& doc) {
  std::vector<Row> out;
  for (const auto& [key, row] : doc["rows"].items()) {
    const std::int64_t points = count_of(core::member(row, "points"));
    const std::optional<std::int64_t> id = table_value::integer_text(key);
    if (points <= 0 || !id) continue;  // a key that names no character is never shown
    out.push_back(Row{.char_id = *id,
                      .identity = text_of(core::member(row, "identity")),
                      .points = points,
                      .name = text_of(core::member(row, "name")),
                      .at = table_value::real(core::member(row, "at"))});
  }
  // The sort has to be stable: rows equal in points and time then keep the document's order, the
  // last tie-break. A row without a time counts as 0.0 and so goes ahead of later times. Rows of
  // 30 points at 100.5, 30 at 90.0 and 42 at 200.0 come out as 42, then 30 at 90.0, then 30 at
  // 100.5.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (a.points != b.points) return a.points > b.points;
    return a.at.value_or(0.0) < b.at.value_or(0.0);
  });
  return out;
}

// Places start at 1, so the (0, 0) of an absent character cannot be mistaken for a ranked one.
std::pair<std::int64_t, std::int64_t> place_in(const std::vector<Row>& ranked, std::int64_t char_id) {
  for (std::size_t i = 0; i < ranked.size(); ++i)
    if (ranked[i].char_id == char_id) return {ranked[i].points, static_cast<std::int64_t>(i) + 1};
  return {0, 0};
}

// Every field goes through a lenient reader, so a value of the wrong type becomes 0 or empty text
// instead of throwing.
King king_of(const Json& entry) {
  return King{.place = id_of(core::member(entry, "place")),
              .identity = text_of(core::member(entry, "identity")),
              .char_id = id_of(core::member(entry, "char_id")),
              .name = text_of(core::member(entry, "name")),
              .points = count_of(core::member(entry, "points")),
              .week = text_of(core::member(entry, "week"))};
}

// Only the form is checked, not the calendar: "0000-99-99" passes. The fixed width with leading
// zeros is what lets turn() compare week keys as plain text.
bool is_week_key(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// An empty array passes, since there is no entry to fail the test.
bool list_of_objects(const Json& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
}

}  // namespace detail

namespace {

using detail::count_of;
using detail::id_of;
using detail::is_week_key;
using detail::list_of_objects;

// What is wrong with a document's shape, or the empty text.
std::string shape_fault(const Json& doc) {
  // A missing key is no fault here or below, because the defaults are added after this check; only
  // a key that is present with the wrong type is refused.
  if (doc.contains("week") && !doc["week"].is_null() && !is_week_key(doc["week"]))
    return "\"week\" is not null or a date";
  if (doc.contains("rows")) {
    if (!doc["rows"].is_object()) return "\"rows\" is not an object";
    for (const auto& [key, row] : doc["rows"].items()) {
      if (!row.is_object()) return "row " + key + " is not an object";
      // Null points pass, and are later read as 0.
      if (const Json& p = core::member(row, "points");
          !p.is_null() && (!p.is_number() || p.get<double>() < 0))
        return "row " + key + " has points that are not a count";
      // A "beaten" that is not an object is let through, because score_win replaces it with an
      // empty one before using it.
      if (const Json& b = core::member(row, "beaten"); b.is_object()) {
        for (const auto& [enemy, times] : b.items())
          if (!times.is_number() || times.get<double>() < 0)
            return ("row " + key + " has beaten ")
                .append(enemy)
                .append(" a number of times that is not a count");
      }
    }
  }
  for (const char* list : {"last", "owed"})
    if (doc.contains(list) && !list_of_objects(doc[list]))
      return std::string("\"") + list + "\" is not a list of objects";
  return {};
}

// The constructor and file_fault both take their settings from here, so a file is judged by the
// same rules whether it is being used or only examined.
store::Options options_for(fs::path path, core::AtomicWriteOptions write) {
  // Taken before the path is moved into the options, and captured by value below because the
  // callback outlives this call.
  const std::string where = path.string();
  return store::Options{
      .path = std::move(path),
      .logger = "ks2.pvpboard",
      .fill_defaults =
          [where](Json& doc) {
            // The check comes before the edits that follow, so a document of the wrong shape is
            // refused before anything in it is altered.
            if (const std::string fault = shape_fault(doc); !fault.empty()) {
              core::log::get("ks2.pvpboard")
                  ->error(
                      "{} has the wrong shape ({}); it is left as it is and the board refuses every change "
                      "until it is mended or removed",
                      where, fault);
              throw core::DecodeError(where + " has the wrong shape: " + fault);
            }
            doc.erase("wins");
            // From here on all four keys exist, which is why the other operations index them
            // without asking first.
            if (!doc.contains("week")) doc["week"] = nullptr;
            if (!doc.contains("rows")) doc["rows"] = Json::object();
            if (!doc.contains("last")) doc["last"] = Json::array();
            if (!doc.contains("owed")) doc["owed"] = Json::array();
          },
      // A change whose write fails is put back and refused: nothing answered as scored or
      // paid waits in memory for a later save.
      .undo_failed = true,
      .save_delay = 0.0,
      .dump = core::DumpOptions{.indent = 2, .ascii = true},
      .write = std::move(write)};
}

// Seconds since the epoch, with the fraction kept; a caller's own moment takes precedence over the
// clock.
double now_or_clock(std::optional<double> now) {
  if (now) return *now;
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool in_arena(std::optional<std::int64_t> map_no, std::optional<std::pair<double, double>> pos) {
  if (!map_no || !pos || *map_no != ARENA.map) return false;
  const auto [px, py] = *pos;
  // NaN and infinities are turned away before the comparisons, which are meant for real
  // coordinates only.
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  // Cutting toward zero widens the edges by a fraction of a pixel: 2400.9 becomes 2400 and counts,
  // 2401.0 does not, and -0.5 becomes zero and counts.
  const double x = std::trunc(px), y = std::trunc(py);
  return ARENA.x0 <= x && x <= ARENA.x1 && ARENA.y0 <= y && y <= ARENA.y1;
}

std::int64_t points_for(std::int64_t times_before, bool lead) {
  // This test also guards the array index below, so the 3 must stay equal to the length of both
  // point tables. Four wins in a day over the same leader earn 24, 12, 6 and 0; over the same
  // member 6, 3, 1 and 0.
  if (times_before < 0 || times_before >= 3) return 0;
  return (lead ? LEAD_POINTS : MEMBER_POINTS)[static_cast<std::size_t>(times_before)];
}

Board::Board(fs::path path, core::AtomicWriteOptions write)
    : store_(options_for(std::move(path), std::move(write))) {}

std::string Board::file_fault(const fs::path& path) {
  return store::file_fault(options_for(path, {}));
}

void Board::reload() {
  store_.reload();
}

std::int64_t Board::rename_character(std::int64_t char_id, std::string_view new_name) {
  const std::string name = core::text::to_valid_utf8(new_name);
  const std::string key = std::to_string(char_id);
  // Counts the row and each king entry separately: a row, one entry in "last" and two in "owed"
  // make 4.
  const auto renamed = [&](const Json& doc) {
    std::int64_t n = doc["rows"].contains(key) ? 1 : 0;
    for (const char* list : {"last", "owed"})
      for (const Json& e : doc[list]) n += id_of(core::member(e, "char_id")) == char_id ? 1 : 0;
    return n;
  };
  // Counting in a read first means that a character who is not on the board causes no write. The
  // change below takes the store again, so it tests for the row itself instead of relying on this
  // count.
  const std::int64_t count = store_.read(renamed);
  if (count == 0) return 0;
  store_.change([&](Json& doc) {
    if (doc["rows"].contains(key)) doc["rows"][key]["name"] = name;
    for (const char* list : {"last", "owed"})
      for (Json& e : doc[list])
        if (id_of(core::member(e, "char_id")) == char_id) e["name"] = name;
  });
  return count;
}

bool Board::forget_character(std::int64_t char_id) {
  const std::string key = std::to_string(char_id);
  const auto owed_by = [&](const Json& e) { return id_of(core::member(e, "char_id")) == char_id; };
  // Looks only at what may be removed, so a character found solely among last week's kings gives
  // false and nothing is written.
  const bool any = store_.read([&](const Json& doc) {
    return doc["rows"].contains(key) || std::any_of(doc["owed"].begin(), doc["owed"].end(), owed_by);
  });
  if (!any) return false;
  store_.change([&](Json& doc) {
    // The row may be absent when only a prize is owed; erasing a missing key does nothing.
    doc["rows"].erase(key);
    Json kept = Json::array();
    for (const Json& e : doc["owed"])
      if (!owed_by(e)) kept.push_back(e);
    doc["owed"] = std::move(kept);
  });
  return true;
}

std::optional<std::string> Board::week() {
  return store_.read([](const Json& doc) -> std::optional<std::string> {
    if (doc["week"].is_string()) return doc["week"].get<std::string>();
    return std::nullopt;
  });
}

void Board::roll_week(std::optional<double> now) {
  // Any stored week, even a past one, is left alone here, since closing it is the work of turn().
  // The test also spares a write on each scored win.
  if (store_.read([](const Json& doc) { return !doc["week"].is_null(); })) return;
  const std::string key = week_key(now_or_clock(now));
  store_.change([&](Json& doc) {
    // Tested again because another thread may have stamped the board between the read and this
    // change.
    if (doc["week"].is_null()) doc["week"] = key;
  });
}

std::int64_t Board::score_win(std::string_view identity_hex, std::int64_t char_id, std::string_view name,
                              std::span<const Beaten> beaten, std::optional<double> now) {
  // The moment is fixed once, so that the week, the day and the row's time all agree even when the
  // call runs across midnight.
  const double when = now_or_clock(now);
  const std::string identity = core::text::to_valid_utf8(identity_hex);
  const std::string shown = core::text::to_valid_utf8(name);
  const std::string today = day_key(when);
  const std::string key = std::to_string(char_id);
  // The week is stamped before the win is scored, so the points are recorded under a week that
  // turn() can later close.
  roll_week(when);
  return store_.change([&](Json& doc) {
    // The row is edited as a copy and put back at the end of the change.
    Json row = doc["rows"].contains(key) ? doc["rows"][key] : Json::object();
    if (row.empty()) row = Json{{"identity", identity}, {"points", 0}, {"beaten", Json::object()}};
    // A new day clears the counts of beaten characters, which brings back the full points for each
    // of them; the week's points stay.
    if (!row.contains("day") || row["day"] != today) {
      row["beaten"] = Json::object();
      row["day"] = today;
    }
    if (!row.contains("beaten") || !row["beaten"].is_object()) row["beaten"] = Json::object();
    Json& counts = row["beaten"];
    std::int64_t earned = 0;
    // Counts are updated as the loop goes, so an enemy listed twice as leader earns 24 and then
    // 12. A win that earns nothing is still counted.
    for (const Beaten& b : beaten) {
      const std::string enemy = std::to_string(b.enemy_id);
      const std::int64_t before = counts.contains(enemy) ? count_of(counts[enemy]) : 0;
      earned += points_for(before, b.lead);
      counts[enemy] = std::min(before + 1, detail::POINTS_MAX);
    }
    row["identity"] = identity;
    row["name"] = shown;
    // The time moves only when points are earned, so a win worth 0 cannot cost the character a tie
    // already won by being earlier.
    if (earned != 0) {
      row["points"] = std::min(count_of(core::member(row, "points")) + earned, detail::POINTS_MAX);
      // Rounded to the millisecond: 12.3456 is stored as 12.346.
      row["at"] = std::nearbyint(when * 1000.0) / 1000.0;
    }
    doc["rows"][key] = std::move(row);  // an existing key keeps its place
    return earned;
  });
}

std::vector<Row> Board::ranking() {
  return store_.read([](const Json& doc) { return detail::ranking_of(doc); });
}

std::pair<std::int64_t, std::int64_t> Board::place_of(std::int64_t char_id) {
  // Ranks the whole board on each call and then searches the resulting copy.
  return detail::place_in(ranking(), char_id);
}

}  // namespace ks2::rules::pvpboard
