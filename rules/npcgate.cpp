#include "rules/npcgate.h"

#include <cstdlib>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/items/quest.h"
#include "rules/items/shops.h"
#include "rules/common/table_value.h"

namespace ks2::rules::npcgate {

namespace {

using core::Json;
using core::member;

std::int64_t integer(const Json& v, std::string_view what) { return table_value::require_integer_part(v, what); }

// A value as text: a text as it stands, anything else in its JSON form.
std::string text_of(const Json& v) {
  if (v.is_null()) return {};
  return v.is_string() ? v.get<std::string>() : v.dump();
}

const Json& object_or_empty(const Json& v, std::string_view what) {
  static const Json empty = Json::object();
  if (!core::truthy(v)) return empty;
  if (!v.is_object()) throw core::DecodeError(std::string(what) + " is not an object");
  return v;
}

const Json& list_or_empty(const Json& v, std::string_view what) {
  static const Json empty = Json::array();
  if (!core::truthy(v)) return empty;
  if (!v.is_array()) throw core::DecodeError(std::string(what) + " is not a list");
  return v;
}

// The item types of a give_item value: one row or a list of rows; rows without a type count
// for nothing.
void gift_types(const Json& value, std::vector<std::int64_t>& out) {
  const Json one = Json::array({value});
  for (const Json& row : value.is_array() ? value : one) {
    if (!row.is_object() || member(row, "type").is_null()) continue;
    out.push_back(integer(row["type"], "gift type"));
    if (const Json& qty = member(row, "qty"); !qty.is_null()) (void)integer(qty, "gift qty");
  }
}

// The page keys a choice leads to: every goto key's targets (a map's values, a list's items
// or the one value), empty targets passed over.
std::vector<std::string> goto_targets(const Json& choice) {
  std::vector<std::string> out;
  for (auto it = choice.begin(); it != choice.end(); ++it) {
    const std::string& key = it.key();
    if (key != "goto" && key != "goto_random" && !key.ends_with("_goto")) continue;
    const Json& v = it.value();
    const Json one = Json::array({v});
    for (const Json& target : v.is_object() || v.is_array() ? v : one)
      if (core::truthy(target)) out.push_back(text_of(target));
  }
  return out;
}

// The stage an "active:N" condition on `quest` asks for.
std::optional<std::int64_t> asked_stage(const Json& if_quest, std::int64_t quest) {
  const Json& want = member(if_quest, std::to_string(quest));
  if (want.is_null()) return std::nullopt;
  const std::string text = text_of(want);
  const auto colon = text.find(':');
  if (colon == std::string::npos || text.substr(0, colon) != "active") return std::nullopt;
  const std::string tail = text.substr(colon + 1);
  if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos || tail.size() > 18) return std::nullopt;
  return std::stoll(tail);
}

// The items the pages reached from `node` hand out or sell. Each page is walked once: the
// stage a walk carries never changes which pages it reaches or what a road records.
std::vector<std::int64_t> reached_items(const Json& nodes, const std::string& node) {
  std::vector<std::int64_t> found;
  std::set<std::string> seen;
  std::vector<std::string> stack{node};
  while (!stack.empty()) {
    const std::string key = std::move(stack.back());
    stack.pop_back();
    if (!nodes.contains(key) || !seen.insert(key).second) continue;
    const Json& page = nodes[key];
    if (!page.is_object()) throw core::DecodeError("page " + key + " is not an object");
    gift_types(member(page, "give_item"), found);
    for (const Json& choice : list_or_empty(member(page, "choices"), "a page's choices")) {
      if (!choice.is_object()) throw core::DecodeError("a choice of page " + key + " is not an object");
      gift_types(member(choice, "give_item"), found);
      if (const Json& shop = member(choice, "shop"); !shop.is_null()) {
        if (const auto sold = items::shop(integer(shop, "shop")))
          for (const items::StockRow& row : sold->items) found.push_back(row.type);
      }
      for (std::string& target : goto_targets(choice)) stack.push_back(std::move(target));
    }
  }
  return found;
}

struct Cache {
  std::mutex mutex;
  std::optional<core::FileStamp> stamp;
  IndexPtr index;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

const Record* Index::npc(std::int64_t id) const {
  const auto it = at.find(id);
  return it == at.end() ? nullptr : &npcs[it->second].second;
}

std::filesystem::path npcs_path() {
  const char* v = std::getenv(std::string(PATH_VARIABLE).c_str());
  if (v && *v) return v;
  return data_dir::file(NPCS_FILE);
}

std::int64_t map_number(const Json& map) {
  if (!map.is_string()) return 0;
  const std::string& s = map.get_ref<const std::string&>();
  if (s.size() < 4 || s.size() > 21 || core::text::ascii_lower(s.substr(0, 3)) != "map") return 0;
  if (s.find_first_not_of("0123456789", 3) != std::string::npos) return 0;
  return std::stoll(s.substr(3));
}

Obtains obtains_of(const Json& dialogue) {
  Obtains out;
  const Json& nodes = object_or_empty(member(dialogue, "nodes"), "a dialogue's nodes");
  const Json& start = list_or_empty(member(dialogue, "start"), "a dialogue's start");
  std::set<std::int64_t> quests;
  for (const Json& rule : start) {
    if (!rule.is_object()) throw core::DecodeError("an entry rule is not an object");
    const Json& cond = object_or_empty(member(rule, "if_quest"), "an entry rule's if_quest");
    for (auto it = cond.begin(); it != cond.end(); ++it) quests.insert(integer(it.key(), "if_quest quest id"));
  }
  for (std::int64_t quest : quests) {
    for (std::size_t i = 0; i < start.size(); ++i) {
      const auto stage = asked_stage(member(start[i], "if_quest"), quest);
      if (!stage) continue;
      for (std::int64_t type : reached_items(nodes, text_of(member(start[i], "node"))))
        if (items::is_quest_item(type)) out[{quest, type}].emplace(*stage, static_cast<std::int64_t>(i));
    }
  }
  return out;
}

Index build_index(std::string_view text) {
  const Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Index out;
  const Json& npcs = member(doc, "npcs");
  if (!npcs.is_null() && !npcs.is_array()) throw core::DecodeError("\"npcs\" is not a list");
  for (const Json& entry : npcs.is_array() ? npcs : Json::array()) {
    if (!entry.is_object()) throw core::DecodeError("an NPC is not an object");
    if (!entry.contains("id")) throw core::DecodeError("an NPC has no \"id\"");
    const std::int64_t id = integer(entry["id"], "NPC id");
    const Json& dialogue = object_or_empty(member(entry, "dialogue"), "a dialogue");
    Record r;
    r.map = map_number(member(entry, "map"));
    if (const Json& x = member(entry, "x"); !x.is_null()) r.x = integer(x, "x");
    if (const Json& y = member(entry, "y"); !y.is_null()) r.y = integer(y, "y");
    r.name = text_of(member(entry, "name"));
    if (core::truthy(member(entry, "event"))) r.event = text_of(entry["event"]);
    r.start = list_or_empty(member(dialogue, "start"), "a dialogue's start");
    r.obtains = obtains_of(dialogue);
    if (const auto seen = out.at.find(id); seen != out.at.end()) {
      out.npcs[seen->second].second = std::move(r);
    } else {
      out.at.emplace(id, out.npcs.size());
      out.npcs.emplace_back(id, std::move(r));
    }
  }
  return out;
}

IndexPtr index() {
  const std::filesystem::path path = npcs_path();
  const std::optional<core::FileStamp> stamp = core::file_stamp(path);
  if (!stamp) return std::make_shared<const Index>();
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (c.index && c.stamp == stamp) return c.index;
  // A build that fails throws to the caller and leaves the cache as it was.
  auto built = std::make_shared<const Index>(build_index(core::read_file(path)));
  c.stamp = stamp;
  c.index = built;
  return built;
}

std::vector<Road> obtain_roads(std::int64_t quest, std::int64_t item) {
  const IndexPtr idx = index();
  std::vector<Road> out;
  for (const auto& [id, record] : idx->npcs) {
    const auto it = record.obtains.find({quest, item});
    if (it == record.obtains.end()) continue;
    for (const auto& [stage, rule] : it->second) out.push_back(Road{stage, id, rule});
  }
  return out;
}

std::optional<std::int64_t> first_rule(std::int64_t npc_id, const QuestState& quest_state, const Held& held) {
  const IndexPtr idx = index();
  const Record* record = idx->npc(npc_id);
  if (!record) return std::nullopt;
  for (std::size_t i = 0; i < record->start.size(); ++i) {
    const Json& rule = record->start[i];
    bool holds = true;
    const Json& cond = member(rule, "if_quest");
    if (cond.is_object()) {
      for (auto it = cond.begin(); holds && it != cond.end(); ++it) {
        const auto [state, stage] = quest_state(integer(it.key(), "if_quest quest id"));
        const Json& want = it.value();
        if (want == "none" || want == "done" || want == "active") {
          holds = state == want.get<std::string>();
        } else if (want.is_string() && want.get_ref<const std::string&>().starts_with("active:")) {
          holds = state == "active" && stage == integer(want.get<std::string>().substr(7), "if_quest stage");
        } else {
          holds = false;
        }
      }
    }
    if (!holds) continue;
    if (const Json& item = member(rule, "if_item"); !item.is_null()) {
      std::vector<std::int64_t> types;
      const Json one = Json::array({item});
      for (const Json& t : item.is_array() ? item : one) types.push_back(integer(t, "if_item"));
      const Json& count = member(rule, "if_count");
      const std::int64_t need = core::truthy(count) ? integer(count, "if_count") : 1;
      if (held(types) < need) continue;
    }
    return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

namespace testing {
void reset() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.stamp.reset();
  c.index.reset();
}
}  // namespace testing

}  // namespace ks2::rules::npcgate
