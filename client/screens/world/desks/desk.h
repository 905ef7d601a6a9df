// A desk of the world screen: the taker of some rows of the session's routing table
// (client/net/session/routes.h), with the notices, boxes and windows those rows open and
// what it holds between passes. The world screen runs a desk's take() when a frame of one
// of its rows arrived, and again on every pass while take() answers that something waits.
#pragma once

#include <span>

#include "client/net/session/routes.h"

namespace ks2::client::screens::world {

class Desk {
 public:
  virtual ~Desk() = default;
  // The takers whose rows this desk answers.
  virtual std::span<const net::session::Taker> takers() const = 0;
  // Takes what the frames of `taker`'s rows filled; false while something of it waits for
  // a later pass.
  virtual bool take(net::session::Taker taker, double dt) = 0;
};

}  // namespace ks2::client::screens::world
