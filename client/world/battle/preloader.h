// The battle art preloader: the battle sheets the next fight will likely need (the
// character's own, its pet's, the party's and the zone's wild species) are queued once
// each; in a setup that reads the packs, one worker thread unpacks each queued sheet out
// of its pack into the unpacked-member cache, and the world's spare frames then open one
// sheet, or decode one frame of its stance bank, per step within a small time budget,
// through the asset store's own caches under the keys the battle sprite reads them by.
//
// Threads: everything but the worker runs on the main thread. The worker shares only the
// queue of paths to unpack and the set of ready paths, each under a lock of its own held
// for one operation; it reads nothing of the asset store but its art root, fixed when the
// store was made. The worker is stopped and joined when the preloader goes: a wait for
// work ends at once, an unpack under way is finished first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/shell/services.h"
#include "core/seam.h"

namespace ks2::client::world::battle {

// The default budget of one pump, in seconds.
inline constexpr double BUDGET_SECONDS = 0.003;
// The most sheets the preloader remembers (asked for, queued, unpacked): past it the oldest
// is forgotten, so numbers from the server can never grow its memory without end. An
// honest fight's sheets (a party, its pets, a zone's species) are a few dozen.
inline constexpr std::size_t MAX_REMEMBERED_SHEETS = 1024;

class Preloader final : public PreloaderApi {
 public:
  // A sheet job: (sheet number, side, facing or nothing).
  using Job = std::tuple<std::int64_t, int, std::optional<int>>;
  struct Options {
    // Whether the art comes from the packs (default: the store's art root is a pack node).
    std::optional<bool> packed;
    // Makes a path's unpacked copy (default: the pack file system's unpack_ahead).
    std::function<void(const assets::vfs::ArtPath&)> unpack;
    // A monotonic clock in seconds (default: the steady clock).
    std::function<double()> clock;
  };

  explicit Preloader(assets::loader::AssetStore& assets);
  Preloader(assets::loader::AssetStore& assets, Options options);
  ~Preloader() override;
  Preloader(const Preloader&) = delete;
  Preloader& operator=(const Preloader&) = delete;

  void want(std::int64_t file, int side, std::optional<int> facing) override;
  // Queues the battle sheets of the map's live wild table (rules::encounters::wild_files,
  // the tables as the server's encounter rules read them; the design's `_read` of the two
  // files is theirs) on the enemy side.
  void want_map(std::int64_t map_number) override;
  bool idle() const override { return _sheets.empty() && _frames.empty(); }
  void pump(double budget = BUDGET_SECONDS) override { steps(budget); }
  // One pump: the number of steps taken (at least one when one is available).
  int steps(double budget = BUDGET_SECONDS);

  static std::string rel_of(std::int64_t file);

  // What the tests watch: the worker, the queues and the paths unpacked.
  KS2_TEST_SEAM bool worker_started() const { return _worker.joinable(); }
  // Whether the worker was asked to stop (the preloader is going).
  KS2_TEST_SEAM bool worker_stopping() const { return _worker.get_stop_token().stop_requested(); }
  KS2_TEST_SEAM std::size_t sheets_waiting() const { return _sheets.size(); }
  KS2_TEST_SEAM std::size_t frames_waiting() const { return _frames.size(); }
  KS2_TEST_SEAM bool ready(const std::string& path) const;

 private:
  std::optional<Job> _next_sheet();
  // Marks `path` unpacked, forgetting the oldest past the cap; under ready_mu_.
  void _mark_ready(std::string path);
  void _unpack_loop(std::stop_token stop);

  assets::loader::AssetStore& assets_;
  Options options_;
  std::deque<Job> _sheets;
  std::deque<std::pair<std::string, int>> _frames;
  std::set<Job> _seen;
  std::deque<Job> seen_order_;  // `_seen` oldest first, for forgetting past the cap
  bool _packed = false;
  assets::vfs::ArtPath install_;

  mutable std::mutex ready_mu_;
  std::set<std::string> _ready;
  std::deque<std::string> ready_order_;  // `_ready` oldest first

  std::mutex todo_mu_;
  std::condition_variable_any todo_cv_;
  std::deque<std::string> _todo;

  std::jthread _worker;  // last: stopped and joined before the queues go
};

}  // namespace ks2::client::world::battle
