// The stat rules on the server's hot paths: derived stats, and experience scaling that
// asks the tuning file's cache on every call.
#include "rules/stats/stats.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::rules;

void BM_ComputeStats(benchmark::State& state) {
  stats::Allocation alloc{{"str", 100}, {"vit", 100}, {"dex", 100}, {"int", 96}};
  stats::BonusMap gear{{"hp", 120}, {"hp_pct", 10}, {"str", 12}, {"res_fire", 30}, {"atk_pct", 5}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(stats::compute_stats(3, 100, 1, alloc, gear, 0, stats::Pick{1, 0}));
  }
}
BENCHMARK(BM_ComputeStats);

// A data folder with a tuning file, made once for every thread of every benchmark.
const ks2::test::TempDir& tuned_data_dir() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    data_dir::set(dir.path());
    ks2::core::write_atomic(stats::exp_scale_path(),
                            R"({"reborn": {"0": [[1, 1.0], [100, 0.5]]}, "wild_boost": 1.2})",
                            {.sync = false});
    return true;
  }();
  (void)ready;
  return dir;
}

// One cached read per call: a stat of the file and a snapshot of the cache.
void BM_ScaledExpWithTuningFile(benchmark::State& state) {
  tuned_data_dir();
  for (auto _ : state) {
    benchmark::DoNotOptimize(stats::scaled_exp_for(1000, 50, 0, false));
  }
}
BENCHMARK(BM_ScaledExpWithTuningFile)->Threads(1)->Threads(4);

void BM_ExpToNext(benchmark::State& state) {
  tuned_data_dir();
  stats::Int level = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(stats::exp_to_next(level, 1));
    level = level % 160 + 1;
  }
}
BENCHMARK(BM_ExpToNext);

}  // namespace
