/*
 * Answers file versions either by asking the disk or from a table that a background thread keeps
 * fresh. The `watching` flag chooses between the two: mtime tests it first, and start raises it
 * only once the thread exists. The thread loops in run: it sleeps, calls refresh, counts the round
 * and wakes those waiting for it. State::mu guards the table and the settings, and is never held
 * during a file-status query, so a slow disk does not block callers whose path is already in the
 * table.
 */
#include "rules/common/filewatch.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"

namespace ks2::rules::filewatch {

namespace {

using Clock = std::chrono::steady_clock;

// One query's answer: the version, or why there is none.
struct Seen {
  std::optional<Version> version;
  // Stored beside the version so that a missing file, too, is answered from the table with its
  // reason.
  std::error_code error;
};

struct State {
  std::mutex mu;  // guards times, started, pause (the design's `_lock`)
  // The design's `_times`, by the path's text.
  std::unordered_map<std::string, Seen> times;
  bool started = false;
  double pause = DEFAULT_INTERVAL;
  // Atomic so that mtime can test it without taking the lock.
  std::atomic<bool> watching{false};
  std::atomic<std::size_t> queries{0};
  bool thread_refused = false;  // a test's stand-in for a system that makes no thread
  // Refreshes done, for the tests' wait.
  std::mutex done_mu;
  std::condition_variable done_cv;
  std::size_t refreshes = 0;
  // Last member: stopped and joined first when the state goes away (the design's `_thread`).
  std::jthread thread;
};

State& state() {
  static State s;
  return s;
}

std::shared_ptr<spdlog::logger> logger() {
  static const auto log = core::log::get("ks2.filewatch");
  return log;
}

// One direct file-status query (the design's `_stat`).
Seen stat_once(const std::string& key) {
  ++state().queries;
  Seen seen;
  seen.version = core::file_stamp(fs::path(key), seen.error);
  return seen;
}

// Copies the keys under the lock, queries the disk without it, then takes it again to store the
// answers. A path that mtime adds in between keeps its own answer and joins the next round.
void refresh(State& s) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(s.mu);
    keys.reserve(s.times.size());
    for (const auto& [key, v] : s.times) keys.push_back(key);
  }
  std::vector<std::pair<std::string, Seen>> fresh;
  fresh.reserve(keys.size());
  for (auto& key : keys) {
    auto v = stat_once(key);
    fresh.emplace_back(std::move(key), v);
  }
  std::lock_guard lock(s.mu);
  for (auto& [key, v] : fresh) s.times[std::move(key)] = v;
}

// The watcher thread's body (design name: _run).
void run(std::stop_token stop, double pause) {
  State& s = state();
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pause));
  std::mutex sleep_mu;
  std::condition_variable_any sleep_cv;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(sleep_mu);
      // The predicate never holds, so the wait returns false after a timeout and after a stop
      // alike; the second test is what leaves the loop. Passing the stop token makes a stop
      // request end the sleep at once, not after a pause of up to an hour.
      if (sleep_cv.wait_for(lock, stop, step, [] { return false; }) || stop.stop_requested()) break;
    }
    // An exception leaving a thread's function would end the process. A failed round is logged,
    // the older answers stay in the table, and the loop goes on.
    try {
      refresh(s);
    } catch (const std::exception& e) {
      logger()->error("filewatch: a refresh failed: {}", e.what());
    } catch (...) {
      logger()->error("filewatch: a refresh failed");
    }
    {
      std::lock_guard lock(s.done_mu);
      // Failed rounds count too, so this says that a round ended, not that the table changed.
      ++s.refreshes;
    }
    s.done_cv.notify_all();
  }
}

std::optional<std::string> process_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<Version> mtime(const fs::path& path) {
  std::error_code ignored;
  return mtime(path, ignored);
}

std::optional<Version> mtime(const fs::path& path, std::error_code& error) {
  State& s = state();
  // The acquire pairs with the release in start. Until the flag is up, nothing is put in the
  // table, since no thread would refresh it.
  if (!s.watching.load(std::memory_order_acquire)) return core::file_stamp(path, error);
  const std::string& key = path.native();
  {
    std::lock_guard lock(s.mu);
    if (auto it = s.times.find(key); it != s.times.end()) {
      error = it->second.error;
      return it->second.version;
    }
  }
  // First request for this path: one direct query, made without the lock. Storing the answer puts
  // the path among the keys that refresh copies from then on.
  Seen seen = stat_once(key);
  error = seen.error;
  std::lock_guard lock(s.mu);
  s.times[key] = seen;
  return seen.version;
}

