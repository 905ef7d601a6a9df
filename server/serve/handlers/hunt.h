// The star-orb hunt served on the stored record and the hunt's store
// (rules/starorbs), shared by the item use's row (items.cpp) and the position tick
// (movement.cpp):
// - a Gem Tracker with room used from the bag answers the tracker's line for the map and
//   spot the server holds for the character; nothing is spent;
// - the full tracker used at the dragon (its page's two wishes ride the use's target)
//   grants the wish (accounts/trackers): the prize lands in the bag, the tracker is empty
//   again and everyone in play hears of the prize; used anywhere else it says where to take
//   it;
// - a taken position tick of a character holding a tracker with room, on the cell of a
//   standing ball (within RADIUS cells), mounts the ball on the fullest tracker, tells the
//   character, rolls the ball again elsewhere and, when the tracker is full, tells everyone
//   in play.
#pragma once

#include <cstdint>
#include <vector>

#include "server/serve/context.h"
#include "server/serve/session.h"
#include "server/world/players.h"

namespace ks2::server::serve {

// Whether a use of an item of `type` is the hunt's: a Gem Tracker, full or not.
bool hunt_item(std::int64_t type);
// The use of the tracker of `type` in `slot` (the request's target: the wish picked at
// the dragon); its answers go to `ctx.out`.
void hunt_use(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t target);
// What a taken position tick at `at` finds of the hunt: the bag and the line of a ball
// mounted, nothing else. Inside the loop; the line to everyone in play goes out there.
std::vector<Answer> ball_underfoot(const Session& s, Context& ctx, const world::Spot& at);

}  // namespace ks2::server::serve
