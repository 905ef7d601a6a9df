#include "client/gfx/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace ks2::client::gfx {

namespace {

// Workers beside the caller: a frame's scale is memory-bound past four threads.
constexpr unsigned MAX_THREADS = 4;

class BandPool {
 public:
  BandPool() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS) - 1;
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this](std::stop_token st) { serve(st); });
  }

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Whether the pool took the job (false: busy with another caller, or no workers).
  bool run(int y0, int y1, int bands, const std::function<void(int, int)>& work) {
    if (workers_.empty()) return false;
    std::unique_lock caller(calling_, std::try_to_lock);
    if (!caller.owns_lock()) return false;
    {
      std::lock_guard lock(m_);
      job_ = Job{&work, y0, y1, bands};
      next_.store(0);
      done_ = 0;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    take_bands();
    std::unique_lock lock(m_);
    finished_.wait(lock, [&] { return done_ == bands && active_ == 0; });
    job_ = Job{};
    if (error_) std::rethrow_exception(error_);
    return true;
  }

 private:
  struct Job {
    const std::function<void(int, int)>* work = nullptr;
    int y0 = 0, y1 = 0, bands = 0;
  };

  // Takes bands of the current job until none is left; counts them done.
  void take_bands() {
    const Job job = job_;  // set before the workers were woken, fixed until the job ends
    const int rows = job.y1 - job.y0;
    int taken = 0;
    std::exception_ptr error;
    for (int b = next_.fetch_add(1); b < job.bands; b = next_.fetch_add(1)) {
      const int b0 = job.y0 + static_cast<int>(static_cast<std::int64_t>(rows) * b / job.bands);
      const int b1 = job.y0 + static_cast<int>(static_cast<std::int64_t>(rows) * (b + 1) / job.bands);
      try {
        (*job.work)(b0, b1);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
      ++taken;
    }
    std::lock_guard lock(m_);
    done_ += taken;
    if (error && !error_) error_ = error;
  }

  void serve(std::stop_token st) {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(m_);
        if (!wake_.wait(lock, st, [&] { return generation_ != seen && job_.work; })) return;
        seen = generation_;
        ++active_;
      }
      take_bands();
      {
        std::lock_guard lock(m_);
        --active_;
      }
      finished_.notify_all();
    }
  }

  std::mutex calling_;  // one caller's job at a time
  std::mutex m_;
  std::condition_variable_any wake_;
  std::condition_variable finished_;
  Job job_;
  std::atomic<int> next_{0};
  int done_ = 0;
  int active_ = 0;
  std::uint64_t generation_ = 0;
  std::exception_ptr error_;
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

BandPool& pool() {
  static BandPool p;
  return p;
}

}  // namespace

int band_threads() {
  return pool().threads();
}

void for_bands(int y0, int y1, int min_rows, const std::function<void(int, int)>& work) {
  if (y1 <= y0) return;
  const int rows = y1 - y0;
  const int bands = std::min(pool().threads() * 2, rows / std::max(1, min_rows));
  if (bands < 2 || !pool().run(y0, y1, bands, work)) work(y0, y1);
}

}  // namespace ks2::client::gfx
