// Following the party leader: the direction of each movement tick toward the member's
// place behind the leader, the stuck rule and the snap onto the leader (follow.cpp).
// Whom to follow is the party desk's, which sets `id`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ks2::client::world::players {
class RemotePlayer;
}

namespace ks2::client::screens::world {

class WorldScreen;

class Follower {
 public:
  explicit Follower(WorldScreen& world) : world_(world) {}
  // The character walks behind a member (the party desk sets whom); design name: _following.
  bool on() const;
  // The direction of this movement tick toward the place behind the leader, or (0, 0) to
  // stand; sets `dist` and records the leader's newest spot.
  std::pair<double, double> dir();
  // One movement tick of the stuck rule; true when it put the member on the leader.
  bool check_stuck();
  // Puts the character on the leader's drawn spot; false when the leader is not on this
  // map. `why` ("stuck", "combat") goes to the log.
  bool snap_to_leader(std::string_view why);
  client::world::players::RemotePlayer* leader_sprite() const;

  std::int64_t id = 0;                            // the member walked behind (_follow_id); 0: nobody
  std::optional<std::pair<double, double>> seen;  // the leader spot last recorded (_follow_seen)
  double dist = 0.0;                              // the distance to this tick's goal; 0 while standing
  double stuck_t = 0.0;                           // seconds of movement ticks without progress
  double stuck_best = 0.0;                        // the distance at the last progress or reset

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
