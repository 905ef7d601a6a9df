// The hashing threads, and the three requests that hash (login, registration, password
// reset) as continuations: the cheap checks run on the loop, only the hash goes to a worker
// (with copies of what it needs, never the live record), and the answer comes back to the
// loop, where the synchronous operation checks everything again before anything changes.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/auth/codes.h"
#include "server/auth/passwords.h"

namespace ks2::server::auth {

// A fixed number of worker threads named "ks2-hash-<n>", taking jobs in order of arrival;
// they start with the first job submitted, so that a server no one logs in to runs none.
// Each runs at the nice value `nice` (0 the ordinary priority, above 0 below it, and then
// as a batch thread, which never preempts the loop or a conversation as it wakes; a value
// below 0 where the system allows raising it, else the ordinary priority). At most
// `waiting` jobs wait their turn in each lane: a job past them is refused (a flood of
// hashing requests never grows the queue without bound). The destructor lets running jobs
// end and drops the ones not started.
//
// Two lanes: a job of the known lane (a log-in from a place or device its account knows,
// a password reset by the mailed code, a PIN) goes before every stranger's; a stranger's
// (a log-in from anywhere else, at a name that may not exist; a registration) runs on at
// most stranger_share() workers at once (all but one of them, at least one), so that
// strangers' hashes, however many, always leave a worker to the known ones. The machine's
// other cores go to play by the workers' priority (`nice`), not by their share.
//
// No thread waits for a hash: the request that asks for one is parked (its connection's
// other requests waiting behind it) and answered when the job's answer comes back, so that
// however many strangers log in, the threads that answer connections stay free. A stranger
// past his lane's `waiting` is told the server is busy and how soon to come back
// (`busy_for`), his try unhashed and uncounted: never that he failed.
//
// A job belongs to the connection it answers: one submitted on a thread inside a `ForOwner`
// scope carries that owner, and `drop(owner)` takes its waiting jobs out unrun (their
// answers are never made; what they hold, a waiter's promise among it, is let go).
class HashPool {
 public:
  static constexpr std::size_t WAITING = 4096;
  using Owner = std::uint64_t;  // 0: no one's
  enum class Lane { Known, Stranger };
  explicit HashPool(int workers, int nice = 0, std::size_t waiting = WAITING);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;
  // Whether the job was taken (false: `waiting` jobs wait already, and it is dropped).
  bool submit(std::function<void()> job, Lane lane = Lane::Known);
  // The jobs of `owner` still waiting, dropped unrun; how many. Callable from any thread.
  std::size_t drop(Owner owner);
  // While it lives, the jobs this thread submits belong to `owner`.
  class ForOwner {
   public:
    explicit ForOwner(Owner owner);
    ~ForOwner();
    ForOwner(const ForOwner&) = delete;
    ForOwner& operator=(const ForOwner&) = delete;

   private:
    Owner before_;
  };
  // About how long, in whole seconds (1 at least), the jobs waiting before one more of
  // `lane` take to start: what a request refused for a full lane is told to wait.
  double busy_for(Lane lane) const;
  // Whether a known-lane hash of `who` (an account's key) may go in the known lane at `now`
  // (seconds): each account has KNOWN_TURNS of them at once, one more every
  // KNOWN_TURN_SECONDS, kept by the account across its connections. One past them goes in
  // the strangers' lane: an account's own log-ins sent over and over (each refused, as
  // another connection holds it) never keep strangers' hashes or another player's from
  // their threads. Past KNOWN_KEPT accounts kept, the longest untouched go. Thread-safe.
  bool known_turn(std::string_view who, double now);
  static constexpr double KNOWN_TURNS = 8;
  static constexpr double KNOWN_TURN_SECONDS = 30;
  static constexpr std::size_t KNOWN_KEPT = 65'536;
  // The workers it has, or will have once its first job comes.
  KS2_TEST_SEAM std::size_t size() const { return static_cast<std::size_t>(workers_); }
  // The most workers strangers' jobs take at once.
  std::size_t stranger_share() const { return static_cast<std::size_t>(std::max(1, workers_ - 1)); }
  // Whether its threads were started (a first job came).
  KS2_TEST_SEAM bool started() const {
    std::lock_guard lock(mutex_);
    return !threads_.empty();
  }
  // The jobs waiting their turn, in all or in `lane`.
  KS2_TEST_SEAM std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + strangers_.size();
  }
  KS2_TEST_SEAM std::size_t waiting(Lane lane) const {
    std::lock_guard lock(mutex_);
    return lane == Lane::Stranger ? strangers_.size() : jobs_.size();
  }

 private:
  void work(std::stop_token stop);
  void start();        // under mutex_
  bool ready() const;  // under mutex_: a job a worker may take now
  struct Job {
    Owner owner = 0;
    std::function<void()> run;
  };

  struct Turns {
    double left = KNOWN_TURNS;
    double at = 0.0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Turns, std::less<>> turns_;  // known_turn's, under mutex_
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;       // the known lane
  std::deque<Job> strangers_;  // the strangers' lane
  std::size_t running_strangers_ = 0;
  std::size_t waiting_ = WAITING;
  double job_seconds_ = 0.0;  // a job's running time, a moving mean (0: none ran yet)
  int workers_ = 1;
  int nice_ = 0;
  std::vector<std::jthread> threads_;
};

// What a hash's request fails with when its lane holds `waiting` jobs already: nothing was
// hashed nor counted, and the server is busy for about `seconds`.
struct HashesBusy : std::runtime_error {
  explicit HashesBusy(double seconds);
  double seconds;
};
// The words a request refused so is told: the server is busy, and when to come back.
std::string busy_text(double seconds);

using Done = std::function<void(Answer)>;
using DoneCode = std::function<void(int)>;
// What becomes of a request whose hash failed (logged by default).
using Failed = std::function<void(std::exception_ptr)>;

// Login by name and password: (OK, record), (REFUSE_UNVERIFIED, record) or (REFUSE_LOGIN,
// nothing); a text too long to look at is refused before any hash, and an unknown name
// costs one stand-in hash on the pool, as a wrong password does, always in the strangers'
// lane; a known name's hash goes in `lane` (the door's: where the try comes from).
void authenticate_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> password, Done done, Failed failed = {},
                        HashPool::Lane lane = HashPool::Lane::Known);
// The refusal `register_async` answers before any hash for the texts as the client sent
// them (too long to look at: REFUSE_NAME; then `register_refusal` of the trimmed ones), or
// nothing when the registration goes on to be hashed.
std::optional<Answer> register_refused(Accounts& a, std::optional<std::string_view> name,
                                       std::optional<std::string_view> email,
                                       std::optional<std::string_view> password);
// The answer of `register_account` for an unverified account; refused names cost no hash,
// and the others' hashes go in the strangers' lane.
void register_async(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email,
                    std::optional<std::string_view> password, Done done, Failed failed = {});
// The answer of `submit_reset` (`address` as its); a wrong code or a bad password costs no
// hash, and the others' go in the known lane while the account has its turns there
// (HashPool::known_turn, kept apart from its log-ins'), else in the strangers'.
void submit_reset_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> code, std::optional<std::string_view> password,
                        DoneCode done, Failed failed = {},
                        std::optional<std::string_view> address = std::nullopt);

}  // namespace ks2::server::auth
