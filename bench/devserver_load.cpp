// The development server under many headless players over TLS on 127.0.0.1, the server in
// this process (the load test's players, tests/tools/devserver_load_players.h: each
// registers, enters, and round after round walks the field fighting its wild packs, asks
// for its bag and trades with Sable), their accounts hashed with the tests' short hash and
// the log at warn. What the players cost the server seen from outside, over real hashes and
// its default log, is tools/loaddriver's.
// - BM_InProcessPlayersTestHashes/players:N: one iteration. Its baselines first: one player
//   alone on the server asks for its bag again and again (the same request on an idle loop),
//   then another plays alone as each of the N will, for ALONE_PLAY_SECONDS (its fights a
//   second, `alone_fights_per_s`), the median of 15 lone players' ways into the world one
//   after another (`alone_in_s`), and the process's resident size then (`start_mib`). Then N
//   players play for KS2_BENCH_LOAD_SECONDS seconds (30 by default) from the moment they
//   start connecting. Counters: the bag request's p50 and p99 under load (the world in
//   play: asked once every player was in, answered before any left; `bag_p99_all_ms` the
//   whole run's, the arrivals and leavings among them) and alone (`ratio`: the p50 under
//   load over the p50 alone), bag requests and fights answered a
//   second, how many players reached the world and how long the last of them took, and the
//   process's CPU seconds a second and peak resident size during the run (the players'
//   ends included: they share the process). Against the baselines: `fights_vs_alone`, the
//   fights a second over N lone players' (N times the lone one's), `last_in_vs_alone`, the
//   last of N in over N lone entries one after another, `peak_over_start`, the peak
//   resident size over the size before the players came.
// - BM_LoginsAtOnce/players:30: one iteration. 30 accounts registered (at the production
//   hash's iterations), then one log-in alone (its seconds the baseline), then all 30
//   log-ins at once; counters: the log-ins' median and slowest seconds, the lone one's, and
//   `ratio`, the median over the lone one.
// The data tables' file times come from the file watcher, as on a server run as a service.
// Descriptors: both ends of every connection are in this process; the limit is raised to
// its hard cap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/load_counters.h"
#include "core/log.h"
#include "rules/common/filewatch.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_load_players.h"

