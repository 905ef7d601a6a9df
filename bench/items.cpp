// The item catalog with 10,000 imported items: a reload of the table, against a plain
// parse of the same JSON text; lookups, against a plain hash-map lookup of the same
// entries (without the watcher every lookup asks the file's version; with it, the
// watcher's table); and the use-effect lookup. Each benchmark prints its ratio to the
// baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/items/catalog.h"
#include "rules/items/effects.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::rules;
using Clock = std::chrono::steady_clock;

constexpr int ITEMS = 10000;
constexpr items::ItemType FIRST = 20001;

std::string big_table() {
  ks2::core::Json rows = ks2::core::Json::array();
  for (int i = 0; i < ITEMS; ++i) {
    rows.push_back({{"id", FIRST + i},
                    {"name", "Item " + std::to_string(i)},
                    {"desc", "A thing of the game, number " + std::to_string(i) + "."},
                    {"stackable", i % 2 == 0},
                    {"max_stack", i % 2 == 0 ? 99 : 1},
                    {"value", i},
                    {"icon", std::to_string(i % 900)}});
  }
  return ks2::core::Json{{"items", rows}}.dump();
}

const std::string& table_text() {
  static const std::string text = big_table();
  return text;
}

// A data folder holding the big table, made once.
void big_data_dir() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    data_dir::set(dir.path());
    ks2::core::write_atomic(data_dir::file(items::IMPORTED_FILE), table_text(), {.sync = false});
    return true;
  }();
  (void)ready;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_CatalogReload(benchmark::State& state) {
  double ours = 0;
  double plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(items::parse_table(table_text(), "bench"));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ks2::core::parse_json(table_text()));
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    plain += seconds(t2 - t1);
  }
  state.counters["ratio_to_json_parse"] = ours / plain;
  state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_CatalogReload)->Unit(benchmark::kMillisecond);

void lookups(benchmark::State& state) {
  big_data_dir();
  std::unordered_map<items::ItemType, items::EntryPtr> plain_map;
  for (const auto& [type, entry] : *items::imported()) plain_map.emplace(type, entry);
  double ours = 0;
  double plain = 0;
  items::ItemType t = FIRST;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(items::value(t + i));
    auto t1 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(plain_map.find(t + i)->second->value);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    plain += seconds(t2 - t1);
    t = FIRST + (t - FIRST + 100) % (ITEMS - 100);
  }
  state.counters["ratio_to_hash_lookup"] = ours / plain;
  state.SetItemsProcessed(state.iterations() * 100);
}

void BM_LookupDirect(benchmark::State& state) {
  lookups(state);
}
BENCHMARK(BM_LookupDirect);

void BM_LookupWatched(benchmark::State& state) {
  filewatch::start();
  lookups(state);
}
BENCHMARK(BM_LookupWatched);

// The use-effect lookup of a listed item (one hash lookup and a shared record) and of an
// item that falls through every rule to "none" (catalog lookups, the restore block),
// against a plain hash lookup of the stored rows.
void BM_UseEffect(benchmark::State& state) {
  big_data_dir();
  const std::unordered_map<items::ItemType, items::UseEffectPtr> plain(items::USE_EFFECTS().begin(),
                                                                       items::USE_EFFECTS().end());
  const items::ItemType type = state.range(0) == 0 ? 49040 : FIRST + 5;
  double ours = 0;
  double base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(items::use_effect(type));
    auto t1 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(plain.find(49040 + i % 2)->second);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    base += seconds(t2 - t1);
  }
  state.counters["ratio_to_hash_lookup"] = ours / base;
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel(state.range(0) == 0 ? "listed" : "derived");
}
BENCHMARK(BM_UseEffect)->Arg(0)->Arg(1);

}  // namespace
