// The NPC gate's index of the NPC file (npcs.json, the table the client draws its NPCs and
// dialogues from; KS2_NPCS_PATH names another copy), as far as the quest rules ask it:
// where each NPC stands, its entry rules, and the roads its dialogue opens to quest items
// (which entry rule, asking which quest at which stage, leads to a page that hands the item
// out or to a shop that sells it). Server-side rules.
//
// The index is built again on the first call after the file's version (modification time
// to the nanosecond, and size) moves, and handed out as one shared, read-only object. A
// missing file is an empty index; a file that does not build throws core::Error to every
// caller until it is mended (nothing of a failed build is kept or answered). Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace ks2::rules::npcgate {

inline constexpr std::string_view NPCS_FILE = "npcs.json";
inline constexpr std::string_view PATH_VARIABLE = "KS2_NPCS_PATH";

// (quest, item type) -> the (stage, entry rule index) pairs that open a road to the item.
using Obtains = std::map<std::pair<std::int64_t, std::int64_t>, std::set<std::pair<std::int64_t, std::int64_t>>>;

struct Record {
  std::int64_t map = 0;  // the number of a "MapNNN" text; 0 for any other
  std::int64_t x = 0, y = 0;
  std::string name;
  std::string event;
  core::Json start = core::Json::array();  // the dialogue's entry rules, as authored
  Obtains obtains;
};

// NPCs in the order their ids first appear in the file; a later entry with a seen id
// replaces that record in place.
struct Index {
  std::vector<std::pair<std::int64_t, Record>> npcs;
  std::map<std::int64_t, std::size_t> at;  // id -> position in npcs
  const Record* npc(std::int64_t id) const;
};
using IndexPtr = std::shared_ptr<const Index>;

// A road to an item: the stage it starts on, the NPC, the NPC's entry rule.
struct Road {
  std::int64_t stage = 0, npc = 0, rule = 0;
  friend bool operator==(const Road&, const Road&) = default;
};

// The answer of a quest condition for one quest: (state text, stage).
using QuestState = std::function<std::pair<std::string, std::int64_t>(std::int64_t quest)>;
// How many items of the listed types the character holds, all together.
using Held = std::function<std::int64_t(const std::vector<std::int64_t>& types)>;

// KS2_NPCS_PATH when set and not empty, else npcs.json in the data folder.
std::filesystem::path npcs_path();
IndexPtr index();
// The index of a file's text. Throws core::Error when the text is not an NPC file.
Index build_index(std::string_view text);
// The number in a map text: "Map012" 12, "map7" 7; 0 for "Map", "Map12b", "Town3" or a number.
std::int64_t map_number(const core::Json& map);
// The roads one dialogue opens (its entry rules asking a quest for "active:N").
Obtains obtains_of(const core::Json& dialogue);

// Every road to `item` during `quest`, NPCs in index order.
std::vector<Road> obtain_roads(std::int64_t quest, std::int64_t item);
// The first of an NPC's entry rules whose quest and item conditions hold (no other condition
// is read); nothing when none holds or no NPC has the id. Throws core::ValueError for a
// quest id, stage or item type in a rule that is not a whole number.
std::optional<std::int64_t> first_rule(std::int64_t npc_id, const QuestState& quest_state, const Held& held);

namespace testing {
// Forgets the cached index.
void reset();
}  // namespace testing

}  // namespace ks2::rules::npcgate
