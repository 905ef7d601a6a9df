/*
 * Decides whether an item belongs to a quest, from a fixed list, the catalog mark and the collect
 * stages of the quest definitions. The definitions come from a replaceable source, by default
 * quest_table_defs, and pass through two caches: the JSON form of the quest table and the set of
 * collected item types. Both caches compare object identity, not content, so a source must hand
 * out a new object whenever its definitions change.
 */
#include "rules/items/quest.h"

#include <mutex>
#include <unordered_set>

#include "rules/common/table_value.h"
#include "rules/items/detail.h"
#include "rules/quests/definitions.h"

namespace ks2::rules::items {

namespace {

using CollectSet = std::unordered_set<ItemType>;

// Guards g_source alone; the collect cache has its own mutex.
std::mutex g_source_mu;
std::function<QuestDefs()> g_source;

}  // namespace

QuestDefs quest_table_defs() {
  static std::mutex mu;
  static quests::DefsPtr seen;
  static QuestDefs made;
  quests::DefsPtr defs = quests::quest_defs();
  std::lock_guard lock(mu);
  // The first call builds even when the quest rules give null, which yields an empty object.
  // Keeping the old table in seen also stops a new one from reusing its address and passing as
  // unchanged.
  if (!made || defs != seen) {
    auto object = std::make_shared<core::Json>(core::Json::object());
    if (defs) {
      for (const auto& [id, def] : *defs) (*object)[std::to_string(id)] = def;
    }
    seen = std::move(defs);
    made = std::move(object);
  }
  return made;
}

namespace {

QuestDefs quest_defs() {
  std::function<QuestDefs()> source;
  {
    std::lock_guard lock(g_source_mu);
    // Copied under the lock and called after its release, so a slow source does not block others
    // and may itself call set_quest_defs.
    source = g_source;
  }
  return source ? source() : quest_table_defs();
}

// The collect set of the quest definitions seen last, kept until the source hands out
// another definitions object.
std::mutex g_collect_mu;
QuestDefs g_collect_defs;
std::shared_ptr<const CollectSet> g_collect;

// Every item type a collect stage (not marked common) asks for. A stage whose item is
// not an item type is skipped with a warning; the other stages still count.
std::shared_ptr<const CollectSet> collect_items() {
  QuestDefs defs = quest_defs();
  if (!defs || !defs->is_object()) return nullptr;
  {
    std::lock_guard lock(g_collect_mu);
    if (g_collect && g_collect_defs == defs) return g_collect;
  }
  // Built without holding the lock. Two threads may both do the work; each returns its own set and
  // the last one stored is kept.
  auto fresh = [&] {
    auto out = std::make_shared<CollectSet>();
    for (const auto& [id, def] : defs->items()) {
      if (!def.is_object()) continue;
      auto stages = def.find("stages");
      if (stages == def.end() || !stages->is_array()) continue;
      for (const core::Json& stage : *stages) {
        if (!stage.is_object()) continue;
        auto kind = stage.find("kind");
        auto item = stage.find("item");
        if (kind == stage.end() || *kind != "collect" || item == stage.end()) continue;
        if (auto common = stage.find("common"); common != stage.end() && core::truthy(*common)) continue;
        // Wraps a lone item in an array, so "item": 79 and "item": [79, 93] go through the same
        // loop.
        const core::Json one = core::Json::array({*item});
        for (const core::Json& t : item->is_array() ? *item : one) {
          if (auto type = table_value::whole(t)) {
            out->insert(*type);
          } else {
            detail::logger()->warn("quest {}: a collect stage asks for {}, which is not an item type", id,
                                   detail::text_form(t));
          }
        }
      }
    }
    return std::shared_ptr<const CollectSet>(std::move(out));
  }();
  std::lock_guard lock(g_collect_mu);
  g_collect_defs = defs;
  g_collect = fresh;
  return fresh;
}

}  // namespace

void detail::reset_quests() {
  set_quest_defs(nullptr);
}

bool is_marked_quest_item(ItemType type) {
  return std::find(QUEST_ITEMS.begin(), QUEST_ITEMS.end(), type) != QUEST_ITEMS.end() || get(type)->quest;
}

bool is_quest_item(ItemType type) {
  // The cheaper test comes first; the collect set is consulted only for unmarked items.
  if (is_marked_quest_item(type)) return true;
  auto collected = collect_items();
  return collected && collected->contains(type);
}

void set_quest_defs(std::function<QuestDefs()> source) {
  std::lock_guard lock(g_source_mu);
  g_source = std::move(source);
  // Takes g_collect_mu while holding g_source_mu. Code that needs both must keep this order, or
  // two threads could deadlock.
  std::lock_guard collect(g_collect_mu);
  g_collect_defs.reset();
  g_collect.reset();
}

}  // namespace ks2::rules::items
