// Many headless players on loopback against one development server in this process, for a
// bounded time (KS2_LOAD_PLAYERS players, 50 by default, for KS2_LOAD_SECONDS seconds, 60
// by default): each walks out and back across Amberfield's field, fights the wild packs it
// meets there (the battle engine's fights) and trades with Sable, over and over. Nothing is refused that the
// rules did not mean to refuse, every player keeps playing to the end, every settled fight's figures are in
// the store after a restart on the same state folder, and the resident size stays flat (the second half's
// peak against the first's). The figures are printed as one row in Google Benchmark's console format.
// The players' code is devserver_load_players.h, which the load benchmark shares.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/log.h"
#include "server/world/fights.h"
#include "tests/support/sanitized.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_load_players.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;
using load::Clock;
using load::setting;

// Under the address sanitizer every step runs several times slower, so a warning that the
// store's encoding held the loop past its mark speaks of the build, not of the load.
constexpr bool SANITIZED = ADDRESS_SANITIZED;
bool only_slow_build(const LogCapture::Line& l) {
  return SANITIZED && l.logger == "ks2.accounts" && l.text.find("held the loop") != std::string::npos;
}

TEST(DevServerLoad, EveryPlayerOfTheLargestRunHasANameOfItsOwnThatANameTakes) {
  std::set<std::string> seen;
  for (std::size_t n = 0; n < static_cast<std::size_t>(load::PLAYERS_MAX); ++n) {
    const std::string name = load::own_name(n);
    EXPECT_TRUE(seen.insert(name).second) << "player " << n << " repeats " << name;
    EXPECT_TRUE(std::ranges::all_of(name, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    })) << name;
  }
}

