// The location saves and the deletion of the character in play (location.cpp): the spot
// is reported on a timer while the character moves and at once on every zone load, leader
// snap and way out; a deletion holds the world until the server answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ks2::client::screens::world {

class WorldScreen;

class LocationSaves {
 public:
  explicit LocationSaves(WorldScreen& world) : world_(world) {}
  // Reports the spot: at once when `force`, else only when it changed since the last save.
  void save(bool force);
  // The frame's share of the save timer.
  void tick(double dt);
  // Asks the server to delete the character; nothing while the connection is down.
  void begin_delete();
  // Waits for the delete answer: a refusal keeps the character in the world, a deletion
  // (or no answer in time) logs off.
  void tick_delete(double dt);

  // The spot may be saved: it is one the caller gave (the server's), one the server moved
  // the character to, or one the player walked to. The start zone's default spawn, taken
  // when no place (or no place this client can load) was given, is never saved.
  bool given = false;
  bool dead = false;               // the character was deleted: never saved again
  std::optional<double> deleting;  // seconds left to wait for the delete answer

 private:
  WorldScreen& world_;
  double accum_ = 0.0;
  std::optional<std::array<std::int64_t, 3>> saved_;
};

}  // namespace ks2::client::screens::world
