// A small item catalog for the rules that read the item rules through rules/items/seam:
// installed for a test's lifetime, the stand-ins back at its end.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "rules/items/seam.h"

namespace ks2::test {

struct FakeItem {
  std::string name;
  bool stackable = false;
  std::int64_t max_stack = 1;
  bool quest_mark = false;  // the catalog's "quest" mark
};

class FakeItemRules {
 public:
  // Types: 20001 "Red Potion" (stackable, 99), 20002 "Blue Potion" (stackable, 99),
  // 30001 "Iron Sword" (a piece), 23001 "Soulstone" (a listed quest item),
  // 777 "Old Letter" (marked quest), 21060 "Mail" (stackable, 99), 40000 "Town Scroll"
  // (stackable, 20); 555 is asked for by a quest stage only; 24 is retired for 20000.
  FakeItemRules();
  ~FakeItemRules();
  FakeItemRules(const FakeItemRules&) = delete;
  FakeItemRules& operator=(const FakeItemRules&) = delete;

  std::map<std::int64_t, FakeItem> items;
  std::set<std::int64_t> quest_list{23001};
  std::set<std::int64_t> stage_items{555};
  std::map<std::int64_t, std::int64_t> retired{{24, 20000}};
};

}  // namespace ks2::test
