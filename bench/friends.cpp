// The friend store at 10,000 characters, each path against a fair baseline inside every
// iteration (lower "ratio" is better):
// - BM_BlocksHotVsLookup: the block look-up inside its hot interval (no look at the file)
//   next to the same two look-ups in a plain document;
// - BM_GuestsVsScan: one character's Guest tab (every "links" row read, the guests sorted)
//   next to a plain pass over the same rows;
// - BM_AddVsWrite: an add with its save next to writing the same document's text;
// - BM_PassOf32VsOneWrite: 32 settings changes answered in one loop pass, written at the
//   pass's end, next to one write of the same document's text (a pass costs one write, not
//   one a change).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::rules::friends;

constexpr int CHARACTERS = 10'000;
constexpr int LINKS = 20;

Json document() {
  Json d = Json::object();
  fill_defaults(d);
  for (int c = 1; c <= CHARACTERS; ++c) {
    Json row = Json::object();
    for (int i = 1; i <= LINKS; ++i) row[std::to_string((c + i * 37) % CHARACTERS + 1)] = 1.7e9 + i;
    d["links"][std::to_string(c)] = row;
    if (c % 10 == 0) d["blocks"][std::to_string(c)] = Json{{std::to_string(c + 1), 1.7e9}};
  }
  return d;
}

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("ks2_bench_friends_" + std::to_string(::getpid()));
  Json doc = document();
  Scratch() {
    fs::create_directories(dir);
    ks2::core::write_atomic(dir / "friends.json",
                            ks2::core::dump_json(doc, {.indent = -1, .ascii = true}) + "\n", {.sync = false});
  }
  ~Scratch() { fs::remove_all(dir); }
  Settings settings() const { return {dir / "friends.json", 0.0, 60.0, {.sync = false}}; }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void BM_BlocksHotVsLookup(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  FriendStore store(s.settings());
  (void)blocks(store, 10, 11);
  Clock::duration hot{}, plain{};
  int n = 0;
  for (auto _ : state) {
    const int me = 1 + n++ % CHARACTERS;
    const auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(blocks(store, me, me + 1));
    const auto t1 = Clock::now();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(doc::blocks(s.doc, me, me + 1));
    const auto t2 = Clock::now();
    hot += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] = ratio(hot, plain);
}
BENCHMARK(BM_BlocksHotVsLookup)->Unit(benchmark::kMicrosecond);

void BM_GuestsVsScan(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  FriendStore store(s.settings());
  Clock::duration listed{}, plain{};
  int n = 0;
  for (auto _ : state) {
    const int me = 1 + n++ % CHARACTERS;
    const std::string key = std::to_string(me);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(guests(store, me));
    const auto t1 = Clock::now();
    int found = 0;
    for (const auto& [adder, row] : s.doc["links"].items()) found += row.contains(key) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    const auto t2 = Clock::now();
    listed += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] = ratio(listed, plain);
}
BENCHMARK(BM_GuestsVsScan)->Unit(benchmark::kMillisecond);

void BM_AddVsWrite(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  FriendStore store(s.settings());
  Clock::duration added{}, plain{};
  int n = 0;
  for (auto _ : state) {
    const int turn = n++;
    const int me = 1 + turn % CHARACTERS;
    const int other = CHARACTERS + 2 + turn;
    ks2::bench::timed_in_turn(
        turn,
        [&] {
          benchmark::DoNotOptimize(add(store, me, other, 1.8e9));
          remove(store, me, other);
        },
        [&] {
          for (int i = 0; i < 2; ++i)
            ks2::core::write_atomic(s.dir / "plain.json",
                                    ks2::core::dump_json(s.doc, {.indent = -1, .ascii = true}) + "\n",
                                    {.sync = false});
        },
        added, plain);
  }
  state.counters["ratio"] = ratio(added, plain);
}
BENCHMARK(BM_AddVsWrite)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_PassOf32VsOneWrite(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  std::vector<std::function<void()>> pass;
  Settings settings = s.settings();
  settings.commit.at_pass_end = [&](std::function<void()> write) {
    pass.push_back(std::move(write));
    return true;
  };
  FriendStore store(std::move(settings));
  (void)allows_adds(store, 1);  // the document read before the first pass
  Clock::duration passes{}, plain{};
  int n = 0;
  for (auto _ : state) {
    const int turn = n++;
    ks2::bench::timed_in_turn(
        turn,
        [&] {
          for (int i = 0; i < 32; ++i) set_settings(store, 1 + turn % CHARACTERS, i % 2 == 0, i % 3 == 0);
          for (auto& write : std::exchange(pass, {})) write();
        },
        [&] {
          ks2::core::write_atomic(s.dir / "plain.json",
                                  ks2::core::dump_json(s.doc, {.indent = -1, .ascii = true}) + "\n",
                                  {.sync = false});
        },
        passes, plain);
  }
  state.counters["ratio"] = ratio(passes, plain);
}
BENCHMARK(BM_PassOf32VsOneWrite)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
