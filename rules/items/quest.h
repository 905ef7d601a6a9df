// Quest items: the one rule that says whether an item belongs to a quest (and so may not
// be dropped, sold, traded or mailed).
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "core/json.h"
#include "core/seam.h"
#include "rules/items/catalog.h"
#include "rules/items/named.h"

namespace ks2::rules::items {

// Item types that are quest items by themselves (the three pet eggs of PET_EGGS among them).
inline constexpr std::array<ItemType, 17> QUEST_ITEMS{
    79,    93,    108,   123,   PET_EGGS[0], PET_EGGS[1], PET_EGGS[2], 21053, 21054,
    21055, 23001, 23002, 23003, 23004,       23005,       23017,       23019,
};
// The five Soulstones (all in QUEST_ITEMS).
inline constexpr std::array<ItemType, 5> SOULSTONES{23001, 23002, 23003, 23004, 23005};

// Whether the item is a quest item: one of QUEST_ITEMS, marked "quest" in its catalog
// entry, or asked for by a collect stage (not marked "common") of some quest.
bool is_quest_item(ItemType type);
// The narrower reading the sacks and the vault apply: QUEST_ITEMS or the entry's mark.
bool is_marked_quest_item(ItemType type);

// The quest definitions as this rule reads them: a JSON object from quest id to
// definition, of which it reads "stages" ({"kind", "item", "common"}). The same object is
// to be answered until the quest table changes. By default they are the quest rules' own
// table (rules/quests/definitions.h); `set_quest_defs` puts another source in place (nothing: back to
// the quest rules).
using QuestDefs = std::shared_ptr<const core::Json>;
// The quest rules' own table in that form.
QuestDefs quest_table_defs();
KS2_TEST_SEAM void set_quest_defs(std::function<QuestDefs()> source);

}  // namespace ks2::rules::items
