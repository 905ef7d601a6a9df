#include "server/auth/hasher.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/log.h"
#include "core/text.h"
#include "server/auth/guesses.h"
#include "server/loop.h"

namespace ks2::server::auth {

HashPool::HashPool(int workers, int nice, std::size_t waiting)
    : waiting_(std::max<std::size_t>(1, waiting)), workers_(std::max(1, workers)), nice_(nice) {}

double HashPool::busy_for(Lane lane) const {
  std::lock_guard lock(mutex_);
  const bool stranger = lane == Lane::Stranger;
  // The known lane goes first: a stranger's job waits for every job of both.
  const auto ahead = static_cast<double>(jobs_.size() + (stranger ? strangers_.size() : 0));
  const auto workers = static_cast<double>(stranger ? stranger_share() : static_cast<std::size_t>(workers_));
  return std::max(1.0, std::ceil(ahead * job_seconds_ / workers));
}

HashesBusy::HashesBusy(double seconds)
    : std::runtime_error("the password hashing queue is full just now"), seconds(seconds) {}

std::string busy_text(double seconds) {
  return "The server is busy just now. " + Guesses::try_again_text(seconds);
}

void HashPool::start() {
  threads_.reserve(static_cast<std::size_t>(workers_));
  for (int i = 0; i < workers_; ++i) {
    threads_.emplace_back([this, nice = nice_](std::stop_token stop) {
      if (nice < 0) raise_thread_priority(-nice);
      // This thread alone: a lower priority, and the batch class, are always allowed.
      if (nice > 0) {
        const sched_param batch{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
      }
      work(stop);
    });
    const std::string name = "ks2-hash-" + std::to_string(i);
    pthread_setname_np(threads_.back().native_handle(), name.substr(0, 15).c_str());
  }
}

HashPool::~HashPool() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.request_stop();
  wake_.notify_all();
  threads.clear();  // joins
}

namespace {

// The owner of the jobs this thread submits (HashPool::ForOwner).
thread_local HashPool::Owner submitting_for = 0;

}  // namespace

HashPool::ForOwner::ForOwner(Owner owner) : before_(std::exchange(submitting_for, owner)) {}

HashPool::ForOwner::~ForOwner() {
  submitting_for = before_;
}

bool HashPool::submit(std::function<void()> job, Lane lane) {
  {
    std::lock_guard lock(mutex_);
    std::deque<Job>& queue = lane == Lane::Stranger ? strangers_ : jobs_;
    if (queue.size() >= waiting_) return false;
    if (threads_.empty()) start();
    queue.push_back({submitting_for, std::move(job)});
  }
  // Every worker is woken: one held by the strangers' share lets the next take it.
  wake_.notify_all();
  return true;
}

bool HashPool::known_turn(std::string_view who, double now) {
  std::lock_guard lock(mutex_);
  auto it = turns_.find(who);
  if (it == turns_.end()) {
    // Full buckets are as good as none: they go first, then the longest untouched half.
    if (turns_.size() >= KNOWN_KEPT) {
      std::erase_if(turns_, [&](const auto& kv) {
        return kv.second.left + (now - kv.second.at) / KNOWN_TURN_SECONDS >= KNOWN_TURNS;
      });
      if (turns_.size() >= KNOWN_KEPT) {
        std::vector<double> times;
        times.reserve(turns_.size());
        for (const auto& [k, t] : turns_) times.push_back(t.at);
        auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        std::erase_if(turns_, [cut = *middle](const auto& kv) { return kv.second.at <= cut; });
      }
    }
    it = turns_.emplace(std::string(who), Turns{KNOWN_TURNS, now}).first;
  }
  Turns& t = it->second;
  t.left = std::min(KNOWN_TURNS, t.left + std::max(0.0, now - t.at) / KNOWN_TURN_SECONDS);
  t.at = now;
  if (t.left < 1.0) return false;
  t.left -= 1.0;
  return true;
}

bool HashPool::ready() const {
  return !jobs_.empty() || (!strangers_.empty() && running_strangers_ < stranger_share());
}

std::size_t HashPool::drop(Owner owner) {
  if (owner == 0) return 0;
  std::vector<Job> dropped;  // let go outside the lock: what they hold may wake a waiter
  {
    std::lock_guard lock(mutex_);
    for (std::deque<Job>* queue : {&jobs_, &strangers_})
      for (auto it = queue->begin(); it != queue->end();) {
        if (it->owner == owner) {
          dropped.push_back(std::move(*it));
          it = queue->erase(it);
        } else {
          ++it;
        }
      }
  }
  return dropped.size();
}

void HashPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> job;
    bool stranger = false;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return ready(); })) return;
      stranger = jobs_.empty();
      std::deque<Job>& queue = stranger ? strangers_ : jobs_;
      job = std::move(queue.front().run);
      queue.pop_front();
      if (stranger) ++running_strangers_;
    }
    const auto began = std::chrono::steady_clock::now();
    job();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    {
      std::lock_guard lock(mutex_);
      job_seconds_ = job_seconds_ == 0.0 ? took : 0.9 * job_seconds_ + 0.1 * took;
      if (!stranger) continue;
      --running_strangers_;
    }
    wake_.notify_one();
  }
}

namespace {

Failed or_log(Failed failed) {
  if (failed) return failed;
  return [](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      core::log::get("ks2.auth")->error("a password hash failed: {}", x.what());
    }
  };
}

std::string text_of(std::optional<std::string_view> s) {
  return std::string(s.value_or(""));
}

