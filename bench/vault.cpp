// The vault's PIN reset by name, against a fair baseline inside every iteration (lower
// "ratio" is better):
// - BM_ClearBankPinVsWalk: clear_bank_pin of the last of 10,000 stored characters (every
//   name folded and compared on the way, the rosters marked and the save asked for), next
//   to one plain walk of the same rosters that compares each stored name as it is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/json.h"
#include "core/log.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/store/store.h"
#include "server/loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::server;
using namespace ks2::server::accounts;

void BM_ClearBankPinVsWalk(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  const ks2::test::TempDir dir;
  ManualLoop loop;
  Settings settings;
  settings.path = dir / "accounts.json";
  settings.monotonic = [] { return 1000.0; };
  {
    CharacterStore store(settings, loop);
    constexpr int IDENTITIES = 2500;
    constexpr int PER_ROSTER = 4;
    Json& accounts = store.accounts();
    std::int64_t next = 1;
    for (int i = 0; i < IDENTITIES; ++i) {
      Json roster = Json::array();
      for (int k = 0; k < PER_ROSTER; ++k, ++next)
        roster.push_back(Json{{"id", next},
                              {"name", "Hero" + std::to_string(next)},
                              {"bank", {{"items", Json::object()}, {"gold", 0}}}});
      accounts[std::to_string(1'000'000 + i) + std::string(129, 'a')] = std::move(roster);
    }
    const std::string last = "  hero" + std::to_string(next - 1) + " ";
    const std::string stored = "Hero" + std::to_string(next - 1);

    Clock::duration clear{}, walk{};
    for (auto _ : state) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(clear_bank_pin(store, last));
      const auto t1 = Clock::now();
      const Json* found = nullptr;
      for (const auto& [identity, roster] : store.document()["accounts"].items()) {
        for (const Json& c : roster)
          if (c["name"].get_ref<const std::string&>() == stored) found = &c;
      }
      benchmark::DoNotOptimize(found);
      const auto t2 = Clock::now();
      clear += t1 - t0;
      walk += t2 - t1;
    }
    state.counters["ratio"] = ratio(clear, walk);
    store.flush();
  }
}
BENCHMARK(BM_ClearBankPinVsWalk);

}  // namespace
