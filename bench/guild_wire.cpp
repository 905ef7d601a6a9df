// The guild family's readers on the largest body a frame carries (65,527 bytes) whose
// counts claim far more than it holds, each against a fair baseline inside every
// iteration: one pass over the same bytes, adding them up (lower "ratio" is better). A
// reader that trusted a count, or reserved from it, would show here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>

#include "core/bytes.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace guilds = ks2::rules::guilds;
using ks2::core::Bytes;

constexpr std::size_t SIZE = guilds::FRAME_BODY_MAX;

// Every u32 at a 4-byte step reads 0xFFFFFFFF, except a NUL every 40 bytes so the texts
// end: the counts claim 4 billion records, lines, gods or guilds.
Bytes hostile() {
  Bytes b(SIZE, 0xFF);
  for (std::size_t i = 39; i < SIZE; i += 40) b[i] = 0;
  return b;
}

std::uint64_t baseline(const Bytes& b) {
  return std::accumulate(b.begin(), b.end(), std::uint64_t{0});
}

template <class Parse>
void paired(benchmark::State& state, Parse parse) {
  const Bytes body = hostile();
  Clock::duration parsed{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(parse(ks2::core::ByteView(body)));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(baseline(body));
    const auto t2 = Clock::now();
    parsed += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(parsed.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
}

void BM_StateVsSum(benchmark::State& s) {
  paired(s, [](auto b) { return guilds::parse_state(b); });
}
void BM_RosterVsSum(benchmark::State& s) {
  paired(s, [](auto b) { return guilds::parse_roster(b); });
}
void BM_ListVsSum(benchmark::State& s) {
  paired(s, [](auto b) { return guilds::parse_list(b); });
}
void BM_ResultVsSum(benchmark::State& s) {
  paired(s, [](auto b) { return guilds::parse_result(b); });
}
void BM_RequestVsSum(benchmark::State& s) {
  paired(s, [](auto b) { return guilds::parse_request(b); });
}

BENCHMARK(BM_StateVsSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RosterVsSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListVsSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultVsSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestVsSum)->Unit(benchmark::kMicrosecond);

}  // namespace
