// Cutting QK frames out of a received stream, next to a plain memcpy of the same bytes
// into a reused buffer, the two alternating inside each iteration. "ratio" is the copy's
// time over the cut's: the cut's speed as a share of memcpy's (higher is better).
#include "client/net/qkframe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

using ks2::client::net::build;
using ks2::core::Bytes;

// A 64 KiB chunk of typical traffic: mostly short pushes (position echoes, vitals, chat
// lines), a few larger dumps, and a frame cut at the chunk's end.
const Bytes& chunk() {
  static const Bytes data = [] {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> small(0, 48);
    Bytes out;
    int i = 0;
    while (out.size() < 65536) {
      const std::size_t len = (i++ % 50 == 0) ? 1500 : static_cast<std::size_t>(small(rng));
      Bytes body(len, static_cast<std::uint8_t>(i));
      const Bytes f = build(i % 16, i % 40, body);
      out.insert(out.end(), f.begin(), f.end());
    }
    out.resize(65536);
    return out;
  }();
  return data;
}

void BM_CutVsMemcpy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Bytes& data = chunk();
  Bytes copy(data.size());
  Clock::duration cut{}, baseline{};
  std::size_t frames = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<ks2::client::net::QKFrame> out;
    const std::size_t used = ks2::client::net::cut_frames(data, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(used);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), data.data(), data.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    cut += t1 - t0;
    baseline += t2 - t1;
    frames += out.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["frames_per_chunk"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["ratio"] = static_cast<double>(baseline.count()) / static_cast<double>(std::max<Clock::rep>(1, cut.count()));
}
BENCHMARK(BM_CutVsMemcpy);

}  // namespace