// Runs `work` on the pool (made at the first call), then `then(result)` on the loop; a
// throw from `work` or from `then` reaches `failed` on the loop instead.
template <class T>
void in_hasher(Accounts& a, std::function<T()> work, std::function<void(T)> then, Failed failed,
               HashPool::Lane lane = HashPool::Lane::Known) {
  EventLoop& loop = a.loop();
  Failed told = or_log(std::move(failed));
  HashPool& pool = a.hasher();
  const bool taken = pool.submit(
      [&loop, work = std::move(work), then = std::move(then), failed = told] {
        try {
          T result = work();
          // What the answer throws on the loop (a write of the store that fails) is the
          // request's failure too: its waiter is told, never left waiting.
          loop.post([then, failed, result = std::move(result)]() mutable {
            try {
              then(std::move(result));
            } catch (...) {
              failed(std::current_exception());
            }
          });
        } catch (...) {
          loop.post([failed, e = std::current_exception()] { failed(e); });
        }
      },
      lane);
  // A full lane: the request fails on the loop as a hash that failed does, nothing hashed,
  // told how long the server is busy.
  if (!taken)
    loop.post([told, busy = HashesBusy(pool.busy_for(lane))] { told(std::make_exception_ptr(busy)); });
}

// A fresh salt drawn on the loop, its hash made on the pool.
void hash_new(Accounts& a, const std::string& password, std::function<void(Hashed)> then, Failed failed,
              HashPool::Lane lane = HashPool::Lane::Known) {
  in_hasher<Hashed>(
      a,
      [salt = a.random().bytes(SALT_BYTES), password, iterations = a.settings().iterations] {
        return Hashed{salt, hash_password(password, salt, iterations)};
      },
      std::move(then), std::move(failed), lane);
}

}  // namespace

void authenticate_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> password, Done done, Failed failed,
                        HashPool::Lane lane) {
  if (!client_text_ok(name) || !client_text_ok(password)) {
    done({REFUSE_LOGIN, {}});
    return;
  }
  std::optional<Json> record = get(a, name);
  const std::string pw = text_of(password);
  if (!record) {
    const int iterations = a.settings().iterations;
    in_hasher<bool>(
        a, [pw, iterations] { return !hash_password(pw, std::string(SALT_BYTES, '\0'), iterations).empty(); },
        [done](bool) {
          done({REFUSE_LOGIN, {}});
        },
        std::move(failed), HashPool::Lane::Stranger);
    return;
  }
  // The known lane is for an account that logs in there: one never verified cannot, and
  // each account has its turns in it (HashPool::known_turn); else it is hashed as a
  // stranger's, so that log-ins a stranger sends over and over to an account of his own,
  // each with its right password, never go before the owner's nor keep strangers' hashes
  // from every thread.
  const auto v = record->find("verified");
  if (lane == HashPool::Lane::Known && (v == record->end() || !v->is_boolean() || !v->get<bool>() ||
                                        !a.hasher().known_turn(key(name), a.clock().now())))
    lane = HashPool::Lane::Stranger;
  const bool absent = !password;
  in_hasher<bool>(
      a,
      [copy = *record, pw, absent] {
        return check_password(copy, absent ? std::nullopt : std::optional(pw));
      },
      [&a, done, k = key(name)](bool good) {
        if (!good) return done({REFUSE_LOGIN, {}});
        // The account as it stands now: gone meanwhile, it no longer logs in.
        std::optional<Json> now = get(a, k);
        if (!now) return done({REFUSE_LOGIN, {}});
        const auto v = now->find("verified");
        const bool verified = v != now->end() && v->is_boolean() && v->get<bool>();
        done({verified ? OK : REFUSE_UNVERIFIED, std::move(now)});
      },
      std::move(failed), lane);
}

std::optional<Answer> register_refused(Accounts& a, std::optional<std::string_view> name,
                                       std::optional<std::string_view> email,
                                       std::optional<std::string_view> password) {
  if (!client_text_ok(name) || !client_text_ok(email) || !client_text_ok(password))
    return Answer{REFUSE_NAME, {}};
  return register_refusal(a, core::text::strip(text_of(name)), core::text::strip(text_of(email)), password);
}

void register_async(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email,
                    std::optional<std::string_view> password, Done done, Failed failed) {
  if (auto refusal = register_refused(a, name, email, password)) {
    done(std::move(*refusal));
    return;
  }
  const std::string n = core::text::strip(text_of(name));
  const std::string e = core::text::strip(text_of(email));
  const std::string pw = text_of(password);
  hash_new(
      a, pw, [&a, done, n, e, pw](Hashed h) { done(register_account(a, n, e, pw, false, h)); },
      std::move(failed), HashPool::Lane::Stranger);
}

void submit_reset_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> code, std::optional<std::string_view> password,
                        DoneCode done, Failed failed, std::optional<std::string_view> address) {
  const std::optional<Json> record = get(a, name);
  if (!record || !check(*record, "reset", code, a.clock().seconds()) ||
      code_spent_for(*record, "reset", address, a.clock().seconds()) || !valid_password(password)) {
    done(submit_reset(a, name, code, password, std::nullopt, address));
    return;
  }
  const std::string n = text_of(name), c = text_of(code), pw = text_of(password);
  const std::optional<std::string> at = address ? std::optional<std::string>(*address) : std::nullopt;
  // A code is spent by the first reset it makes, but resets sent with it at once on many
  // connections are each hashed before any is done: they take the account's turns in the
  // known lane (keyed apart from its log-ins'), the rest the strangers'.
  const HashPool::Lane lane = a.hasher().known_turn("resets " + key(name), a.clock().now())
                                  ? HashPool::Lane::Known
                                  : HashPool::Lane::Stranger;
  hash_new(
      a, pw, [&a, done, n, c, pw, at](Hashed h) { done(submit_reset(a, n, c, pw, h, at)); },
      std::move(failed), lane);
}

}  // namespace ks2::server::auth
