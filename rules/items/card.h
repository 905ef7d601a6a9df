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

#include <optional>
#include <string>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

// The card's use line of an item type, or nothing when it has none (a restorative, an
// item with no use, or a record whose amount does not fit its kind).
std::optional<std::string> use_label(ItemType type);

}  // namespace ks2::rules::items
