/*
 * Keeps the Mine War's document in one lazily made store, checks its shape, and reads the winner
 * and the leading guild from it. war_store, reload_war, place_war and war_file_fault go through
 * the same module_store object, and check_war_document is handed to it as the store's check.
 */
#include "rules/mines/war.h"

namespace ks2::rules::mines {

namespace {

using core::Json;

store::ModuleStore& module_store() {
  static store::ModuleStore s("KS2_MINE_WAR_PATH", "mine_war.json", [](const std::filesystem::path& path) {
    return store::Options{
        .path = path,
        .logger = "ks2.mines",
        .fill_defaults =
            [](Json& d) {
              // Gives a document without these keys an explicit null, which check_war_document
              // accepts as no champion and no live war.
              if (!d.contains("champion")) d["champion"] = nullptr;
              if (!d.contains("live")) d["live"] = nullptr;
            },
        .check = check_war_document,
        .undo_failed = true,  // a change refused on its failed write is never written later
        .dump = core::DumpOptions{.indent = 2, .ascii = true},
    };
  });
  return s;
}

// Missing or non-integer kills count as 0, which leader treats as not scoring.
std::int64_t kills_of(const Json& entry) {
  const auto it = entry.find("kills");
  return it != entry.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}
double at_of(const Json& entry) {
  const auto it = entry.find("at");
  return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Returns a fragment that starts with a verb, so the caller can put the subject in front: "the
// score of 12 has kills below 0". Missing fields pass; only present ones are checked.
std::string check_entry(const Json& e) {
  if (!e.is_object()) return "is not an object";
  if (e.contains("name") && !e["name"].is_string()) return "has a name that is not a text";
  if (e.contains("kills") && !e["kills"].is_number_integer()) return "has kills that are not a whole number";
  if (e.contains("kills") && e["kills"].get<std::int64_t>() < 0) return "has kills below 0";
  if (e.contains("at") && !e["at"].is_number()) return "has an \"at\" that is not a number";
  return {};
}

}  // namespace

store::Store& war_store() {
  return module_store().get();
}
void reload_war() {
  module_store().reset();
}
void place_war(std::optional<std::filesystem::path> path) {
  module_store().place(std::move(path));
}
std::string war_file_fault() {
  return module_store().fault();
}

std::string check_war_document(const Json& d) {
  if (!d.is_object()) return "not an object";
  if (d.contains("champion") && !d["champion"].is_null()) {
    const Json& c = d["champion"];
    if (const std::string e = check_entry(c); !e.empty()) return "the champion " + e;
    // The guild id is required of the champion alone; in the live scores the guild is the key.
    if (!c.contains("guild") || !c["guild"].is_number_integer()) return "the champion has no whole guild id";
  }
  if (d.contains("live") && !d["live"].is_null()) {
    const Json& live = d["live"];
    if (!live.is_object()) return "\"live\" is not an object";
    if (live.contains("start") && !live["start"].is_number()) return "the live war's start is not a number";
    if (live.contains("scores")) {
      if (!live["scores"].is_object()) return "the live scores are not an object";
      for (const auto& [key, e] : live["scores"].items())
        if (std::string why = check_entry(e); !why.empty()) return why.insert(0, "the score of " + key + " ");
    }
  }
  return {};
}

std::optional<MineChampion> war_champion() {
  return war_store().read([](const Json& d) -> std::optional<MineChampion> {
    const auto it = d.find("champion");
    // A null or empty champion both mean no winner.
    if (it == d.end() || !it->is_object() || it->empty()) return std::nullopt;
    MineChampion c;
    if (const auto g = it->find("guild"); g != it->end() && g->is_number_integer())
      c.guild = g->get<std::int64_t>();
    if (const auto n = it->find("name"); n != it->end() && n->is_string()) c.name = n->get<std::string>();
    return c;
  });
}

std::optional<std::pair<std::string, Json>> leader(const Json& scores) {
  if (!scores.is_object()) return std::nullopt;
  std::optional<Json::const_iterator> best;
  for (auto it = scores.begin(); it != scores.end(); ++it) {
    const Json& entry = *it;
    if (!entry.is_object() || kills_of(entry) <= 0) continue;
    // With 5 kills at 100 and 5 kills at 90, the second guild leads. When the times are equal too,
    // neither test holds and the earlier key stays.
    if (!best || kills_of(entry) > kills_of(**best) ||
        (kills_of(entry) == kills_of(**best) && at_of(entry) < at_of(**best)))
      best = it;
  }
  if (!best) return std::nullopt;
  // The entry is copied, so the answer does not depend on how long scores lives.
  return std::make_pair((*best).key(), **best);
}

}  // namespace ks2::rules::mines