TEST(DevServerLoad, ManyPlayersFightAndTradeAtOnceAndEverySettledFightIsInTheStoreAfterARestart) {
  const int players = setting("KS2_LOAD_PLAYERS", 50, 1, load::PLAYERS_MAX);
  const int seconds = setting("KS2_LOAD_SECONDS", 60, 2, 24 * 3600);
  IsolatedUser user;
  TempDir state;
  // Every 100 map pixels walked on Amberfield's field meets a pack of one level-1 monster.
  const WildField field;
  ASSERT_TRUE(load::raise_descriptor_limit(players)) << "too few descriptors for " << players << " players";
  const devserver::Options options = load::load_server(state.path(), players);
  // Every message of every player would be a log line: only warnings are kept.
  core::log::set_level(spdlog::level::warn);
  LogCapture warnings;
  load::Tally tally;
  std::vector<std::pair<double, std::size_t>> rss;  // (seconds in, resident bytes)
  double took = 0, cpu = 0;
  bool own = false;
  std::map<std::uint32_t, int> before;  // the shared roster's levels before the run
  {
    auto server = std::make_unique<devserver::DevServer>(options);
    own = load::registers(*server);
    if (!own) before = load::stored_levels(*server, player_options(*server));
    const auto began = Clock::now();
    const double cpu_before = load::cpu_seconds();
    const auto until = began + std::chrono::seconds(seconds);
    std::vector<std::jthread> threads;
    for (int i = 0; i < players; ++i) {
      threads.emplace_back(
          [&, i] { load::play(*server, static_cast<std::size_t>(i), own, began, until, tally); });
    }
    while (Clock::now() < until) {
      rss.emplace_back(std::chrono::duration<double>(Clock::now() - began).count(), load::resident_bytes());
      std::this_thread::sleep_for(500ms);
    }
    threads.clear();  // joins
    took = std::chrono::duration<double>(Clock::now() - began).count();
    cpu = load::cpu_seconds() - cpu_before;
    // A player that quit just as its last steps met a pack left that fight to be fought out
    // away. Those fights end, and their ends run, while the server stands: their waits run
    // out as a connection's passes would run them, until the registry is empty.
    devserver::ServerCore& core = server->core();
    const auto ended_by = Clock::now() + 60s;
    std::size_t fights_left = 0;
    while ((fights_left = core.call([&] {
             core.fights().tick(Clock::now());
             return core.fights().size();
           })) > 0 &&
           Clock::now() < ended_by) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(fights_left, 0u) << "fights still running a minute after every player left";
  }

  for (const std::string& f : tally.failures) ADD_FAILURE() << "a player stopped: " << f;
  for (const std::string& u : tally.unmeant) ADD_FAILURE() << u;
  EXPECT_EQ(tally.refusals, 0u) << "orders refused";
  EXPECT_GE(tally.fights, static_cast<std::uint64_t>(players));
  EXPECT_GE(tally.wins, 1u);
  EXPECT_GE(tally.trades, 1u) << "no trade with Sable settled";
  for (const auto& l : warnings.lines()) {
    if (!only_slow_build(l)) ADD_FAILURE() << "a warning under load: [" << l.logger << "] " << l.text;
  }

  // The server again on the same state: every win is in the store. A character of its
  // own stands at the level its last win reported and where it quit; on the shared roster
  // each win's level is held and no more wins are counted than were won.
  {
    devserver::DevServer again(options);
    devserver::ServerCore& core = again.core();
    const auto stored = [&](std::uint32_t id) {
      return core.call([&]() -> std::optional<devserver::Hero> {
        const auto found = core.characters().find_character_by_id(core::Json(id));
        return found ? devserver::stored_hero(core.characters(), found->identity, found->record)
                     : std::nullopt;
      });
    };
    for (const auto& [id, level] : tally.level_seen) {
      const auto hero = stored(id);
      ASSERT_TRUE(hero.has_value()) << "character " << id << " is gone";
      if (own) {
        EXPECT_EQ(hero->level, static_cast<int>(level))
            << "character " << id << " after " << tally.wins_of[id] << " win(s)";
      } else {
        EXPECT_GE(hero->level, static_cast<int>(level)) << "character " << id;
        EXPECT_LE(hero->level, before[id] + static_cast<int>(tally.wins_of[id])) << "character " << id;
      }
    }
    for (const auto& [id, spot] : own ? tally.left_at : decltype(tally.left_at){}) {
      const auto hero = stored(id);
      ASSERT_TRUE(hero.has_value()) << "character " << id << " is gone";
      EXPECT_EQ((std::array<std::uint32_t, 3>{hero->map, hero->x, hero->y}), spot) << "character " << id;
    }
  }
  core::log::set_level(spdlog::level::info);

  // Flat memory: the peak of the second half against the first's (the first minute's
  // against the rest's when the run is longer).
  const double cut = seconds > 120 ? 60.0 : seconds / 2.0;
  std::size_t first = 0, second = 0, peak = 0;
  for (const auto& [at, bytes] : rss) {
    (at < cut ? first : second) = std::max(at < cut ? first : second, bytes);
    peak = std::max(peak, bytes);
  }
  ASSERT_GT(first, 0u);
  EXPECT_LE(second, first + std::max<std::size_t>(first / 10, 16u << 20))
      << "resident size grew from " << (first >> 20) << " MiB to " << (second >> 20) << " MiB";

  double mean = 0, worst = 0;
  for (const double ms : tally.settle_ms) {
    mean += ms;
    worst = std::max(worst, ms);
  }
  if (!tally.settle_ms.empty()) mean /= static_cast<double>(tally.settle_ms.size());
  const std::string name = "DevServerLoad/players:" + std::to_string(players) +
                           "/seconds:" + std::to_string(seconds) + (own ? "/own_accounts" : "/shared_roster");
  std::printf("%s\n%-52s %13s %15s %12s UserCounters...\n%s\n", std::string(100, '-').c_str(), "Benchmark",
              "Time", "CPU", "Iterations", std::string(100, '-').c_str());
  std::printf(
      "%-52s %10.0f ms %12.0f ms %12llu fights_per_second=%.2f/s trades_per_second=%.2f/s "
      "save_latency_mean=%.2fms save_latency_max=%.2fms bag_p50=%.1fms bag_p99=%.1fms in_world=%.2fs "
      "peak_memory=%.1fMi\n",
      name.c_str(), took * 1000, cpu * 1000, static_cast<unsigned long long>(tally.fights),
      static_cast<double>(tally.fights) / took, static_cast<double>(tally.trades) / took, mean, worst,
      load::quantile(tally.bag_ms, 0.5), load::quantile(tally.bag_ms, 0.99),
      tally.enter_ms.empty() ? 0.0 : *std::ranges::max_element(tally.enter_ms) / 1000,
      static_cast<double>(peak) / (1 << 20));
  std::fflush(stdout);
}

}  // namespace
}  // namespace ks2::test
