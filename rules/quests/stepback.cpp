/*
 * Works out which active quests depend on an item and how far back a quest must go to get a
 * missing one again. dispose_refusal looks at what a quest handed over or lent, while needed_by
 * and step_back look at the items its stages ask for. step_back lowers a candidate stage pass by
 * pass, asking the NPC gate at each candidate as if the quest already stood there, until a pass
 * asks for no lower stage. The functions share no changing state, and each holds its definitions
 * pointer while it uses references into them.
 */
#include "rules/quests/stepback.h"

#include <algorithm>
#include <map>
#include <set>

#include "rules/common/table_value.h"
#include "rules/items/quest.h"
#include "rules/items/sacks.h"
#include "rules/quests/definitions.h"
#include "rules/quests/fetch.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace {

using core::Json;
using core::member;
using values::figure;
using values::list_of;
using values::whole;

// A quest without a definition reads as an empty object, so lookups in it find nothing and its
// entry can still be examined.
const Json& definition(const Defs& defs, std::int64_t quest_id) {
  static const Json empty = Json::object();
  const Json* def = quest_def(defs, quest_id);
  return def ? *def : empty;
}

bool is_active(const Json& entry) {
  return member(entry, "state") == "active";
}

bool holds(const std::vector<std::int64_t>& items, std::int64_t item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// What an active quest handed over or lent: the errand's parcels (the definition's and the
// entry's own item types), the treasure chart, the lent tool.
std::vector<std::int64_t> handed(const Json& quest, const Json& entry) {
  std::vector<std::int64_t> out;
  for (const Json& p : list_of(member(member(quest, "errand"), "parcels")))
    out.push_back(whole(p, "errand parcel"));
  // Parcels in the entry that are not whole numbers are skipped, whereas a bad parcel in the
  // definition throws. A chart or lent item of 0 counts as none.
  for (const Json& p : list_of(member(entry, "parcels")))
    if (const auto type = table_value::whole(p)) out.push_back(*type);
  if (const std::int64_t chart = figure(member(quest, "treasure"), "item")) out.push_back(chart);
  if (const std::int64_t lent = figure(entry, "lend")) out.push_back(lent);
  return out;
}

}  // namespace

std::optional<std::string> dispose_refusal(const Json& character, std::int64_t item_type) {
  if (std::find(items::SOULSTONES.begin(), items::SOULSTONES.end(), item_type) != items::SOULSTONES.end())
    return std::string(SOULSTONES_KEPT);
  if (item_type == items::PICKAXE) return std::string(PICKAXE_KEPT);
  const Json& table = member(character, "quests");
  if (!table.is_object()) return std::nullopt;
  const DefsPtr defs = quest_defs();
  // The first active quest in table order that handed over the item gives the refusal its name;
  // later ones are not looked at.
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (!is_active(it.value())) continue;
    const Json& quest = definition(*defs, whole(it.key(), "quest id"));
    if (!holds(handed(quest, it.value()), item_type)) continue;
    const Json& name = member(quest, "name");
    const std::string shown = name.is_string() && !name.get_ref<const std::string&>().empty()
                                  ? name.get<std::string>()
                                  : std::string(UNNAMED_QUEST);
    return std::string(STILL_NEEDED) + shown + ".";
  }
  return std::nullopt;
}

std::vector<std::int64_t> needed_by(const Json& character, std::int64_t item_type) {
  std::vector<std::int64_t> out;
  const Json& table = member(character, "quests");
  if (!table.is_object()) return out;
  const DefsPtr defs = quest_defs();
  for (auto it = table.begin(); it != table.end(); ++it) {
    const Json& entry = it.value();
    if (!is_active(entry)) continue;
    const std::int64_t id = whole(it.key(), "quest id");
    const Json& stages = list_of(member(definition(*defs, id), "stages"));
    // Stages already passed no longer need the item. A negative stage is read as 0 before the
    // cast, which would otherwise turn it into a huge index.
    const auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, figure(entry, "stage")));
    for (std::size_t k = from; k < stages.size(); ++k) {
      if (holds(stage_items(stages[k], entry), item_type)) {
        out.push_back(id);
        // One needing stage is enough, and stopping here lists the quest once.
        break;
      }
    }
  }
  return out;
}

