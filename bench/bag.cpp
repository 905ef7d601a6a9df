// The character store's bag, against a fair baseline inside every iteration (lower
// "ratio" is better):
// - BM_AddFullBagFullQueueVsWalk: add_item of a piece into a full bag whose owed-item queue
//   is full too (the top-up pass, the fill pass, the queue's merge and append passes and
//   the note), next to one plain walk of the same bag that reads every entry's type and
//   count.
// - BM_PoolCachedVsRebuilt: redeem_pool_items of a "gear_plus" pool over a gear table of
//   5,000 rows with the rows kept from the table's version, next to the same resolution
//   after the kept rows are forgotten (the catalog merged and walked afresh).
#include "server/accounts/bag/bag.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/store/store.h"
#include "server/loop.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::server;
using namespace ks2::server::accounts;

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("ks2_bench_bag_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir / "data"); }
  ~Scratch() {
    ks2::rules::data_dir::reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_AddFullBagFullQueueVsWalk(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  Scratch scratch;
  ManualLoop loop;
  Settings settings;
  settings.path = scratch.dir / "accounts.json";
  settings.monotonic = [] { return 1000.0; };
  CharacterStore store(settings, loop);
  const std::string id(136, 'a');
  create_character(store, id, "Ab", 0, 0);
  constexpr std::int64_t PIECE = 30001;  // one to a slot
  Json& c = *store.record(id, 2);
  Json bag = Json::object();
  for (int s = 0; s < 96; ++s) bag[std::to_string(s)] = Json{{"type", PIECE}, {"qty", 1}};
  c["inventory"] = bag;
  Json queue = Json::array();
  for (int i = 0; i < OWED_MAX; ++i) queue.push_back(Json{{"type", PIECE}, {"qty", 1}});
  c["owed_items"] = queue;

  Clock::duration add{}, walk{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(add_item(store, id, 2, PIECE, 1));
    const auto t1 = Clock::now();
    std::int64_t sum = 0;
    for (const auto& [key, entry] : store.record(id, 2)->at("inventory").items())
      sum += ks2::rules::table_value::stored_member(entry, "type") +
             ks2::rules::table_value::stored_member(entry, "qty");
    benchmark::DoNotOptimize(sum);
    const auto t2 = Clock::now();
    add += t1 - t0;
    walk += t2 - t1;
  }
  state.counters["ratio"] = ratio(add, walk);
}
BENCHMARK(BM_AddFullBagFullQueueVsWalk);

void BM_PoolCachedVsRebuilt(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  Scratch scratch;
  ks2::rules::data_dir::set(scratch.dir / "data");
  ks2::rules::items::testing::reset();
  Json rows = Json::array();
  for (int i = 0; i < 5000; ++i) {
    const std::int64_t type = 600 + i;
    rows.push_back(Json{{"id", type},
                        {"name", "Piece " + std::to_string(i) + " +" + std::to_string(i % 10)},
                        {"desc", ""},
                        {"stackable", false},
                        {"max_stack", 1},
                        {"value", 1},
                        {"equip", {{"slot", i % 2 ? "armor" : "helmet"}, {"class", i % 4}}}});
  }
  ks2::core::write_atomic(scratch.dir / "data" / "gear.json", Json{{"items", rows}}.dump());
  const Json me{{"id", 2}, {"class", 1}, {"gender", 0}, {"level", 50}};
  const Json spec{{"gear_plus", {5}}, {"slots", {"armor"}}};
  benchmark::DoNotOptimize(redeem_pool_items(me, spec));

  Clock::duration cached{}, rebuilt{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(redeem_pool_items(me, spec));
    const auto t1 = Clock::now();
    pool_cache::reset();
    benchmark::DoNotOptimize(redeem_pool_items(me, spec));
    const auto t2 = Clock::now();
    cached += t1 - t0;
    rebuilt += t2 - t1;
  }
  state.counters["ratio"] = ratio(cached, rebuilt);
  ks2::rules::items::testing::reset();
}
BENCHMARK(BM_PoolCachedVsRebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace
