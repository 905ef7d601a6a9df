// The rumours a listener may still be told, against a fair baseline inside every iteration
// (lower "ratio" is better):
// - BM_PoolFor500ListenersVsWalk: one rumor_pool over a store of 10,000 characters (2,000
//   of them with a rumour standing, 500 with a believed one) and hearable_rumors for 500
//   listeners from that pool, next to the plain way: each of the 500 listeners walks the
//   whole store and asks the rumours rules of every record it finds.
#include "rules/rumors/rumors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/json.h"
#include "core/log.h"
#include "server/accounts/character/rumors.h"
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

void BM_PoolFor500ListenersVsWalk(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  const ks2::test::TempDir dir;
  {
    ManualLoop loop{5000.0};
    Settings settings;
    settings.path = dir / "accounts.json";
    settings.monotonic = [] { return 1000.0; };
    CharacterStore store(settings, loop);
    Json accounts = Json::object();
    for (int i = 0; i < 10000; ++i) {
      Json c{{"id", i + 2}, {"name", "Char" + std::to_string(i)}, {"level", 10}};
      if (i % 5 == 0) {
        Json heard = Json::array();
        for (int v = 0; v < 3; ++v) heard.push_back(20000 + (i + v) % 500);
        c["rumors"] = Json{{std::to_string(22001 + i % 5),
                            {{"spread", 4000 + i % 900}, {"heard", heard}, {"believers", 1}}}};
      } else if (i % 20 == 1) {
        c["rumors"] = Json{{"22008", {{"spread", 10}, {"believed", true}}}};
      }
      accounts[std::string(136, 'a') + std::to_string(i)] = Json::array({c});
    }
    store.accounts() = std::move(accounts);

    Clock::duration pooled{}, walk{};
    for (auto _ : state) {
      const auto t0 = Clock::now();
      const RumorPool pool = rumor_pool(store);
      std::size_t told = 0;
      for (int l = 0; l < 500; ++l) told += hearable_rumors(store, 20000 + l, 5000.0, &pool).size();
      benchmark::DoNotOptimize(told);
      const auto t1 = Clock::now();
      std::size_t seen = 0;
      for (int l = 0; l < 500; ++l)
        for (const auto& [identity, roster] : store.accounts().items())
          for (const Json& c : roster)
            if (const auto it = c.find("rumors"); it != c.end())
              for (const Json& rec : *it)
                seen += ks2::rules::rumors::hearable(rec, 20000 + l, 5000.0) ? 1 : 0;
      benchmark::DoNotOptimize(seen);
      const auto t2 = Clock::now();
      pooled += t1 - t0;
      walk += t2 - t1;
    }
    state.counters["ratio"] = ratio(pooled, walk);
  }
}
BENCHMARK(BM_PoolFor500ListenersVsWalk)->Unit(benchmark::kMillisecond);

}  // namespace
