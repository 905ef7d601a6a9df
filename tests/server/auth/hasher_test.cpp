// The doors that hash on the pool: answers come back through the loop, and two requests
// interleaved on the manual loop meet the synchronous checks again.
#include "server/auth/hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "server/auth/guesses.h"
#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Runs the loop until `n` answers came back.
void settle(Rig& r, const int& answers, int n) {
  for (int i = 0; i < 100 && answers < n; ++i) r.loop.wait_posted(5.0);
  ASSERT_EQ(answers, n);
}

// A hash's failure counted among the answers, and among `busy` when its lane was full.
Failed counting_busy(int& answers, int& busy) {
  return [&answers, &busy](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const HashesBusy&) {
      ++busy;
    } catch (...) {  // NOLINT(bugprone-empty-catch): counted as neither
    }
    ++answers;
  };
}

// The jobs waiting their turn are bounded: one past them is refused, and the taken ones run.
TEST(HashPoolQueue, AJobPastTheWaitingOnesIsRefused) {
  HashPool pool(1, 0, 2);
  std::promise<void> started, release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> ran = 0;
  ASSERT_TRUE(pool.submit([&] {
    started.set_value();
    go.wait();
    ++ran;
  }));
  started.get_future().wait();  // the worker holds the first; the queue is empty
  EXPECT_TRUE(pool.submit([&] { ++ran; }));
  EXPECT_TRUE(pool.submit([&] { ++ran; }));
  EXPECT_FALSE(pool.submit([&] { ++ran; })) << "a third waiting job";
  release.set_value();
  for (int i = 0; i < 30000 && ran < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ran, 3);
  EXPECT_TRUE(pool.submit([&] { ++ran; })) << "room again";
}

// Strangers' jobs take every worker but one at once (one when there is one): the known
// lane always has a worker they leave it.
TEST(HashPoolQueue, StrangersLeaveOneWorkerToTheKnownLane) {
  const struct Case {
    int workers;
    std::size_t share;
  } cases[] = {{1, 1}, {2, 1}, {4, 3}, {15, 14}};
  for (const Case& c : cases) EXPECT_EQ(HashPool(c.workers).stranger_share(), c.share) << c.workers;
}

