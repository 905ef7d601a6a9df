/*
 * Runs searches on one background thread and hands out only the newest answer. A numbered job
 * waits in a single slot under the mutex; the thread takes it, searches unlocked, and posts the
 * path only if that number is still wanted.
 */
#include "rules/maps/pathworker.h"

#include <pthread.h>

namespace ks2::rules::walkmap {

PathWorker::PathWorker(const WalkMap& grid, const SearchLimits& limits) : grid_(grid) {
  grid_.set_limits(limits);
  thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

PathWorker::~PathWorker() {
  thread_.request_stop();
  wake_.notify_all();
  // jthread joins on destruction; the stop hook ends a running search within a few
  // hundred cells.
}

void PathWorker::request(double sx, double sy, double tx, double ty) {
  {
    std::lock_guard lock(mu_);
    ++latest_;
    job_ = Job{latest_, sx, sy, tx, ty};
    done_.reset();
    wanted_.store(latest_);
  }
  wake_.notify_all();
}

void PathWorker::cancel() {
  std::lock_guard lock(mu_);
  ++latest_;
  job_.reset();
  done_.reset();
  // Job ids start at 1, so 0 matches none and a running search stops.
  wanted_.store(0);
}

std::optional<Path> PathWorker::take() {
  std::lock_guard lock(mu_);
  if (!done_ || done_->first != latest_) return std::nullopt;
  Path out = std::move(done_->second);
  done_.reset();
  wanted_.store(0);
  ++latest_;  // answered: nothing more is pending
  return out;
}

bool PathWorker::pending() const {
  std::lock_guard lock(mu_);
  return wanted_.load() != 0;
}

void PathWorker::run(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "path-search");
  while (true) {
    Job job;
    {
      std::unique_lock lock(mu_);
      // False only when stopping with no job waiting; a job still waiting is taken, and the check
      // after its search ends the thread.
      if (!wake_.wait(lock, stop, [this] { return job_.has_value(); })) return;
      job = *job_;
      job_.reset();
    }
    // The atomic lets the search see a newer request without taking the mutex.
    grid_.set_stop([this, &stop, id = job.id] { return stop.stop_requested() || wanted_.load() != id; });
    Path path = grid_.find_path(job.sx, job.sy, job.tx, job.ty);
    std::lock_guard lock(mu_);
    if (stop.stop_requested()) return;
    if (wanted_.load() == job.id) done_ = std::pair{job.id, std::move(path)};
  }
}

}  // namespace ks2::rules::walkmap