double interval_from(std::optional<std::string_view> text) {
  if (!text || text->empty()) return DEFAULT_INTERVAL;
  auto v = table_value::real_text(*text);
  if (!v) {
    logger()->warn(
        "KS2_FILEWATCH_SECONDS \"{}\" is not a number of seconds; the data files are checked every {:.1f} s",
        *text, DEFAULT_INTERVAL);
    return DEFAULT_INTERVAL;
  }
  if (*v < MIN_INTERVAL || *v > MAX_INTERVAL) {
    // A setting of 0 is held to 0.05 and one of 5000 to 3600.
    double held = *v < MIN_INTERVAL ? MIN_INTERVAL : MAX_INTERVAL;
    logger()->warn("KS2_FILEWATCH_SECONDS {} is outside {}..{}; the data files are checked every {} s", *v,
                   MIN_INTERVAL, MAX_INTERVAL, held);
    return held;
  }
  return *v;
}

double interval() {
  State& s = state();
  std::lock_guard lock(s.mu);
  return s.pause;
}

void start() {
  State& s = state();
  double pause = 0;
  bool refused = false;
  {
    std::lock_guard lock(s.mu);
    if (s.started) return;
    // Set before the thread is tried, so a start that fails is not tried again by a later call.
    s.started = true;
    s.pause = interval_from(process_env("KS2_FILEWATCH_SECONDS"));
    pause = s.pause;
    refused = s.thread_refused;
  }
  try {
    if (refused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    s.thread = std::jthread(run, pause);
  } catch (const std::system_error& e) {
    // Without a thread the table would never be refreshed: stay with direct queries.
    logger()->error("filewatch: the watcher thread did not start ({}); data file times are read directly",
                    e.what());
    return;
  }
  pthread_setname_np(s.thread.native_handle(), "ks2-filewatch");
  // Raised last: if making the thread throws, the function has already returned and mtime keeps
  // asking the disk.
  s.watching.store(true, std::memory_order_release);
  logger()->info("filewatch: data file times read off the loop every {:.1f} s", pause);
}

bool running() {
  return state().watching.load(std::memory_order_acquire);
}

bool wanted(const EnvLookup& env) {
  auto get = [&](std::string_view name) { return env ? env(name) : process_env(name); };
  // An explicit switch wins over the service test. Other text, such as "yes" or " on" with a
  // space, is neither and falls through to that test.
  const std::string sw = core::text::ascii_lower(get("KS2_FILEWATCH").value_or(""));
  if (sw == "on" || sw == "1") return true;
  if (sw == "off" || sw == "0") return false;
  const auto journal = get("JOURNAL_STREAM");
  const auto port = get("KS2_GAME_PORT");
  return journal && !journal->empty() && (!port || port->empty());
}

namespace testing {

void reset() {
  State& s = state();
  // The thread has to be gone before the table is cleared, or a refresh under way could write its
  // old keys back.
  if (s.thread.joinable()) {
    s.thread.request_stop();
    s.thread.join();
  }
  s.watching.store(false, std::memory_order_release);
  {
    std::lock_guard lock(s.mu);
    s.times.clear();
    s.started = false;
    s.pause = DEFAULT_INTERVAL;
    s.thread_refused = false;
  }
  {
    std::lock_guard lock(s.done_mu);
    s.refreshes = 0;
  }
  s.queries = 0;
}

void refuse_thread() {
  State& s = state();
  std::lock_guard lock(s.mu);
  // Takes effect at the next start that gets past the `started` test, and lasts until reset.
  s.thread_refused = true;
}

std::size_t queries() {
  return state().queries.load();
}

std::size_t refreshes() {
  State& s = state();
  std::lock_guard lock(s.done_mu);
  return s.refreshes;
}

bool wait_refreshes(std::size_t n, std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock lock(s.done_mu);
  // The count is changed and tested under done_mu, so a round that ends just before the wait is
  // not missed, and a count already reached returns at once.
  return s.done_cv.wait_for(lock, timeout, [&] { return s.refreshes >= n; });
}

}  // namespace testing

}  // namespace ks2::rules::filewatch
