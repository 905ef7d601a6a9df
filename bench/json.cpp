// Reading tables: the ordered document parser against the library's sorted-map parser
// on objects of growing size. Time per member should stay flat as the object grows.
#include "core/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string table_text(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i) {
    if (i) text += ",";
    text += "\"" + std::to_string(i * 7919 % 1000003) +
            "\": {\"name\": \"item\", \"price\": " + std::to_string(i) + "}";
  }
  return text + "}";
}

void BM_ParseOrdered(benchmark::State& state) {
  const std::string text = table_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ks2::core::parse_json(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOrdered)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ParseSortedMap(benchmark::State& state) {
  const std::string text = table_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseSortedMap)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
