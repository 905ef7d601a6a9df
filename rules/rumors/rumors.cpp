/*
 * Keeps the fixed table of rumours and answers questions about the rumour records a character
 * holds: whether one is still live, who may hear it, how many believers it lacks and what to say
 * of it. The table is built once and searched by item or fight id, while a record is JSON that is
 * read here and not changed. A believed record has no time limit; an unbelieved one lives for a
 * set window after its spread time. The believers needed come from the environment first, then the
 * world's table, then the default.
 */
#include "rules/rumors/rumors.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/announcements.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/titles.h"

namespace ks2::rules::rumors {

namespace {

using core::Json;

// Only the boss is filled in here; {name} stays in the text until line() replaces it.
std::string fight_line(std::string_view boss) {
  return "I heard #Y{name}#E was going to get double experience from fighting " + std::string(boss) + "!";
}

// Members a row doesn't name keep Row's defaults, and ready, fight_count and title_of read those
// as "no fight", "one fight" and "no title". Lookups stop at the first match, so item and fight
// ids should stay unique across rows.
std::vector<Row> build_rows() {
  const std::string first(FIRST_BOSS);
  const std::string second(SECOND_BOSS);
  const std::string place(ASHES_PIT_PLACE);
  std::vector<Row> rows;
  rows.push_back({.item = SURVIVAL_RUMOR,
                  .task = "survival",
                  .line = "I heard #Y{name}#E was going to get double rewards from the Survival Quest!",
                  .label = "The Survival Quest rumour"});
  // Fight 9199 counts for this rumour as well as 9006: for_fight returns 22008 for either.
  rows.push_back({.item = 22008,
                  .task = core::text::ascii_lower(first),
                  .line = fight_line(first),
                  .label = "The " + first + " rumour",
                  .has_fight = true,
                  .fight = 9006,
                  .also = {9199},
                  .fights = 10});
  rows.push_back({.item = 22011,
                  .task = "papa",
                  .line = fight_line(second),
                  .label = "The " + second + " rumour",
                  .has_fight = true,
                  .fight = 9155,
                  .fights = 10});
  const auto vanity = [&](std::int64_t item, const char* line, const char* label, std::int64_t title) {
    rows.push_back({.item = item, .task = "vanity", .line = line, .label = label, .title = title});
  };
  vanity(22002, "I heard #Y{name}#E is the last Casanova!", "The Casanova rumour", 86);
  vanity(22003, "I heard #Y{name}#E is the best looking soul in all the land!", "The beauty rumour", 87);
  vanity(22004, "I heard #Y{name}#E is the strongest warrior there is!", "The warrior rumour", 88);
  vanity(22005, "I heard #Y{name}#E is the kindest, most caring person you could meet!",
         "The kindness rumour", 89);
  const auto windfall = [&](std::int64_t item, const char* task, std::string line, std::string label) {
    rows.push_back({.item = item, .task = task, .line = std::move(line), .label = std::move(label)});
  };
  windfall(ELITE_ARMOR_RUMOR, "elite_armor", "I heard #Y{name}#E found an elite armor!",
           "The elite armor rumour");
  windfall(GOLD_MINE_RUMOR, "gold_mine", "I heard #Y{name}#E fell right into a gold mine!",
           "The gold mine rumour");
  windfall(EXP_GOD_RUMOR, "exp_god", "I heard #Y{name}#E met the EXP god!", "The EXP god rumour");
  windfall(ASHES_PIT_RUMOR, "ashes_pit", "I heard #Y{name}#E found a treasure chest in the " + place + "!",
           "The " + place + " rumour");
  return rows;
}

std::mutex g_believers_mu;
// Two layers: the outer is empty until the environment has been read, the inner is empty when it
// was read and sets no figure. This way an unset variable isn't looked up again at each call.
std::optional<std::optional<std::int64_t>> g_believers;  // the environment's, once read

// The figure KS2_RUMOR_BELIEVERS sets, or nothing when it is unset or empty; text that is
// not a decimal integer is a configuration error.
std::optional<std::int64_t> read_believers() {
  const char* v = std::getenv("KS2_RUMOR_BELIEVERS");
  if (v == nullptr || *v == '\0') return std::nullopt;
  const std::optional<std::int64_t> n = table_value::integer_text(v);
  if (!n) throw core::ValueError(fmt::format("KS2_RUMOR_BELIEVERS must be a whole number, not '{}'", v));
  return *n;
}

// The world's own figure: data/rumors.json's "believers" (a whole number of at least 1), or
// nothing when the world has no such table.
table_file::TableFile<std::optional<std::int64_t>>& believers_table() {
  static table_file::TableFile<std::optional<std::int64_t>> t(
      {.name = std::string(BELIEVERS_TABLE), .logger = "ks2.rumors"},
      [] { return data_dir::file(std::string(BELIEVERS_TABLE)); },
      [](std::string_view bytes) -> std::optional<std::int64_t> {
        const Json doc = core::parse_json(bytes);
        const Json& v = core::member(doc, "believers");
        // No figure is not an error: BELIEVERS() then uses the default. A figure below 1 is
        // refused.
        if (v.is_null()) return std::nullopt;
        const std::int64_t n = table_value::require_whole(v, "believers");
        if (n < 1) throw core::DecodeError("believers must be at least 1");
        return n;
      });
  return t;
}

// Seconds since the clock's epoch, the scale a record's "spread" is compared on. Passing `now`
// lets several checks share one instant.
double now_or_clock(std::optional<double> now) {
  if (now) return *now;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The record's members with their defaults.
double spread_of(const Json& rec) {
  const Json& v = core::member(rec, "spread");
  if (!core::truthy(v)) return 0.0;
  return table_value::require_real(v, "rumour spread");
}
std::int64_t believers_of(const Json& rec) {
  const Json& v = core::member(rec, "believers");
  if (v.is_null()) return 0;
  return table_value::require_integer_part(v, "rumour believers");
}
bool believed(const Json& rec) {
  return core::truthy(core::member(rec, "believed"));
}

std::string label_of(std::int64_t item) {
  const Row* row = spec(item);
  return row && !row->label.empty() ? row->label : std::string("The rumour");
}

std::string plural(std::int64_t n) {
  return n == 1 ? "" : "s";
}

}  // namespace

// The vector is const and lives as long as the program, so the pointers spec() hands out stay
// valid.
const std::vector<Row>& RUMORS() {
  static const std::vector<Row> rows = build_rows();
  return rows;
}

// Reads the variable once; later changes to it go unseen until testing::reset. If the text is no
// whole number this throws and stores nothing, so the next call reads and throws again.
void read_environment() {
  std::lock_guard lock(g_believers_mu);
  if (!g_believers) g_believers = read_believers();
}

std::int64_t BELIEVERS() {
  // Must come before the lock below: read_environment takes the same mutex, which is not
  // recursive.
  read_environment();
  {
    std::lock_guard lock(g_believers_mu);
    if (*g_believers) return **g_believers;
  }
  const auto world = believers_table().get();
  return world && *world ? **world : DEFAULT_BELIEVERS;
}

std::optional<std::string_view> code_line(std::uint32_t code) {
  for (const auto& [c, text] : CODE_LINES) {
    if (c == code) return text;
  }
  return std::nullopt;
}

const Row* spec(std::int64_t item) {
  for (const Row& row : RUMORS()) {
    if (row.item == item) return &row;
  }
  return nullptr;
}

// A row marked has_fight needs a fight id to be ready; a row without that mark is ready as it
// stands. An unknown item never is.
bool ready(std::int64_t item) {
  const Row* row = spec(item);
  return row != nullptr && (!row->has_fight || row->fight.has_value());
}

std::optional<std::int64_t> for_fight(std::int64_t fight_id) {
  for (const Row& row : RUMORS()) {
    // A fight id of 0 never matches here, so it cannot stand for a real fight.
    if (row.fight && *row.fight != 0 && *row.fight == fight_id) return row.item;
    if (std::find(row.also.begin(), row.also.end(), fight_id) != row.also.end()) return row.item;
  }
  return std::nullopt;
}

std::int64_t fight_count(std::int64_t item) {
  const Row* row = spec(item);
  if (row == nullptr || !row->fights) return 1;
  return std::max<std::int64_t>(1, *row->fights);
}

std::int64_t title_of(std::int64_t item) {
  const Row* row = spec(item);
  return row != nullptr && row->title ? *row->title : 0;
}

// The pit's rumour is offered only on the pit's maps, and there it goes to the front; the others
// keep their listed order.
std::vector<std::int64_t> mine_rumors(std::int64_t map) {
  const bool pit = std::find(ASHES_PIT_MAPS.begin(), ASHES_PIT_MAPS.end(), map) != ASHES_PIT_MAPS.end();
  std::vector<std::int64_t> out;
  for (const std::int64_t item : GOLD_MINE_RUMORS) {
    if (item != ASHES_PIT_RUMOR)
      out.push_back(item);
    else if (pit)
      out.insert(out.begin(), item);
  }
  return out;
}

std::string fights_left_line(std::int64_t item, std::int64_t left) {
  const std::string label = label_of(item);
  // Zero or less ends it; 1 gives "1 more fight" and 3 gives "3 more fights".
  if (left <= 0) return label + " has run its course.";
  return label + " doubles your experience for " + std::to_string(left) + " more fight" + plural(left) + ".";
}

std::string line(std::int64_t item, std::string_view name) {
  const Row* row = spec(item);
  const std::string text = row ? row->line : std::string("I heard something about #Y{name}#E.");
  return core::text::replace_all(text, "{name}", name);
}

// The text is looked up by a key made from the item, such as "rumor_22002". The title is passed
// empty for a rumour that grants none.
std::string came_line(std::int64_t item, std::string_view name) {
  std::string title;
  if (const std::int64_t id = title_of(item); id != 0) title = titles::title_name(id);
  return announcements::line("rumor_" + std::to_string(item),
                             {{"name", std::string(name)}, {"title", title}});
}

bool is_live(const Json& rec, std::optional<double> now) {
  if (believed(rec)) return true;
  // The window's end is exclusive: at exactly SPREAD_SECONDS after the spread the rumour is no
  // longer live.
  return now_or_clock(now) - spread_of(rec) < static_cast<double>(SPREAD_SECONDS);
}

std::string standing_line(std::int64_t item, const Json& rec, std::optional<double> now) {
  const std::string label = label_of(item);
  if (believed(rec)) {
    const Json& left = core::member(rec, "fights_left");
    if (!left.is_null()) {
      const std::int64_t n = table_value::require_integer_part(left, "rumour fights_left");
      return label + " is believed: " + std::to_string(n) + " doubled fight" + plural(n) + " left.";
    }
    return label + " is believed and waits to come true.";
  }
  const std::int64_t believers = believers_of(rec);
  const double t = now_or_clock(now);
  // Adding 59 before the division rounds whole seconds up to minutes: 61 seconds left give 120 /
  // 60 = 2, and 60 give 119 / 60, floored to 1.
  const double minutes_raw =
      std::floor((static_cast<double>(SPREAD_SECONDS) - (t - spread_of(rec)) + 59.0) / 60.0);
  // An expired record still shows 1 minute, and the upper cap keeps the cast within the integer's
  // range.
  const std::int64_t minutes = minutes_raw < 1.0 ? 1 : static_cast<std::int64_t>(std::min(minutes_raw, 1e15));
  // Stays at 0 when the believers already exceed the figure needed.
  const std::int64_t needed = std::max<std::int64_t>(0, BELIEVERS() - believers);
  return label + ": " + std::to_string(believers) + " of " + std::to_string(BELIEVERS()) + " believe it, " +
         std::to_string(needed) + " more needed (" + std::to_string(minutes) + " min left).";
}

bool hearable(const Json& rec, std::int64_t voter_id, std::optional<double> now) {
  // Tested first because is_live is true for a believed rumour, which nobody needs to hear any
  // more.
  if (believed(rec)) return false;
  if (!is_live(rec, now)) return false;
  const Json& heard = core::member(rec, "heard");
  if (heard.is_null()) return true;
  if (!heard.is_array()) throw core::ValueError("rumour heard: not a list: " + heard.dump());
  for (const Json& id : heard) {
    if (table_value::require_integer_part(id, "rumour heard") == voter_id) return false;
  }
  return true;
}

std::vector<Standing> standing_rows(const Json& held, std::optional<double> now) {
  // One instant serves every record, so none expires partway through the listing.
  const double t = now_or_clock(now);
  std::vector<std::tuple<double, std::int64_t, std::int64_t>> found;
  if (held.is_object()) {
    for (const auto& [key, rec] : held.items()) {
      // Believed and expired records are skipped before their key is read, so a malformed key
      // throws only on a record that would be listed.
      if (believed(rec) || !is_live(rec, t)) continue;
      const std::optional<std::int64_t> item = table_value::integer_text(key);
      if (!item) throw core::ValueError("rumour key '" + key + "' is not an item id");
      found.emplace_back(spread_of(rec), *item, believers_of(rec));
    }
  } else if (!held.is_null()) {
    throw core::ValueError("rumours: not a mapping: " + held.dump());
  }
  // Tuples sort by spread time, oldest first; equal times fall back to the smaller item id.
  std::sort(found.begin(), found.end());
  std::vector<Standing> out;
  out.reserve(found.size());
  // Read once so that every row is measured against the same figure.
  const std::int64_t need = BELIEVERS();
  for (const auto& [spread, item, believers] : found) {
    out.push_back({item, believers, std::max<std::int64_t>(0, need - believers)});
  }
  return out;
}

namespace testing {
// Forgets only the environment's figure, so the next BELIEVERS() reads the variable again; the
// world's table is left alone.
void reset() {
  std::lock_guard lock(g_believers_mu);
  g_believers.reset();
}
}  // namespace testing

}  // namespace ks2::rules::rumors
