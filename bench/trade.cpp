// The character store's trade settlement, against a fair baseline inside every iteration
// (lower "ratio" is better):
// - BM_SettleTradeVsCopies: settle_trade of three stacks and three pets a side (both
//   offers read again and checked, both bags worked on copies, the pets moved and given
//   fresh uids, one save asked for), next to two deep copies of the two records, the least
//   an all-or-nothing move of both could do.
#include "server/accounts/money/trade.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/json.h"
#include "core/log.h"
#include "server/accounts/character/lifecycle.h"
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

// A bag of 60 stacks and gemmed pieces, and five pets with a little of everything.
void dress(Json& c, std::int64_t uid_base) {
  Json bag = Json::object();
  for (int s = 0; s < 60; ++s) {
    Json e{{"type", 20001 + s % 3}, {"qty", 1 + s % 7}};
    if (s % 5 == 0) e["gems"] = Json::array({34001, 34002});
    bag[std::to_string(s)] = std::move(e);
  }
  c["inventory"] = std::move(bag);
  Json pets = Json::array();
  for (int i = 0; i < 5; ++i)
    pets.push_back(Json{{"uid", uid_base + i},
                        {"species", 11 + i},
                        {"name", "Pet " + std::to_string(i)},
                        {"level", 30},
                        {"allocated", {{"str", 10}, {"vit", 20}, {"dex", 30}, {"int", 40}}},
                        {"stones", Json::array({Json{{"grade", 3}, {"lines", {{"fire", 5}, {"ice", 3}}}}})}});
  c["pets"] = std::move(pets);
  c["next_pet_uid"] = uid_base + 5;
  c["gold"] = 1'000'000;
}

void BM_SettleTradeVsCopies(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::err);
  const ks2::test::TempDir scratch;
  ManualLoop loop;
  Settings settings;
  settings.path = scratch.path() / "accounts.json";
  settings.monotonic = [] { return 1000.0; };
  CharacterStore store(settings, loop);
  const std::string a(136, 'a'), b(136, 'b');
  create_character(store, a, "Ab", 0, 0);
  create_character(store, b, "Cd", 0, 0);
  dress(*store.record(a, 2), 1);
  dress(*store.record(b, 3), 101);
  const Json a0 = *store.record(a, 2), b0 = *store.record(b, 3);
  const std::vector<TradeSide> sides{{a, 2, 500, {{0, 1}, {1, 2}, {2, 3}}, {1, 2, 3}},
                                     {b, 3, 700, {{3, 4}, {4, 5}, {5, 1}}, {101, 102, 103}}};

  Clock::duration settle{}, copies{};
  for (auto _ : state) {
    *store.record(a, 2) = a0;
    *store.record(b, 3) = b0;
    const auto t0 = Clock::now();
    const TradeAnswer got = settle_trade(store, sides);
    const auto t1 = Clock::now();
    Json ca = *store.record(a, 2);
    Json cb = *store.record(b, 3);
    benchmark::DoNotOptimize(ca);
    benchmark::DoNotOptimize(cb);
    const auto t2 = Clock::now();
    if (got.why) state.SkipWithError("the trade was refused");
    settle += t1 - t0;
    copies += t2 - t1;
  }
  state.counters["ratio"] = ratio(settle, copies);
}
BENCHMARK(BM_SettleTradeVsCopies);

}  // namespace
