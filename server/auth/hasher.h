// The hashing threads, and the three requests that hash (login, registration, password
// reset) as continuations: the cheap checks run on the loop, only the hash goes to a worker
// (with copies of what it needs, never the live record), and the answer comes back to the
// loop, where the synchronous operation checks everything again before anything changes.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/seam.h"
#include "server/auth/codes.h"
#include "server/auth/passwords.h"

namespace ks2::server::auth {

// A fixed number of worker threads named "ks2-hash-<n>", taking jobs in order of arrival.
// Each runs at the nice value `nice` (0 the ordinary priority, above 0 below it; a value
// below 0 where the system allows raising it, else the ordinary priority). At most
// `waiting` jobs wait their turn: a job past them is refused (a flood of hashing requests
// never grows the queue without bound). The destructor lets running jobs end and drops the
// ones not started.
class HashPool {
 public:
  static constexpr std::size_t WAITING = 4096;
  explicit HashPool(int workers, int nice = 0, std::size_t waiting = WAITING);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;
  // Whether the job was taken (false: `waiting` jobs wait already, and it is dropped).
  bool submit(std::function<void()> job);
  KS2_TEST_SEAM std::size_t size() const { return threads_.size(); }

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t waiting_ = WAITING;
  std::vector<std::jthread> threads_;
};

using Done = std::function<void(Answer)>;
using DoneCode = std::function<void(int)>;
// What becomes of a request whose hash failed (logged by default).
using Failed = std::function<void(std::exception_ptr)>;

// Login by name and password: (OK, record), (REFUSE_UNVERIFIED, record) or (REFUSE_LOGIN,
// nothing); a text too long to look at is refused before any hash, and an unknown name
// costs one stand-in hash on the pool, as a wrong password does.
void authenticate_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> password, Done done, Failed failed = {});
// The answer of `register_account` for an unverified account; refused names cost no hash.
void register_async(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email,
                    std::optional<std::string_view> password, Done done, Failed failed = {});
// The answer of `submit_reset`; a wrong code or a bad password costs no hash.
void submit_reset_async(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> code, std::optional<std::string_view> password,
                        DoneCode done, Failed failed = {});

}  // namespace ks2::server::auth
