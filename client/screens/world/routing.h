// The world screen's frame routing (routing.cpp): the frames the session took since the
// last pass, each looked up in the session's routing table (client/net/session/routes.h),
// and the takers of their rows run in the order the frames arrived, each at its place in
// the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "client/net/session/routes.h"

namespace ks2::client::screens::world {

class WorldScreen;

// Whether the world screen takes the frames of the taker's rows (the other takers read
// the session on their own).
bool is_world_taker(net::session::Taker taker);

class FrameRouter {
 public:
  // Where in the frame a taker runs: the notices, the fireworks, the fight's entry, and
  // after the fight the server's moves and the purse's chime.
  enum class Slot : std::uint8_t { Notices, Fireworks, Fight, AfterFight };

  explicit FrameRouter(WorldScreen& world) : world_(world) {}
  // Marks the takers of the frames the link reports as due (every one on the first pass
  // and whenever the link cannot tell what arrived).
  void route_arrivals();
  // Runs the due takers of `slot` in order; those done leave the list, a taker that holds
  // something back stays due for the next pass.
  void run_due(Slot slot, double dt);

 private:
  static Slot slot_of(net::session::Taker taker);
  // Runs one taker; false while it holds something back.
  bool take(net::session::Taker taker, double dt);

  WorldScreen& world_;
  std::vector<net::session::Taker> due_;  // each at most once
  bool routed_ = false;                   // the first pass has been routed
};

}  // namespace ks2::client::screens::world
