// The look of a presence flush, who sees whom, and the batches it leaves: run on a thread of
// its own (`PresenceThread`), never the loop's, over a snapshot the loop made of the maps due
// (`FlushJob`: each mover's entry and spot, and the receivers on the map with their spots).
// What each receiver was told of each mover (for arrivals and departures) belongs to the
// `Fanout` alone: the loop hands it the changes its own pushes made (`Told`) while no look is
// away, and those made meanwhile once the look is back (players.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/seam.h"
#include "server/world/body.h"

namespace ks2::server::world {

// Who is told of whom on a map: a player is told of the others within its view, the field its
// client draws around its own spot (800 x 600 px) and a margin past each edge, so that a
// figure is known a few steps before it walks into sight and forgotten a few steps after it
// walked out.
inline constexpr std::int64_t VIEW_WIDTH = 800;
inline constexpr std::int64_t VIEW_HEIGHT = 600;
inline constexpr std::int64_t VIEW_MARGIN = 200;
inline constexpr std::int64_t VIEW_REACH_X = VIEW_WIDTH / 2 + VIEW_MARGIN;   // from the spot, either way
inline constexpr std::int64_t VIEW_REACH_Y = VIEW_HEIGHT / 2 + VIEW_MARGIN;  // from the spot, up or down

// A spot of the world: a map and a place on it.
struct Spot {
  std::int64_t map = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};

// Whether a player standing at `eye` has the one at `other` within its view (both ways alike).
inline bool in_view(const Spot& eye, const Spot& other) {
  const std::int64_t dx = eye.x > other.x ? eye.x - other.x : other.x - eye.x;
  const std::int64_t dy = eye.y > other.y ? eye.y - other.y : other.y - eye.y;
  return eye.map == other.map && dx <= VIEW_REACH_X && dy <= VIEW_REACH_Y;
}

// One map's flush as the loop saw it at its beginning.
struct FlushMap {
  std::int64_t map = 0;
  std::shared_ptr<const Tick> tick;  // the movers' entries
  std::vector<std::uint32_t> slot;   // by entry: the mover's slot
  std::vector<Spot> spot;            // by entry: the spot it stood on
  struct Receiver {
    std::int64_t character = 0;
    std::uint32_t slot = 0;
    Spot spot;
    Body told_record;  // the record its map was told last (empty: none, or another map's)
  };
  std::vector<Receiver> seats;  // everyone on the map, lowest first
};
struct FlushJob {
  std::vector<FlushMap> maps;
};

// What the look left one receiver: the departures it is told (the movers' characters), then
// one batch of the records it sees (null: none), each with its character's slot.
struct FlushOut {
  std::int64_t character = 0;
  std::uint32_t slot = 0;
  std::int64_t map = 0;  // the map it was looked at on (0: told departures only, wherever it stands)
  std::vector<std::int64_t> gone;
  std::shared_ptr<Batch> batch;
  std::vector<std::uint32_t> item_slot;  // by item of `batch`
};
struct FlushResult {
  std::vector<FlushOut> outs;
};

// A change of what a receiver was told that the loop made: a record of a mover, its departure,
// everything forgotten (a zone load), or the receiver out of play.
struct Told {
  enum Kind : std::uint8_t { RECORD, GONE, FORGET, LEFT };
  Kind kind = RECORD;
  std::int64_t receiver = 0;
  std::int64_t mover = 0;  // RECORD, GONE
  std::uint32_t slot = 0;  // the mover's
};

class Fanout {
 public:
  // The look of a whole flush: one thread at a time, the one the flush was handed to.
  FlushResult run(const FlushJob& job);
  void apply(const Told& t);
  // Whether `receiver` was told of `mover` and of no departure since.
  KS2_TEST_SEAM bool told_of(std::int64_t receiver, std::int64_t mover) const;
  // Called on the look's thread as each look begins (a test holds the look there).
  KS2_TEST_SEAM std::function<void()> on_look;

 private:
  struct Eye {
    std::unordered_map<std::int64_t, std::uint32_t> told;  // movers told of, with their slots
    std::vector<std::int64_t> told_at;                     // by slot: the mover told of (0: none)
    std::unordered_set<std::int64_t> watchers;             // the receivers told of it
    bool knows(std::uint32_t slot, std::int64_t mover) const {
      return slot < told_at.size() && told_at[slot] == mover;
    }
  };
  void note(std::int64_t receiver, Eye& eye, std::uint32_t slot, std::int64_t mover, bool told_now);
  void forget(std::int64_t receiver);
  void look(const FlushMap& m, FlushResult& out);
  std::unordered_map<std::int64_t, Eye> eyes_;
};

// The thread the looks run on ("ks2-presence"): one flush at a time, its result handed to
// `done` on the same thread (which posts it to the loop). A look that fails is logged and
// hands back an empty result. It runs at the priority of the thread that makes it (the
// loop's, raised). Stopped and joined as it goes; a flush handed to it then is dropped.
class PresenceThread {
 public:
  using Done = std::function<void(FlushResult)>;
  PresenceThread(std::shared_ptr<Fanout> fanout, Done done);
  ~PresenceThread();
  PresenceThread(const PresenceThread&) = delete;
  PresenceThread& operator=(const PresenceThread&) = delete;
  void send(FlushJob job);

 private:
  void run(std::stop_token st);
  std::shared_ptr<Fanout> fanout_;
  Done done_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::optional<FlushJob> job_;  // guarded by mu_
  std::jthread thread_;
};

}  // namespace ks2::server::world