StepBack step_back(const Json& character, std::int64_t quest_id, const npcgate::Held& held) {
  const DefsPtr defs = quest_defs();
  const Json& quest = definition(*defs, quest_id);
  const Json& table = member(character, "quests");
  const Json& entry = member(table, std::to_string(quest_id));
  // Errand and treasure quests do not step back; they return no stage and are not stuck.
  if (!is_active(entry) || core::truthy(member(quest, "errand")) || core::truthy(member(quest, "treasure")))
    return {};
  const Json& stages = list_of(member(quest, "stages"));
  const auto count = static_cast<std::int64_t>(stages.size());
  const std::int64_t start = figure(entry, "stage");

  // The roads to an item do not change within one call.
  std::map<std::int64_t, StageRoads> roads;
  // References into a std::map stay valid when more items are inserted, so the result can be held
  // while others are looked up.
  auto roads_to = [&](std::int64_t item) -> const StageRoads& {
    auto it = roads.find(item);
    if (it == roads.end()) it = roads.emplace(item, road_stages(quest_id, quest, item)).first;
    return it->second;
  };
  auto stage_at = [&](std::int64_t k) -> const Json& { return stages[static_cast<std::size_t>(k)]; };

  std::int64_t candidate = start;
  bool stuck = false;
  // Each further pass starts from a lower candidate. For an item needed at stage 3 with its one
  // road at stage 1, a quest at 3 first targets 1; the next pass finds the road there open, keeps
  // 1 and ends.
  for (std::int64_t pass = 0; pass <= count; ++pass) {
    std::int64_t target = candidate;
    // Reset in each pass, so the result tells whether an item is out of reach from the final
    // candidate, not from a stage already left.
    stuck = false;
    std::set<std::int64_t> coming;
    // Items obtainable at the candidate count as one each on top of those held, so a gate rule
    // that asks for one of them can match. The set is captured by reference and grows during the
    // pass.
    const npcgate::Held have = [&](const std::vector<std::int64_t>& types) {
      std::int64_t n = held(types);
      for (std::int64_t t : types) n += coming.count(t) ? 1 : 0;
      return n;
    };
    const npcgate::QuestState quest_state = [&](std::int64_t qid) -> std::pair<std::string, std::int64_t> {
      // The gate must see this quest at the candidate stage, not at its recorded one, or it would
      // judge roads the quest has yet to return to by the wrong stage.
      if (qid == quest_id) return {"active", candidate};
      const Json& other = member(table, std::to_string(qid));
      const Json& state = member(other, "state");
      std::string text = state.is_null()     ? "none"
                         : state.is_string() ? state.get<std::string>()
                                             : state.dump();
      return {std::move(text), figure(other, "stage")};
    };
    for (std::int64_t k = std::max<std::int64_t>(0, candidate); k < count; ++k) {
      for (std::int64_t item : stage_items(stage_at(k), entry)) {
        if (have({item}) > 0) continue;
        const StageRoads& r = roads_to(item);
        // A road ahead, on the way back up to this stage.
        if (r.stages.upper_bound(candidate) != r.stages.upper_bound(k)) continue;
        if (r.stages.count(candidate)) {
          bool opens = false;
          for (const npcgate::Road& road : r.roads) {
            if (road.stage != candidate) continue;
            // A road at the candidate counts only if its rule is the one the gate picks for that
            // NPC now; if another rule is picked, the character would not get the item there.
            if (npcgate::first_rule(road.npc, quest_state, have) == road.rule) {
              opens = true;
              break;
            }
          }
          // A stage with a drop also opens the road when the item is among its own stage items.
          // The range test comes first because the candidate may equal the stage count, where
          // there is no stage to index.
          if (!opens && candidate >= 0 && candidate < count &&
              core::truthy(member(stage_at(candidate), "drop")))
            opens = holds(stage_items(stage_at(candidate), entry), item);
          if (opens) {
            coming.insert(item);
            continue;
          }
        }
        const auto below = r.stages.lower_bound(candidate);
        if (below == r.stages.begin()) {
          stuck = true;
          continue;
        }
        // The nearest road below serves this item, and the lowest of those serves all. If one item
        // has its road at 4 and another at 2, the target is 2, and the road at 4 then lies ahead.
        target = std::min(target, *std::prev(below));
      }
    }
    if (target == candidate) break;
    candidate = target;
  }
  // A stage and stuck can be set together: one missing item may have a road below while another
  // has none.
  return StepBack{candidate != start ? std::optional<std::int64_t>(candidate) : std::nullopt, stuck};
}

std::optional<std::int64_t> step_back_stage(const Json& character, std::int64_t quest_id,
                                            const npcgate::Held& held) {
  return step_back(character, quest_id, held).stage;
}

}  // namespace ks2::rules::quests
