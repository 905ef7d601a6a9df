/*
 * Keeps one set of item rules behind a shared pointer and forwards the questions of the bank, mail
 * and trade rules to it. Each forwarding call takes the set through current(), which builds the
 * catalog's answers on first use and again after reset(). has_state is the exception: it goes
 * straight to the items code, so install cannot replace it.
 */
#include "rules/items/seam.h"

#include <memory>
#include <mutex>

#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "rules/items/families.h"
#include "rules/items/quest.h"

namespace ks2::rules::items_seam {

namespace {

// The item catalog's own answers.
ItemRules catalog_rules() {
  ItemRules r;
  r.name = [](ItemType type) {
    const items::EntryPtr entry = items::get_raw(type);
    return entry ? entry->name : std::string();
  };
  r.is_quest_item = [](ItemType type) { return items::is_quest_item(type); };
  r.is_marked_quest_item = [](ItemType type) { return items::is_marked_quest_item(type); };
  r.is_stackable = [](ItemType type) { return items::is_stackable(type); };
  r.max_stack = [](ItemType type) { return items::max_stack(type); };
  r.retired_to = [](ItemType type) { return items::retired_to(type); };
  r.retire_entry = [](core::Json& entry) { return items::retire_entry(entry); };
  r.honor_items = [] {
    std::vector<ItemType> out(items::HONOR_FRAGMENTS.begin(), items::HONOR_FRAGMENTS.end());
    // The flag comes last, after the fragments in their own order.
    out.push_back(items::HONOR_FLAG);
    return out;
  };
  return r;
}

std::mutex g_mutex;
std::shared_ptr<const ItemRules> g_rules;

std::shared_ptr<const ItemRules> current() {
  std::lock_guard lock(g_mutex);
  if (!g_rules) g_rules = std::make_shared<const ItemRules>(catalog_rules());
  // Returned by value, so the caller's share keeps the set alive if install or reset replaces it
  // mid-call. The rule then runs without the lock and may call this seam again.
  return g_rules;
}

}  // namespace

void install(ItemRules rules) {
  // Starting from the full catalog set leaves no member empty, since calling an empty
  // std::function throws. It also means installs do not add up: a second one that sets only
  // max_stack drops the name rule of the first.
  ItemRules base = catalog_rules();
  if (rules.name) base.name = std::move(rules.name);
  if (rules.is_quest_item) base.is_quest_item = std::move(rules.is_quest_item);
  if (rules.is_marked_quest_item) base.is_marked_quest_item = std::move(rules.is_marked_quest_item);
  if (rules.is_stackable) base.is_stackable = std::move(rules.is_stackable);
  if (rules.max_stack) base.max_stack = std::move(rules.max_stack);
  if (rules.retired_to) base.retired_to = std::move(rules.retired_to);
  if (rules.retire_entry) base.retire_entry = std::move(rules.retire_entry);
  if (rules.honor_items) base.honor_items = std::move(rules.honor_items);
  auto next = std::make_shared<const ItemRules>(std::move(base));
  std::lock_guard lock(g_mutex);
  g_rules = std::move(next);
}

void reset() {
  std::lock_guard lock(g_mutex);
  g_rules.reset();
}

std::string name(ItemType type) {
  return current()->name(type);
}
bool is_quest_item(ItemType type) {
  return current()->is_quest_item(type);
}
bool is_marked_quest_item(ItemType type) {
  return current()->is_marked_quest_item(type);
}
bool is_stackable(ItemType type) {
  return current()->is_stackable(type);
}
std::int64_t max_stack(ItemType type) {
  return current()->max_stack(type);
}
std::optional<ItemType> retired_to(ItemType type) {
  return current()->retired_to(type);
}
std::int64_t retire_entry(core::Json& entry) {
  return current()->retire_entry(entry);
}
std::vector<ItemType> honor_items() {
  return current()->honor_items();
}

bool has_state(const core::Json& entry) {
  return items::has_state(entry);
}

}  // namespace ks2::rules::items_seam
