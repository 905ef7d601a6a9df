/*
 * Keeps the war document on the right week and serves registration, edits and the title from it.
 * doc, edit_doc and register_guild turn the moment into a week key, then call roll inside one
 * store edit before they touch the rest. is_off, champion, crown and uncrown skip the roll and act
 * on whichever week is stored. check_document and the defaults go to the store as options, and
 * later code leans on them when it indexes members and reads guild numbers without testing them
 * again.
 */
#include "rules/guildwar/store.h"

#include <cmath>
#include <exception>

#include "core/log.h"
#include "rules/guilds/record.h"
#include "rules/guildwar/calendar.h"

namespace ks2::rules::guildwar {

namespace {

using core::Json;
constexpr const char* LOGGER = "ks2.guildwar";

// The war's store: its document is the design's `_doc`, and its `Store::read` and `edit`
// the design's `_load` with the save.
store::ModuleStore& module_store() {
  static store::ModuleStore s("KS2_GUILD_WAR_PATH", "guild_war.json", [](const std::filesystem::path& path) {
    return store::Options{
        .path = path,
        .logger = LOGGER,
        .fill_defaults =
            [](Json& d) {
              // "claimed" gets no default here: roll creates it, so a reader has to allow for its
              // absence until then.
              if (!d.contains("week")) d["week"] = nullptr;
              if (!d.contains("registered")) d["registered"] = Json::array();
              if (!d.contains("rounds")) d["rounds"] = Json::array();
              if (!d.contains("done")) d["done"] = Json::object();
              if (!d.contains("champion")) d["champion"] = nullptr;
              if (!d.contains("history")) d["history"] = Json::array();
            },
        .check = check_document,
        .undo_failed = true,  // a change refused on its failed write is never written later
        .dump = core::DumpOptions{.indent = 2, .ascii = true},
    };
  });
  return s;
}

// An integer that a 64-bit whole number holds.
bool whole(const Json& v) {
  return v.is_number_integer() && core::as_whole(v).has_value();
}

// Rolls `d` onto `week` when that week is later than the stored one; true when it rolled.
bool roll(Json& d, const std::string& week) {
  const Json& stored = d["week"];
  // A null week, as in a fresh document, skips the comparison and the history, and the document
  // simply takes on `week`.
  if (stored.is_string()) {
    const std::string old = stored.get<std::string>();
    if (old == week) return false;
    if (week < old) {  // ISO dates order as text
      core::log::get(LOGGER)->warn(
          "a moment of war week {} is earlier than the stored week {}; the stored week stands", week, old);
      return false;
    }
    // A week with neither registrations nor rounds leaves no entry, so idle weeks do not push
    // played ones out.
    if (!d["registered"].empty() || !d["rounds"].empty()) {
      Json& history = d["history"];
      // The newest entry goes last and the trim takes from the front: with 8 kept, a ninth push
      // drops the oldest.
      history.push_back(Json{{"week", old}, {"rounds", d["rounds"]}});
      while (history.size() > HISTORY_KEPT) history.erase(history.begin());
    }
  }
  d["week"] = week;
  d["registered"] = Json::array();
  d["rounds"] = Json::array();
  // Emptying "done" also drops an "off" mark, which belonged to the old week; the champion and the
  // history carry over.
  d["done"] = Json::object();
  d["claimed"] = Json::array();
  return true;
}

std::optional<Champion> champion_of(const Json& d) {
  const Json& c = d["champion"];
  if (!c.is_object() || c.empty()) return std::nullopt;
  return Champion{c.value("guild", std::int64_t{-1}), c.value("name", std::string{}),
                  c.value("week", std::string{})};
}

// What is wrong with a stored match record, or the empty text.
std::string match_fault(const Json& m) {
  if (!m.is_object()) return "a match is not an object";
  for (const char* key : {"blue", "red", "winner", "loser"})
    if (m.contains(key) && !m[key].is_null() && !whole(m[key]))
      return std::string("a match's ") + key + " is not a whole number";
  for (const char* key : {"blue_name", "red_name"})
    if (m.contains(key) && !m[key].is_string()) return std::string("a match's ") + key + " is not a text";
  if (m.contains("score")) {
    const Json& s = m["score"];
    if (!s.is_array() || s.size() != 2 || !whole(s[0]) || !whole(s[1]))
      return "a match's score is not two whole numbers";
  }
  if (m.contains("first") && !m["first"].is_null() && !m["first"].is_string())
    return "a match's first is not a side";
  for (const char* key : {"seed", "sides"})
    if (m.contains(key)) {
      if (!m[key].is_object()) return std::string("a match's ") + key + " is not an object";
      for (const auto& [k, v] : m[key].items())
        if (!whole(v)) return std::string("a match's ") + key + " holds " + k + " that is not a whole number";
    }
  return {};
}

}  // namespace

store::Store& war_store() {
  return module_store().get();
}

void reload() {
  module_store().reset();
}

void place(std::optional<std::filesystem::path> path) {
  module_store().place(std::move(path));
}

std::string file_fault() {
  return module_store().fault();
}

// Returns the first fault found. A missing member passes, and each contains test has to come
// before the indexing, since a const document cannot create the absent member.
std::string check_document(const Json& d) {
  if (!d.is_object()) return "not an object";
  if (d.contains("week") && !d["week"].is_null() && !d["week"].is_string()) return "\"week\" is not a text";
  for (const char* key : {"registered", "rounds", "history", "claimed"})
    if (d.contains(key) && !d[key].is_array()) return std::string("\"") + key + "\" is not a list";
  if (d.contains("done") && !d["done"].is_object()) return "\"done\" is not an object";
  // registered and register_guild read "guild" unguarded on the strength of this loop. A missing
  // name becomes null through value and so fails as a non-text.
  if (d.contains("registered"))
    for (const Json& r : d["registered"])
      if (!r.is_object() || !r.contains("guild") || !whole(r["guild"]) ||
          !r.value("name", Json()).is_string())
        return "a registration is not {guild, name, at}";
  if (d.contains("rounds"))
    for (const Json& r : d["rounds"]) {
      if (!r.is_array()) return "a round is not a list";
      for (const Json& m : r)
        if (std::string fault = match_fault(m); !fault.empty()) return fault;
    }
  if (d.contains("claimed"))
    for (const Json& c : d["claimed"])
      if (!c.is_string()) return "a claim is not a text";
  if (d.contains("champion") && !d["champion"].is_null()) {
    const Json& c = d["champion"];
    if (!c.is_object() || !c.contains("guild") || !whole(c["guild"]))
      return "\"champion\" is not {guild, name, week}";
  }
  return {};
}

Json doc(std::optional<double> epoch) {
  const std::string week = week_key(epoch);
  // The lambda returns Json by value, so the caller holds its own copy; `changed` stays false when
  // the week already matched.
  return war_store().edit([&](Json& d, bool& changed) {
    changed = roll(d, week);
    return d;
  });
}

void edit_doc(std::optional<double> epoch, const std::function<bool(Json&)>& f) {
  const std::string week = week_key(epoch);
  std::exception_ptr failed;
  war_store().edit([&](Json& d, bool& changed) {
    changed = roll(d, week);
    // `f` edits a copy made after the roll, so an answer of false or a throw halfway leaves no
    // trace of its edits in `d`.
    Json work = d;
    try {
      if (f(work)) {
        d = std::move(work);
        changed = true;
      }
    } catch (...) {
      // Held back rather than thrown through the store, so that edit ends normally and can still
      // save the roll; the caller gets the exception afterwards.
      failed = std::current_exception();
    }
  });
  if (failed) std::rethrow_exception(failed);
}

bool is_off(std::string_view week) {
  return war_store().read([&](const Json& d) {
    const Json& w = d["week"];
    if (!w.is_string() || w.get<std::string>() != week) return false;
    const auto it = d["done"].find("off");
    return it != d["done"].end() && core::truthy(*it);
  });
}

std::optional<Champion> champion() {
  return war_store().read([](const Json& d) { return champion_of(d); });
}

// The title's week comes from the moment, not from the document, so the two can differ when no
// roll has happened yet.
Champion crown(std::int64_t guild_id, std::string_view name, std::optional<double> epoch) {
  Champion c{guild_id, std::string(name), week_key(epoch)};
  war_store().change([&](Json& d) {
    d["champion"] = Json{{"guild", c.guild}, {"name", c.name}, {"week", c.week}};
  });
  return c;
}

void uncrown() {
  war_store().change([](Json& d) { d["champion"] = nullptr; });
}

bool registered(std::int64_t guild_id, std::optional<double> epoch) {
  const Json d = doc(epoch);
  for (const Json& r : d["registered"])
    if (r["guild"].get<std::int64_t>() == guild_id) return true;
  return false;
}

std::pair<bool, std::string> register_guild(const guilds::Guild& guild, std::optional<double> epoch) {
  // Fixed once, so that the week, the open test and the "at" stamp all speak of the same moment.
  const double now = epoch ? *epoch : clock();
  const std::string week = week_key(now);
  const bool open = registration_open(now);
  return war_store().edit([&](Json& d, bool& changed) -> std::pair<bool, std::string> {
    changed = roll(d, week);
    if (!open) return {false, std::string(REFUSE_REG_CLOSED)};
    Json& list = d["registered"];
    // Tested before the count, so a guild already in a full bracket hears that it is registered,
    // not that there is no room.
    for (const Json& r : list)
      if (r["guild"].get<std::int64_t>() == guild.id) return {false, std::string(REFUSE_REGISTERED)};
    if (list.size() >= SLOTS) return {false, std::string(REFUSE_FULL)};
    // The stamp is rounded to milliseconds: 12.34567 becomes 12346 thousandths, stored as 12.346.
    list.push_back(
        Json{{"guild", guild.id}, {"name", guild.name}, {"at", std::nearbyint(now * 1000.0) / 1000.0}});
    changed = true;
    return {true, guild.name + " is registered for Guild War, the " +
                      ordinal(static_cast<std::int64_t>(list.size())) + " of " + std::to_string(SLOTS) +
                      ". Round 1 is Saturday at 6:00 PM."};
  });
}

std::string ordinal(std::int64_t n) {
  // The added modulus keeps both remainders from going negative for a negative n (-1 gives 99 and
  // 9). 111 has h = 11 and stays "th", while 121 has h = 21 and t = 1 and becomes 121st.
  const std::int64_t h = ((n % 100) + 100) % 100, t = ((n % 10) + 10) % 10;
  const char* suffix = "th";
  if (h < 10 || h > 20) {
    if (t == 1) suffix = "st";
    if (t == 2) suffix = "nd";
    if (t == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

}  // namespace ks2::rules::guildwar
