// The word filter on every chat line and name: has_slur and name_has_slur against lists
// of 100, 1,000 and 5,000 spellings, on typical and adversarial 240-byte lines. Time per
// line is the benchmark's time per iteration (items/s is lines a second). The "Scaling"
// runs grow an adversarial line from 30 to 240 bytes and fit the complexity: it must
// stay linear in the line's length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "core/json.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"

namespace {

using namespace ks2::rules;

// A list of `n` made-up spellings, 4 to 10 letters, some with doubled letters, written
// to a scratch slurs.json that the filter is pointed at.
void use_list(int n) {
  static std::map<int, std::filesystem::path> files;
  static const auto dir =
      std::filesystem::temp_directory_path() / ("ks2_bench_wordfilter_" + std::to_string(::getpid()));
  auto it = files.find(n);
  if (it == files.end()) {
    std::filesystem::create_directories(dir);
    std::mt19937 rng(12345 + n);
    std::uniform_int_distribution<int> len(4, 10), letter(0, 25), coin(0, 4);
    ks2::core::Json words = ks2::core::Json::array();
    for (int i = 0; i < n; ++i) {
      std::string w;
      int l = len(rng);
      while (static_cast<int>(w.size()) < l) {
        char c = static_cast<char>('a' + letter(rng));
        w += c;
        if (coin(rng) == 0) w += c;
      }
      words.push_back(w);
    }
    auto path = dir / ("slurs_" + std::to_string(n) + ".json");
    std::ofstream(path) << ks2::core::dump_json(ks2::core::Json{{"words", words}});
    it = files.emplace(n, path).first;
  }
  ::setenv("KS2_SLURS_PATH", it->second.c_str(), 1);
  ::setenv("KS2_SLURS_LIVE_PATH", (dir / "none.json").c_str(), 1);
  chat::testing::reload_settings();
  chat::clear_slurs_cache();
  chat::has_slur("warm up");  // build the patterns outside the timing
}

std::string fit(std::string s, std::size_t bytes) {
  while (s.size() < bytes) s += s;
  s.resize(bytes);
  return s;
}

// Kinds of line: 0 typical chat, 1 one stretched letter, 2 single letters apart (one
// long run), 3 colour codes between letters (two passes), 4 near-misses of pairs.
std::string line_of(int kind, std::size_t bytes) {
  switch (kind) {
    case 0:
      return fit("Selling Perfect Carnelian 2x, cheap! pm me in Dezuruvovi, anyone up for Ridu Rav? ", bytes);
    case 1:
      return fit("a", bytes);
    case 2:
      return fit("a b ", bytes);
    case 3:
      return fit("#Ya#Gb#Rc ", bytes);
    default:
      return fit("snab bos abab abc! 4b 8c ", bytes);
  }
}

const char* kind_name(int kind) {
  static const char* names[] = {"typical", "stretched", "letters-apart", "colour-codes", "near-pairs"};
  return names[kind];
}

void BM_HasSlur(benchmark::State& state) {
  use_list(static_cast<int>(state.range(0)));
  std::string line = line_of(static_cast<int>(state.range(1)), 240);
  for (auto _ : state) benchmark::DoNotOptimize(chat::has_slur(line));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kind_name(static_cast<int>(state.range(1))));
}

void BM_NameHasSlur(benchmark::State& state) {
  use_list(static_cast<int>(state.range(0)));
  std::string line = line_of(static_cast<int>(state.range(1)), 240);
  for (auto _ : state) benchmark::DoNotOptimize(chat::name_has_slur(line));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kind_name(static_cast<int>(state.range(1))));
}

void BM_HasSlurScaling(benchmark::State& state) {
  use_list(5000);
  std::string line = line_of(2, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(chat::has_slur(line));
  state.SetComplexityN(state.range(0));
}

void BM_NameHasSlurScaling(benchmark::State& state) {
  use_list(5000);
  std::string line = line_of(1, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(chat::name_has_slur(line));
  state.SetComplexityN(state.range(0));
}

void lists_and_kinds(benchmark::internal::Benchmark* b) {
  for (int n : {100, 1000, 5000}) {
    for (int kind = 0; kind < 5; ++kind) b->Args({n, kind});
  }
}

}  // namespace

BENCHMARK(BM_HasSlur)->Apply(lists_and_kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameHasSlur)->Apply(lists_and_kinds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HasSlurScaling)->RangeMultiplier(2)->Range(30, 240)->Complexity(benchmark::oN);
BENCHMARK(BM_NameHasSlurScaling)->RangeMultiplier(2)->Range(30, 240)->Complexity(benchmark::oN);
