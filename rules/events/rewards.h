// What a won event fight pays one member: the rewards block (the event's own, a place's or
// a band's) turned into the figures the payer takes. Shares of the character's experience to
// next level become `exp` and `pet_exp`, the figures go through the quest curve once (a
// flat block's own figures never do), and a lucky character's loot chances are doubled on
// events with `luck`. Everything else in the block passes through.
#pragma once

#include <optional>

#include "rules/events/table.h"

namespace ks2::rules::events {

// Throws TableError for a figure that does not read (level, reborn, share_reborn, exp,
// pet_exp, the shares), a character record that is not an object, or a block that is not
// an object. `now` is the moment the character's luck is judged at (nothing: the clock).
core::Json scaled_rewards(const Entry& spec, const core::Json& character,
                          const std::optional<core::Json>& rewards = std::nullopt,
                          std::optional<double> now = std::nullopt);

}  // namespace ks2::rules::events
