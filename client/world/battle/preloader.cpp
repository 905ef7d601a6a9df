/*
 * Warms the asset store for coming fights in two stages that meet in the set of ready paths.
 * want() turns a new request into a sheet job and, with packed art, hands the sheet's path to the
 * worker, which marks it ready even when unpacking throws a standard exception. steps() picks jobs
 * whose path is ready, opens their sprite and queues the stance frames, which it decodes before
 * opening another sheet.
 */
#include "client/world/battle/preloader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/sprite.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/encounters/tables.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Preloader::Preloader(assets::loader::AssetStore& store) : Preloader(store, Options{}) {}

Preloader::Preloader(assets::loader::AssetStore& store, Options options)
    : assets_(store), options_(std::move(options)), install_(store.install()) {
  // Set in the body because `_packed` is declared before `install_`: in the initializer list it
  // would read a node not built yet.
  _packed = options_.packed ? *options_.packed : install_.node() != nullptr;
  if (!options_.unpack) options_.unpack = [](const assets::vfs::ArtPath& p) { assets::vfs::unpack_ahead(p); };
  if (!options_.clock) options_.clock = steady_seconds;
}

Preloader::~Preloader() {
  if (_worker.joinable()) {
    _worker.request_stop();
    _worker.join();
  }
}

std::string Preloader::rel_of(std::int64_t file) {
  return battle_sheet(file);
}

bool Preloader::ready(const std::string& path) const {
  std::lock_guard lock(ready_mu_);
  return _ready.contains(path);
}

void Preloader::_mark_ready(std::string path) {
  // A path already known stops here, which keeps `ready_order_` free of duplicates, so forgetting
  // its front entry never drops a path listed again further back.
  if (!_ready.insert(path).second) return;
  ready_order_.push_back(std::move(path));
  while (ready_order_.size() > MAX_REMEMBERED_SHEETS) {
    _ready.erase(ready_order_.front());
    ready_order_.pop_front();
  }
}

void Preloader::want(std::int64_t file, int side, std::optional<int> facing) {
  Job job{file, side, facing};
  // The key is the whole job, so one sheet wanted on two sides makes two jobs that share a path.
  if (file == 0 || _seen.contains(job)) return;
  // Past the cap the oldest sheet is forgotten: asked for again, it is queued again.
  _seen.insert(job);
  seen_order_.push_back(job);
  if (seen_order_.size() > MAX_REMEMBERED_SHEETS) {
    _seen.erase(seen_order_.front());
    seen_order_.pop_front();
  }
  _sheets.push_back(job);
  if (_sheets.size() > MAX_REMEMBERED_SHEETS) _sheets.pop_front();
  std::string path = rel_of(file);
  if (!_packed) {
    std::lock_guard lock(ready_mu_);
    _mark_ready(std::move(path));
    return;
  }
  {
    std::lock_guard lock(todo_mu_);
    _todo.push_back(std::move(path));
    if (_todo.size() > MAX_REMEMBERED_SHEETS) _todo.pop_front();
  }
  todo_cv_.notify_one();
  // Started on first need, after the push: the worker tests `_todo` before it sleeps, so the
  // notify above may go unheard without losing the path.
  if (!_worker.joinable()) {
    _worker = std::jthread([this](std::stop_token stop) { _unpack_loop(stop); });
#if defined(__linux__)
    pthread_setname_np(_worker.native_handle(), "preload-unpack");
#endif
  }
}

void Preloader::want_map(std::int64_t map_number) {
  std::vector<std::int64_t> files;
  try {
    files = rules::encounters::wild_files(map_number);
  } catch (const std::exception& e) {
    logger()->warn(
        "the wild table of map {} cannot be used for preloading ({}); its battle art loads when a "
        "fight needs it; check data/encounters.json and data/monsters.json",
        map_number, e.what());
    return;
  }
  for (std::int64_t f : files) want(f, 1, std::nullopt);
}

std::optional<Preloader::Job> Preloader::_next_sheet() {
  std::lock_guard lock(ready_mu_);
  for (auto it = _sheets.begin(); it != _sheets.end(); ++it) {
    // Sheets still waiting for the worker are passed over, so a slow one does not hold up those
    // behind it.
    if (_ready.contains(rel_of(std::get<0>(*it)))) {
      Job job = *it;
      _sheets.erase(it);
      return job;
    }
  }
  return std::nullopt;
}

int Preloader::steps(double budget) {
  const double deadline = options_.clock() + budget;
  int count = 0;
  // The first step ignores the deadline: with a budget of 0.003 s and a first step that takes
  // 0.010 s, one step runs and 1 is returned.
  while (count == 0 || options_.clock() < deadline) {
    if (!_frames.empty()) {
      // Removed before decoding, so a frame that throws is not tried again on the next pump.
      auto [path, index] = std::move(_frames.front());
      _frames.pop_front();
      ++count;
      try {
        assets_.frame_anchored(path, index, assets::vexa::UI_HUE_ROTATION, false, ART_SCALE);
      } catch (const std::exception&) {
        // The fight decodes it again and reports what fails.
      }
      continue;
    }
    auto job = _next_sheet();
    if (!job) break;
    ++count;
    try {
      BattleSprite sprite(assets_, std::get<0>(*job), std::get<1>(*job), std::get<2>(*job));
      for (int i = sprite.stance.start; i < sprite.stance.start + sprite.stance.count; ++i) {
        _frames.emplace_back(sprite.rel, i);
      }
    } catch (const std::exception&) {
      // A sheet that cannot be opened is left to the fight, which shows a placeholder.
    }
  }
  return count;
}

void Preloader::_unpack_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::string path;
    {
      std::unique_lock lock(todo_mu_);
      if (!todo_cv_.wait(lock, stop, [&] { return !_todo.empty(); })) return;
      // Taken under the lock but unpacked outside it, so want() does not block the main thread for
      // the length of an unpack.
      path = std::move(_todo.front());
      _todo.pop_front();
    }
    try {
      options_.unpack(install_ / path);
    } catch (const std::exception& e) {
      logger()->debug("{} was not unpacked ahead ({}); it is read from the pack when needed", path, e.what());
    }
    std::lock_guard lock(ready_mu_);
    // Also reached after a caught failure; otherwise _next_sheet() would keep passing the sheet
    // over and idle() would stay false while it waited.
    _mark_ready(std::move(path));
  }
}

}  // namespace ks2::client::world::battle
