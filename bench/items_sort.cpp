// The bag's Sort over a full bag of 96 entries: the keys built once per entry and the
// entries sorted by them, against the same sort asking sort_key inside the comparison
// (what a sort written without thought costs). "ratio_to_keys_in_compare" is the first's
// share of the second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "rules/common/data_dir.h"
#include "rules/items/effects.h"
#include "rules/items/sort.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::rules;
using Clock = std::chrono::steady_clock;
using Bag = std::vector<std::pair<items::ItemType, std::int64_t>>;

constexpr std::size_t SLOTS = 96;

// 96 usable items of the shipped tables, in a scrambled order, with varied stacks.
Bag full_bag() {
  static const ks2::test::TempDir dir;
  data_dir::set(dir.path());
  std::vector<items::ItemType> types;
  for (const auto& [type, use] : items::USE_EFFECTS()) types.push_back(type);
  std::sort(types.begin(), types.end());
  Bag bag;
  for (std::size_t i = 0; i < SLOTS; ++i) {
    bag.emplace_back(types[(i * 37) % types.size()], static_cast<std::int64_t>(1 + (i * 13) % 99));
  }
  return bag;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_SortFullBag(benchmark::State& state) {
  const Bag bag = full_bag();
  double ours = 0;
  double naive = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      std::vector<std::pair<items::SortKey, std::size_t>> keyed;
      keyed.reserve(bag.size());
      for (std::size_t i = 0; i < bag.size(); ++i)
        keyed.emplace_back(items::sort_key(bag[i].first, bag[i].second), i);
      std::sort(keyed.begin(), keyed.end());
      benchmark::DoNotOptimize(keyed.data());
    }
    auto t1 = Clock::now();
    {
      Bag copy = bag;
      std::sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) {
        return items::sort_key(a.first, a.second) < items::sort_key(b.first, b.second);
      });
      benchmark::DoNotOptimize(copy.data());
    }
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    naive += seconds(t2 - t1);
  }
  state.counters["ratio_to_keys_in_compare"] = ours / naive;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SLOTS));
}
BENCHMARK(BM_SortFullBag)->Unit(benchmark::kMicrosecond);

}  // namespace
