/*
 * Installs item rules that answer from the fake's own maps and sets, and resets the seam when the
 * fake is destroyed. The callbacks hold a pointer to the fake and look things up at call time, so
 * a test may edit items, quest_list, stage_items or retired after construction.
 */
#include "tests/support/item_rules_fake.h"

namespace ks2::test {

FakeItemRules::FakeItemRules() {
  items = {
      {20001, {"Red Potion", true, 99, false}},  {20002, {"Blue Potion", true, 99, false}},
      {30001, {"Iron Sword", false, 1, false}},  {23001, {"Soulstone", false, 1, false}},
      {777, {"Old Letter", false, 1, true}},     {21060, {"Mail", true, 99, false}},
      {40000, {"Town Scroll", true, 20, false}}, {20000, {"Herb", true, 99, false}},
  };
  rules::items_seam::ItemRules r;
  auto find = [this](std::int64_t t) -> const FakeItem* {
    const auto it = items.find(t);
    return it == items.end() ? nullptr : &it->second;
  };
  r.name = [find](std::int64_t t) { return find(t) ? find(t)->name : std::string(); };
  r.is_marked_quest_item = [this, find](std::int64_t t) {
    return quest_list.count(t) > 0 || (find(t) && find(t)->quest_mark);
  };
  // Wider than the marked check by stage_items alone: 555 passes here but not there.
  r.is_quest_item = [this, find](std::int64_t t) {
    return quest_list.count(t) > 0 || (find(t) && find(t)->quest_mark) || stage_items.count(t) > 0;
  };
  r.is_stackable = [find](std::int64_t t) { return find(t) && find(t)->stackable; };
  // An unknown type counts as a single piece: stack of 1, not stackable, empty name.
  r.max_stack = [find](std::int64_t t) -> std::int64_t { return find(t) ? find(t)->max_stack : 1; };
  r.retired_to = [this](std::int64_t t) -> std::optional<std::int64_t> {
    const auto it = retired.find(t);
    if (it == retired.end()) return std::nullopt;
    return it->second;
  };
  r.retire_entry = [this](core::Json& entry) -> std::int64_t {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_number_integer()) return 0;
    // Follows one step only. An entry of type 24 becomes 20000 and returns 1; a second call finds
    // no match and returns 0.
    const auto it = retired.find(entry["type"].get<std::int64_t>());
    if (it == retired.end()) return 0;
    entry["type"] = it->second;
    return 1;
  };
  rules::items_seam::install(std::move(r));
}

FakeItemRules::~FakeItemRules() {
  rules::items_seam::reset();
}

}  // namespace ks2::test