// Strangers' jobs take at most the pool's stranger share of workers at once, and a known
// job waiting with them goes first: with strangers queued on every worker they may take,
// a known job runs at once on another.
TEST(HashPoolQueue, StrangersTakeABoundedShareAndKnownJobsGoFirst) {
  HashPool pool(4);
  ASSERT_EQ(pool.stranger_share(), 3u);
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<int> running = 0, most = 0, strangers = 0;
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(pool.submit(
        [&] {
          const int now = ++running;
          for (int m = most; m < now && !most.compare_exchange_weak(m, now);) {
          }
          go.wait();
          --running;
          ++strangers;
        },
        HashPool::Lane::Stranger));
  for (int i = 0; i < 30000 && running < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::promise<void> known;
  std::future<void> ran = known.get_future();
  ASSERT_TRUE(pool.submit([&] { known.set_value(); }));
  EXPECT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(strangers, 0) << "the known job ran while every stranger waited";
  release.set_value();
  for (int i = 0; i < 30000 && strangers < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(strangers, 6);
  EXPECT_EQ(most, 3);
}

// A stranger's log-in or registration past the strangers' waiting jobs is refused unhashed
// as the server being busy, told about how long the jobs before it take; a known one is not
// held by them, and once the lane has room again a stranger is hashed.
TEST(HashPoolQueue, AStrangerPastHisLaneIsToldTheServerIsBusy) {
  Rig r;
  r.add("Ann");
  HashPool& pool = r.accounts->hasher();
  ASSERT_EQ(pool.stranger_share(), 1u);
  std::promise<void> release;
  ASSERT_TRUE(fill_strangers_lane(pool, release.get_future().share()));
  ASSERT_EQ(pool.waiting(), HashPool::WAITING);
  const double busy = pool.busy_for(HashPool::Lane::Stranger);
  EXPECT_GE(busy, 1.0);
  EXPECT_EQ(busy, std::ceil(busy)) << "whole seconds";

  std::vector<std::optional<double>> refused;
  std::vector<Answer> got;
  int answers = 0;
  const auto failed = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const HashesBusy& b) {
      refused.emplace_back(b.seconds);
    } catch (...) {
      refused.emplace_back(std::nullopt);
    }
    ++answers;
  };
  const auto done = [&](Answer a) {
    got.push_back(std::move(a));
    ++answers;
  };
  authenticate_async(*r, "nobody", "secret1", done, failed, HashPool::Lane::Stranger);
  authenticate_async(*r, "ann", "secret1", done, failed, HashPool::Lane::Stranger);
  register_async(*r, "Bea", "bea@b.c", "secret1", done, failed);
  authenticate_async(*r, "ann", "secret1", done, failed, HashPool::Lane::Known);
  settle(r, answers, 4);
  EXPECT_EQ(refused, (std::vector<std::optional<double>>(3, busy)));
  ASSERT_EQ(got.size(), 1u) << "the known lane is not the strangers'";
  EXPECT_EQ(got[0].code, OK);
  // Busy is not failing: the words say when to come back and blame no one's attempts.
  EXPECT_EQ(busy_text(busy), "The server is busy just now. " + Guesses::try_again_text(busy));
  EXPECT_EQ(busy_text(3.0), "The server is busy just now. Please try again in 3 seconds.");

  release.set_value();
  for (int i = 0; i < 30000 && pool.waiting() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  authenticate_async(*r, "ann", "secret1", done, failed, HashPool::Lane::Stranger);
  settle(r, answers, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, OK);
}

// A log-in asked for in the known lane goes there only for an account that logs in there:
// one never verified is hashed as a stranger's, and so is each log-in of an account past
// its turns, until the next turn comes; another account still has its own.
TEST(HashPoolQueue, TheKnownLaneTakesAnAccountsTurnsAloneAndNeverAnUnverifiedOnes) {
  Rig r;
  r.add("Ann");
  r.add("Bob");
  r.add("Cyd", "secret1", false);
  HashPool& pool = r.accounts->hasher();
  std::promise<void> release;
  ASSERT_TRUE(fill_strangers_lane(pool, release.get_future().share()));
  int answers = 0, busy = 0;
  std::vector<Answer> got;
  const auto done = [&](Answer a) {
    got.push_back(std::move(a));
    ++answers;
  };
  const Failed failed = counting_busy(answers, busy);
  const auto turns = static_cast<int>(HashPool::KNOWN_TURNS);
  // Each log-in answered before the next is asked, as one connection's are.
  const auto known = [&](std::string_view name) {
    const int before = answers;
    authenticate_async(*r, name, "secret1", done, failed, HashPool::Lane::Known);
    settle(r, answers, before + 1);
  };
  known("cyd");
  EXPECT_EQ(busy, 1) << "an unverified account's log-in waits with the strangers'";
  for (int i = 0; i < turns; ++i) known("ann");
  EXPECT_EQ(busy, 1) << "the account's turns";
  ASSERT_EQ(got.size(), static_cast<std::size_t>(turns));
  for (const Answer& a : got) EXPECT_EQ(a.code, OK);
  known("ann");
  EXPECT_EQ(busy, 2) << "past its turns";
  known("bob");
  EXPECT_EQ(busy, 2) << "another account has its own";
  r.loop.advance(HashPool::KNOWN_TURN_SECONDS);
  known("ann");
  EXPECT_EQ(busy, 2) << "a turn came again";
  release.set_value();
}

// Resets sent with one right code all at once, as many connections may, are each hashed
// before the first spends the code: the account's turns go in the known lane, the next one
// waits with the strangers' (full here, so it is told the server is busy); one reset is made.
TEST(HashPoolQueue, ResetsSentAtOnceWithOneCodeTakeTheAccountsTurnsAlone) {
  Rig r;
  r.add("Ann");
  const std::string code = *start_reset(*r, "ann").second;
  HashPool& pool = r.accounts->hasher();
  std::promise<void> release;
  ASSERT_TRUE(fill_strangers_lane(pool, release.get_future().share()));
  std::vector<int> got;
  int answers = 0, busy = 0;
  const auto done = [&](int c) {
    got.push_back(c);
    ++answers;
  };
  const Failed failed = counting_busy(answers, busy);
  const auto turns = static_cast<int>(HashPool::KNOWN_TURNS);
  for (int i = 0; i <= turns; ++i) submit_reset_async(*r, "ann", code, "newpass1", done, failed);
  settle(r, answers, turns + 1);
  EXPECT_EQ(busy, 1) << "past the account's turns";
  EXPECT_EQ(std::count(got.begin(), got.end(), OK), 1);
  release.set_value();
}

// The waiting jobs of one owner are dropped unrun, what they hold let go (a waiter's promise
// broken); the others' jobs, a job of no owner among them, run.
TEST(HashPoolQueue, AnOwnersWaitingJobsAreDroppedUnrun) {
  HashPool pool(1);
  std::promise<void> started, release;
  std::shared_future<void> go = release.get_future().share();
  ASSERT_TRUE(pool.submit([&] {
    started.set_value();
    go.wait();
  }));
  started.get_future().wait();
  std::atomic<int> gone = 0, kept = 0, none = 0;
  auto answer = std::make_shared<std::promise<void>>();
  std::future<void> waited = answer->get_future();
  {
    const HashPool::ForOwner mine(7);
    EXPECT_TRUE(pool.submit([&gone, answer] {
      ++gone;
      answer->set_value();
    }));
    EXPECT_TRUE(pool.submit([&] { ++gone; }));
  }
  answer.reset();
  {
    const HashPool::ForOwner other(8);
    EXPECT_TRUE(pool.submit([&] { ++kept; }));
  }
  EXPECT_TRUE(pool.submit([&] { ++none; }));
  EXPECT_EQ(pool.drop(7), 2u);
  EXPECT_EQ(pool.drop(7), 0u);
  EXPECT_EQ(pool.drop(0), 0u) << "no one's jobs are never dropped";
  EXPECT_THROW(waited.get(), std::future_error);
  release.set_value();
  for (int i = 0; i < 30000 && (kept == 0 || none == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(gone, 0);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(none, 1);
}

TEST(HashDoors, OneNameRegisteredTwiceAtOnce) {
  Rig r;
  std::vector<Answer> got;
  int answers = 0;
  const auto done = [&](Answer a) {
    got.push_back(std::move(a));
    ++answers;
  };
  EXPECT_FALSE(r.accounts->has_hasher());
  register_async(*r, "Ann", "ann@b.c", "secret1", done);
  register_async(*r, "ann", "ann2@b.c", "secret2", done);
  EXPECT_EQ(answers, 0) << "both hash first";
  EXPECT_TRUE(r.accounts->has_hasher());
  settle(r, answers, 2);
  EXPECT_EQ(got[0].code, OK);
  EXPECT_EQ(got[1].code, REFUSE_TAKEN);
  EXPECT_FALSE(got[1].record);
  EXPECT_EQ(r.file()["next_id"], 2);

  // A taken or bad name is answered at once, with no hash.
  register_async(*r, "ANN", "x@b.c", "secret1", done);
  register_async(*r, "a", "x@b.c", "secret1", done);
  EXPECT_EQ(answers, 4);
  EXPECT_EQ(got[2].code, REFUSE_TAKEN);
  EXPECT_EQ(got[3].code, REFUSE_NAME);
  EXPECT_EQ(r.loop.run_posted(), 0u);
}

TEST(HashDoors, Login) {
  Rig r;
  r.add("Ann", "secret1", false);
  r.add("Bob", "secret1");
  std::vector<Answer> got;
  int answers = 0;
  const auto done = [&](Answer a) {
    got.push_back(std::move(a));
    ++answers;
  };
  authenticate_async(*r, "nobody", "secret1", done);
  authenticate_async(*r, "ann", "secret1", done);
  authenticate_async(*r, "BOB", "secret1", done);
  authenticate_async(*r, "bob", "wrong11", done);
  EXPECT_EQ(answers, 0) << "an unknown name hashes too";
  settle(r, answers, 4);
  std::multiset<int> codes;
  for (const Answer& a : got) codes.insert(a.code);
  EXPECT_EQ(codes, (std::multiset<int>{REFUSE_LOGIN, REFUSE_UNVERIFIED, OK, REFUSE_LOGIN}));
  EXPECT_EQ(r.accounts->hasher().size(), 2u);
}

TEST(HashDoors, ResetsHashOnlyWhenTheCodeAndPasswordPass) {
  Rig r;
  r.add("Ann");
  const std::string code = *start_reset(*r, "ann").second;
  std::vector<int> got;
  int answers = 0;
  const auto done = [&](int c) {
    got.push_back(c);
    ++answers;
  };
  submit_reset_async(*r, "ann", "000000x", "newpass1", done);
  submit_reset_async(*r, "ann", code, "short", done);
  EXPECT_EQ(got, (std::vector<int>{REFUSE_CODE, REFUSE_PASSWORD}));
  EXPECT_FALSE(r.accounts->has_hasher()) << "no hash was needed";
  submit_reset_async(*r, "ann", code, "newpass1", done);
  submit_reset_async(*r, "ann", code, "newpass2", done);
  settle(r, answers, 4);
  EXPECT_EQ((std::multiset<int>(got.begin() + 2, got.end())), (std::multiset<int>{OK, REFUSE_CODE}));
}

}  // namespace
}  // namespace ks2::server::auth
