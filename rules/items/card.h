// The item card's use line: one line of plain English telling what using an item does,
// for every usable item that is not a restorative (a restorative's line is
// restore_label). The card wraps it and draws it in its green; the client's potion rules
// show the same line as the notice after a timed use. No colour markup of its own.
//
// Figures of exp, talent, gold, contribution and reserves are grouped in threes with
// commas; counts, durations, charges and points are plain; a duration is shown in whole
// minutes or days, the remainder dropped; a share as a whole percent, rounded half to
// even. The unit words never change for a count of one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

// Whom some lines send the player to: an NPC's name and the name of the place it stands
// in (empty when its map has none), as the world's own tables hold them.
struct NpcWhere {
  std::string name;
  std::string place;
};
using NpcLookup = std::function<std::optional<NpcWhere>(std::int64_t npc_id)>;
// Where the lines look NPCs up. Unset (or set empty): the NPC file the server reads
// (rules/npcgate) with the zone table's place names. The client sets its own NPC table,
// which follows the server's synced copy. Set at start-up, before any card is drawn.
void set_npc_lookup(NpcLookup lookup);

// The card's use line of an item type, or nothing when it has none (a restorative, an
// item with no use, or a record whose amount does not fit its kind).
std::optional<std::string> use_label(ItemType type);

}  // namespace ks2::rules::items
