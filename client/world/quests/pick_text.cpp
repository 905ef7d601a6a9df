// The placeholders filled from the quest log's picks: suspects, hunt, fetch and treasure.
#include <map>

#include "client/world/quests/placeholders.h"
#include "client/world/zones.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

std::string expand_suspects(std::string text, const QuestLog& log) {
  if (text.find("{suspects:") == std::string::npos) return text;
  // The NPC table once for the call; a later record with the same id wins.
  const auto npcs = npc::all_npcs();
  // The name is returned as a pointer into the NPC table, which the shared pointer above keeps
  // alive for the whole call. Null means no NPC has that id.
  const auto name_of = [&](std::int64_t id) -> const std::string* {
    const std::string* found = nullptr;
    for (const npc::NPCRef& n : *npcs) {
      if (n->npc_id == id) found = &n->name;
    }
    return found;
  };
  return replace_numbered(text, "suspects", [&](std::optional<std::int64_t> qid) {
    std::vector<std::string> runs;
    if (qid) {
      for (const std::int64_t id : log.suspects_of(*qid)) {
        const std::string* name = name_of(id);
        // A suspect missing from the NPC table is shown by number, so the list keeps its length:
        // id 57 gives "#Y#57#E".
        runs.push_back("#Y" + (name ? *name : "#" + std::to_string(id)) + "#E");
      }
    }
    // Reached when the quest id does not read, when no pick was pushed for the quest, or when its
    // suspects are empty.
    if (runs.empty()) return std::string("three of the town's vendors");
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // Only the last name is joined with "or": three runs read "A, B or C", two read "A or B".
      if (i) out += i + 1 == runs.size() ? " or " : ", ";
      out += runs[i];
    }
    return out;
  });
}

std::string expand_hunt(std::string text, const QuestLog& log) {
  if (text.find("{hunt:") == std::string::npos) return text;
  return replace_numbered(text, "hunt", [&](std::optional<std::int64_t> qid) {
    // Reads the pick itself and not target_of(), which would give an errand's current stop for a
    // quest with an errand block. Here the target is a map number, with 0 for none.
    const auto it = qid ? log.picks.find(*qid) : log.picks.end();
    const std::int64_t t = it != log.picks.end() ? it->second.target : 0;
    if (t == 0) return std::string("the place he named");
    return "#Y" + rules::zones::display_label(map_stem(t)) + "#E";
  });
}

std::string expand_fetch(std::string text, const QuestLog& log) {
  if (text.find("{fetch:") == std::string::npos) return text;
  // Taken once, so every match in the text is filled from the same table and the job references
  // below stay valid.
  const QuestTablePtr defs = load_quests();
  return replace_numbered(text, "fetch", [&](std::optional<std::int64_t> qid) {
    const std::string fallback = "whatever he names";
    if (!qid) return fallback;
    const auto it = defs->find(*qid);
    if (it == defs->end()) return fallback;
    const Json& jobs = core::member(it->second.block("fetch"), "jobs");
    const std::optional<std::int64_t> target = log.target_of(*qid);
    // The target counts jobs from 1: with three jobs, 1 to 3 are good, and 0 or 4 shows the
    // fallback. Testing for less than 1 first keeps a negative number out of the unsigned
    // comparison.
    if (!jobs.is_array() || jobs.empty() || !target || *target < 1 ||
        static_cast<std::uint64_t>(*target) > jobs.size()) {
      return fallback;
    }
    const Json& job = jobs[static_cast<std::size_t>(*target - 1)];
    const std::int64_t item = tv::integer_part(core::member(job, "item")).value_or(0);
    const std::int64_t map = tv::integer_part(core::member(job, "map")).value_or(0);
    std::string name = rules::items::get(item)->name;
    // Keeps the sentence whole when the catalog has no name for the item: "it from the beasts of
    // ...".
    if (name.empty()) name = "it";
    return "#Y" + name + "#E from the beasts of #Y" + rules::zones::display_label(map_stem(map)) + "#E";
  });
}

std::string treasure_label(const std::optional<Spot>& spot) {
  if (!spot) return "the spot on your map";
  const std::string stem = map_stem(spot->map);
  // A map number without a zone name is shown by its bare stem, so map 42 reads "Map042 (3,5)" for
  // column 3, row 5.
  const std::string zone =
      zones::zone_name_for_map_number(spot->map) ? rules::zones::display_label(stem) : stem;
  return zone + " (" + std::to_string(spot->col) + "," + std::to_string(spot->row) + ")";
}

std::string expand_treasure(std::string text, const QuestLog& log) {
  if (text.find("{treasure:") == std::string::npos) return text;
  return replace_numbered(text, "treasure", [&](std::optional<std::int64_t> qid) {
    // A bad quest id and a quest without a pushed spot both arrive as no spot, and
    // treasure_label() supplies the one fallback.
    return treasure_label(qid ? log.treasure_of(*qid) : std::nullopt);
  });
}

}  // namespace ks2::client::world::quests
