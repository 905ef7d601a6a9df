// A character's trail: the spots the server accepted for it in the last few seconds, which
// its party's members may jump onto (position.h: `note_spot`, `on_trail`). Kept on its
// record in play (server/world's `Player::trail`).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ks2::server::movement {

// One accepted spot of a character's trail: when, on which map, where (map pixels).
struct TrailSpot {
  double time = 0.0;
  std::int64_t map = 0;
  std::int64_t x = 0, y = 0;
  friend bool operator==(const TrailSpot&, const TrailSpot&) = default;
};
// A trail, oldest first, handed out whole and never changed: a new spot makes a new trail,
// so a member's check that holds the leader's keeps a consistent one.
using Trail = std::shared_ptr<const std::vector<TrailSpot>>;

}  // namespace ks2::server::movement
