// An account store in a scratch folder, on a manual loop with a fake clock, a counting
// random source and two PBKDF2 iterations, so that a test hashes in microseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/files.h"
#include "server/auth/accounts.h"
#include "server/auth/hasher.h"
#include "server/auth/passwords.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth::test_fixture {

// Bytes 0, 1, 2 ... continuing from call to call: distinct salts and tokens, repeatable.
class CountingRandom final : public SecureRandom {
 public:
  std::string bytes(std::size_t n) override {
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(next_++);
    return out;
  }

 private:
  std::atomic<unsigned> next_{0};
};

inline constexpr int FAST = 2;

struct Rig {
  test::TempDir dir;
  ManualLoop loop;
  CountingRandom random;
  std::unique_ptr<Accounts> accounts;

  explicit Rig(double save_delay = 3.0, core::AtomicWriteOptions write = {.sync = false}) {
    open(save_delay, write);
  }
  void open(double save_delay = 3.0, core::AtomicWriteOptions write = {.sync = false}) {
    accounts.reset();
    accounts = std::make_unique<Accounts>(
        Settings{
            .path = path(), .save_delay = save_delay, .hash_workers = 2, .iterations = FAST, .write = write},
        loop, random);
  }
  Accounts& operator*() { return *accounts; }
  fs::path path() const { return dir / "data" / "auth.json"; }
  Json file() const { return core::parse_json(core::read_file(path())); }
  std::int64_t now() const { return loop.clock().seconds(); }
  // A registered account, verified unless said otherwise.
  Json add(const std::string& name, const std::string& password = "secret1", bool verified = true) {
    Answer a = register_account(*accounts, name, name + "@example.org", password, verified);
    if (a.code != OK) throw std::runtime_error("registration refused: " + std::to_string(a.code));
    return *a.record;
  }
  // The login door's answer: the hash runs on the pool, the loop carries the answer back.
  Answer log_in(std::optional<std::string_view> name, std::optional<std::string_view> password) {
    std::optional<Answer> got;
    authenticate_async(*accounts, name, password, [&got](Answer a) { got = std::move(a); });
    for (int i = 0; i < 100 && !got; ++i) loop.wait_posted(5.0);
    if (!got) throw std::runtime_error("the login door gave no answer");
    return std::move(*got);
  }
};

// Holds every worker the strangers' lane of `pool` may take with a job that waits for `go`,
// then fills the lane's waiting jobs, so that a stranger's hash asked for now is refused:
// whether the workers took theirs in time.
inline bool fill_strangers_lane(HashPool& pool, const std::shared_future<void>& go) {
  auto holding = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < pool.stranger_share(); ++i)
    if (!pool.submit(
            [holding, go] {
              ++*holding;
              go.wait();
            },
            HashPool::Lane::Stranger))
      return false;
  for (int i = 0; i < 60'000 && *holding < pool.stranger_share(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (pool.submit([] {}, HashPool::Lane::Stranger)) {
  }
  return *holding == pool.stranger_share();
}

}  // namespace ks2::server::auth::test_fixture
