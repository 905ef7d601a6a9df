// The world screen's frame routing: the rows of the frames the session took since the last
// pass (client/net/session/routes.h), and their takers run in the order the frames
// arrived. A taker that holds something back (a box
// waiting for a quiet moment, payouts held through a fight, the call chime while mail
// waits, a move waiting for the dissolve's end) stays due and runs again on the next pass.
#include "client/screens/world/routing.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;
using enum ns::Taker;

// The takers of the world screen itself are the first ones of the enumeration.
constexpr std::size_t WORLD_TAKERS = static_cast<std::size_t>(Gold) + 1;

}  // namespace

bool is_world_taker(ns::Taker taker) {
  return static_cast<std::size_t>(taker) < WORLD_TAKERS;
}

FrameRouter::Slot FrameRouter::slot_of(ns::Taker taker) {
  switch (taker) {
    case Fireworks:
      return Slot::Fireworks;
    case Fight:
      return Slot::Fight;
    case Relocation:
    case Gold:
      return Slot::AfterFight;
    default:
      return Slot::Notices;
  }
}

void FrameRouter::route_arrivals() {
  auto arrived = world_.link->take_arrivals();
  if (!arrived || !std::exchange(routed_, true)) {
    // The first pass looks at whatever the session held before the world came up, and a
    // link that cannot tell what arrived has every taker look: in the table's order.
    due_.clear();
    for (std::size_t i = 0; i < WORLD_TAKERS; ++i) due_.push_back(static_cast<ns::Taker>(i));
    return;
  }
  for (const ns::Route* row : *arrived) {
    if (!is_world_taker(row->taker)) continue;
    if (std::find(due_.begin(), due_.end(), row->taker) == due_.end()) due_.push_back(row->taker);
  }
}

void FrameRouter::run_due(Slot slot, double dt) {
  for (std::size_t i = 0; i < due_.size();) {
    const ns::Taker taker = due_[i];
    if (slot_of(taker) != slot || !take(taker, dt)) {
      ++i;
      continue;
    }
    due_.erase(due_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

bool FrameRouter::take(ns::Taker taker, double dt) {
  WorldScreen& w = world_;
  if (Desk* desk = w.desks->desk_of[static_cast<std::size_t>(taker)]) return desk->take(taker, dt);
  // The talk box's answers are the one taker of the screen's that no desk answers.
  if (taker == Talk && w.talk) w.talk->take();
  return true;
}

}  // namespace ks2::client::screens::world