namespace {

namespace load = ks2::test::load;
namespace headless = ks2::client::headless;
using load::Clock;

// The lone bag's p99 is the tenth slowest of these (it was the second of 200, which swung
// with one slow answer).
constexpr int ALONE_REQUESTS = 1000;
// How long the lone player plays before the N come.
constexpr int ALONE_PLAY_SECONDS = 10;
// Lone entries one after another, whose median is the entry's baseline (one alone swung
// fivefold from run to run).
constexpr int ALONE_ENTRIES = 15;
// How long any one answer may take before a player gives up.
constexpr double ANSWER_TIMEOUT = 60.0;

// The bag request's times of one player alone in the world of `server`.
std::vector<double> bag_alone(const ks2::devserver::DevServer& server) {
  headless::Options o = load::own_account(server, load::PLAYERS_MAX + 1);
  o.timeout = ANSWER_TIMEOUT;
  headless::Player p(o);
  p.connect();
  p.register_account();
  p.log_in();
  p.enter(load::own_name(load::PLAYERS_MAX + 1));
  std::vector<double> ms;
  for (int i = 0; i < ALONE_REQUESTS; ++i) {
    const auto asked = Clock::now();
    benchmark::DoNotOptimize(p.bag());
    ms.push_back(load::ms_since(asked));
  }
  p.quit();
  return ms;
}

// The median seconds of a lone player's way into the world of `server` (its connection,
// registration, log-in and entry), of ALONE_ENTRIES players one after another.
double entry_alone(const ks2::devserver::DevServer& server) {
  std::vector<double> s;
  for (int i = 0; i < ALONE_ENTRIES; ++i) {
    const auto n = static_cast<std::size_t>(load::PLAYERS_MAX + 3 + i);
    headless::Options o = load::own_account(server, n);
    o.timeout = ANSWER_TIMEOUT;
    headless::Player p(o);
    const auto began = Clock::now();
    p.connect();
    p.register_account();
    p.log_in();
    p.enter(load::own_name(n));
    s.push_back(load::ms_since(began) / 1000);
    p.quit();
  }
  return load::quantile(s, 0.5);
}

void BM_InProcessPlayersTestHashes(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const int seconds = load::setting("KS2_BENCH_LOAD_SECONDS", 30, 2, 3600);
  if (!load::raise_descriptor_limit(players)) {
    state.SkipWithError("too few descriptors for the players");
    return;
  }
  ks2::core::log::set_level(spdlog::level::warn);
  // The server under load reads its data tables' file times as a server run as a service
  // does: from the watcher's table (the program starts it when filewatch::wanted()).
  ks2::rules::filewatch::start();
  for (auto _ : state) {
    ks2::test::IsolatedUser user;
    ks2::test::TempDir dir;
    const ks2::test::WildField field;
    load::Tally tally, lone;
    std::vector<double> alone;
    double took = 0, cpu = 0, lone_took = 0, alone_in = 0;
    std::size_t peak = 0, start = 0;
    {
      auto server = std::make_unique<ks2::devserver::DevServer>(load::load_server(dir.path(), players));
      if (!load::registers(*server)) {
        state.SkipWithError("the server takes no registrations");
        return;
      }
      alone = bag_alone(*server);
      {
        const auto lone_began = Clock::now();
        load::play(*server, load::PLAYERS_MAX + 2, true, lone_began,
                   lone_began + std::chrono::seconds(ALONE_PLAY_SECONDS), lone, ANSWER_TIMEOUT);
        lone_took = std::chrono::duration<double>(Clock::now() - lone_began).count();
      }
      alone_in = entry_alone(*server);
      // The memory the runs before this one freed goes back to the system first, so that
      // the size before the players is this run's own whatever ran before it.
      ::malloc_trim(0);
      start = load::resident_bytes();
      const auto began = Clock::now();
      const double cpu_before = load::cpu_seconds();
      const auto until = began + std::chrono::seconds(seconds);
      std::vector<std::jthread> threads;
      threads.reserve(static_cast<std::size_t>(players));
      for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] {
          load::play(*server, static_cast<std::size_t>(i), true, began, until, tally, ANSWER_TIMEOUT);
        });
      while (Clock::now() < until) {
        peak = std::max(peak, load::resident_bytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      threads.clear();  // joins
      took = std::chrono::duration<double>(Clock::now() - began).count();
      cpu = load::cpu_seconds() - cpu_before;
    }
    // The bag requests of the world in play: asked once the last player was in and answered
    // before the first left (the arrivals' registrations and entries, and the leavings, are
    // the other counters').
    const double last_in = tally.enter_ms.empty() ? 0.0 : *std::ranges::max_element(tally.enter_ms) / 1000;
    std::vector<double> in_play;
    for (std::size_t i = 0; i < tally.bag_ms.size(); ++i) {
      const double asked = tally.bag_asked_s[i];
      if (asked >= last_in && asked + tally.bag_ms[i] / 1000 <= seconds) in_play.push_back(tally.bag_ms[i]);
    }
    state.counters["bag_p99_all_ms"] = load::quantile(tally.bag_ms, 0.99);
    ks2::bench::load_counters(state, {.bag_ms = in_play,
                                      .alone_ms = alone,
                                      .enter_ms = tally.enter_ms,
                                      .failures = tally.failures,
                                      .took = took,
                                      .cpu = cpu,
                                      .peak = peak});
    state.counters["bags_per_s"] = static_cast<double>(tally.bag_ms.size()) / took;
    const double fights_per_s = static_cast<double>(tally.fights) / took;
    state.counters["fights_per_s"] = fights_per_s;
    // The baselines of the same run (left out when the lone player measured nothing: the
    // rows then say so).
    const double alone_fights = lone_took > 0 ? static_cast<double>(lone.fights) / lone_took : 0;
    state.counters["alone_fights_per_s"] = alone_fights;
    if (alone_fights > 0) state.counters["fights_vs_alone"] = fights_per_s / (players * alone_fights);
    state.counters["alone_in_s"] = alone_in;
    if (alone_in > 0) state.counters["last_in_vs_alone"] = last_in / (players * alone_in);
    state.counters["start_mib"] = static_cast<double>(start) / (1 << 20);
    if (start > 0) state.counters["peak_over_start"] = static_cast<double>(peak) / static_cast<double>(start);
  }
  ks2::core::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_InProcessPlayersTestHashes)
    ->ArgName("players")
    ->Arg(50)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_LoginsAtOnce(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  ks2::core::log::set_level(spdlog::level::warn);
  for (auto _ : state) {
    ks2::test::IsolatedUser user;
    ks2::test::TempDir dir;
    ks2::devserver::Options options = load::load_server(dir.path(), players);
    options.iterations = ks2::server::auth::ITERATIONS;
    ks2::devserver::DevServer server(options);
    const auto account = [&](int n) {
      headless::Options o = load::own_account(server, static_cast<std::size_t>(n));
      o.timeout = ANSWER_TIMEOUT;
      return o;
    };
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i <= players; ++i)
        threads.emplace_back([&, i] {
          headless::Player p(account(i));
          p.connect();
          p.register_account();
        });
    }
    const auto log_in = [&](int n) {
      headless::Player p(account(n));
      p.connect();
      const auto began = Clock::now();
      p.log_in();
      return load::ms_since(began) / 1000;
    };
    const double alone = log_in(players);
    std::vector<double> took(static_cast<std::size_t>(players));
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] { took[static_cast<std::size_t>(i)] = log_in(i); });
    }
    const double median = load::quantile(took, 0.5);
    state.counters["median_s"] = median;
    state.counters["slowest_s"] = load::quantile(took, 1.0);
    state.counters["alone_s"] = alone;
    state.counters["ratio"] = median / std::max(alone, 1e-6);
  }
  ks2::core::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_LoginsAtOnce)
    ->ArgName("players")
    ->Arg(30)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
