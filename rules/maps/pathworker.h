// Path searches off the calling thread. A search across a large winding grid can take
// most of a second; a caller that must not wait (the world screen's frame) hands it to a
// PathWorker, which answers on its own thread from its own copy of the grid, and takes
// the answer on a later frame. Only the latest request counts: a newer one, or a
// cancel, stops the search of an older one and drops its answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

#include "rules/maps/walkmap.h"

namespace ks2::rules::walkmap {

class PathWorker {
 public:
  // Copies `grid` (with its region labels, when it has them) and starts the thread
  // "path-search", which idles until asked. Its searches run under `limits`.
  explicit PathWorker(const WalkMap& grid, const SearchLimits& limits = {});
  // Stops a running search and joins the thread.
  ~PathWorker();
  PathWorker(const PathWorker&) = delete;
  PathWorker& operator=(const PathWorker&) = delete;

  // Asks for the path from (sx, sy) to (tx, ty), as WalkMap::find_path gives it.
  void request(double sx, double sy, double tx, double ty);
  // Forgets the latest request: its answer is never handed out.
  void cancel();
  // The latest request's path once found (taken once); nothing before.
  std::optional<Path> take();
  // A request waits for its answer.
  bool pending() const;

 private:
  struct Job {
    std::uint64_t id = 0;
    double sx = 0, sy = 0, tx = 0, ty = 0;
  };
  void run(std::stop_token stop);

  WalkMap grid_;  // the thread's own; nothing else touches it
  mutable std::mutex mu_;
  std::condition_variable_any wake_;
  std::optional<Job> job_;                              // waiting to start
  std::optional<std::pair<std::uint64_t, Path>> done_;  // the latest finished search
  std::uint64_t latest_ = 0;                            // the latest request; 0: none wanted
  std::atomic<std::uint64_t> wanted_{0};                // read by the running search
  std::jthread thread_;                                 // last: it reads everything above
};

}  // namespace ks2::rules::walkmap
