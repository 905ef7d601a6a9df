// Throughput of cutting QK frames out of a received stream, next to a plain memcpy of the
// same bytes. Each run reports bytes_per_second; the parse run also reports
// "vs_memcpy", its time per byte divided by memcpy's (lower is better).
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

double seconds_per_byte(void (*fn)(const Bytes&), const Bytes& data) {
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 200;
  for (int i = 0; i < kRounds; ++i) fn(data);
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / (static_cast<double>(data.size()) * kRounds);
}

void copy_once(const Bytes& data) {
  Bytes dst(data.size());
  std::memcpy(dst.data(), data.data(), data.size());
  benchmark::DoNotOptimize(dst.data());
  benchmark::ClobberMemory();
}

void parse_once(const Bytes& data) {
  auto r = ks2::client::net::parse_frames(data);
  benchmark::DoNotOptimize(r.frames.data());
  benchmark::DoNotOptimize(r.leftover.data());
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& data = chunk();
  for (auto _ : state) copy_once(data);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Memcpy);

void BM_ParseFrames(benchmark::State& state) {
  const Bytes& data = chunk();
  std::size_t frames = 0;
  for (auto _ : state) {
    auto r = ks2::client::net::parse_frames(data);
    frames += r.frames.size();
    benchmark::DoNotOptimize(r.frames.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["frames_per_chunk"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  // Measured side by side outside the timed loop, so the ratio compares like with like.
  state.counters["vs_memcpy"] = seconds_per_byte(parse_once, data) / seconds_per_byte(copy_once, data);
}
BENCHMARK(BM_ParseFrames);

}  // namespace
