// Cutting QK frames out of a received stream, next to a plain memcpy of the same bytes
// into a reused buffer, the two alternating inside each iteration. "ratio" is the copy's
// time over the cut's: the cut's speed as a share of memcpy's (higher is better).
// BM_HeaderWalkVsMemcpy is the cut's ceiling on the same bytes: only the walk from header
// to header (each frame's place is the last one's plus its length, so every read of a
// header waits for the one before), nothing checked or made.
#include "proto/qkframe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <span>

namespace {

using ks2::core::Bytes;
using ks2::proto::build;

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

// The reader's path for one read, timed: the chunk it reads into, the cut and the carry
// of the incomplete rest into the next chunk. Only the socket's own work (putting the
// received bytes into the chunk) is left out, as the baseline's source buffer is there
// already. A fresh reader each round, so every round cuts the same bytes and pays for its
// first chunk as well as the next. "ratio" is the cut's; "ratio_with_release" also counts
// the release of the frames once the session has handled them (on the main thread).
void BM_CutVsMemcpy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Bytes& data = chunk();
  Bytes copy(data.size());
  Clock::duration cut{}, release{}, baseline{};
  std::size_t frames = 0;
  std::vector<ks2::proto::QKFrame> out;
  for (auto _ : state) {
    ks2::proto::FrameReader reader;
    const auto t0 = Clock::now();
    const std::span<std::uint8_t> room = reader.space();
    const auto t1 = Clock::now();
    std::memcpy(room.data(), data.data(), data.size());  // the socket's work
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    reader.commit(data.size(), out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    frames += out.size();
    out.clear();
    benchmark::ClobberMemory();
    const auto t4 = Clock::now();
    std::memcpy(copy.data(), data.data(), data.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t5 = Clock::now();
    cut += (t1 - t0) + (t3 - t2);
    release += t4 - t3;
    baseline += t5 - t4;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["frames_per_chunk"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["ratio"] =
      static_cast<double>(baseline.count()) / static_cast<double>(std::max<Clock::rep>(1, cut.count()));
  state.counters["ratio_with_release"] =
      static_cast<double>(baseline.count()) /
      static_cast<double>(std::max<Clock::rep>(1, (cut + release).count()));
}
BENCHMARK(BM_CutVsMemcpy);

// The walk from header to header alone over the chunk the cut reads, after the same
// socket's copy into the reader's chunk, against the same plain memcpy.
void BM_HeaderWalkVsMemcpy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Bytes& data = chunk();
  Bytes room(data.size()), copy(data.size());
  Clock::duration walk{}, baseline{};
  std::size_t frames = 0;
  for (auto _ : state) {
    std::memcpy(room.data(), data.data(), data.size());  // the socket's work
    benchmark::ClobberMemory();
    const auto t0 = Clock::now();
    const std::uint8_t* h = room.data();
    const std::uint8_t* const stop = h + room.size();
    std::size_t n = 0;
    while (static_cast<std::size_t>(stop - h) >= ks2::proto::HEADER_LEN) {
      const std::size_t length = ks2::core::load_u16(h + 2);
      if (static_cast<std::size_t>(stop - h) < 4 + length) break;
      h += 4 + length;
      ++n;
    }
    benchmark::DoNotOptimize(n);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), data.data(), data.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    frames += n;
    walk += t1 - t0;
    baseline += t2 - t1;
  }
  state.counters["frames_per_chunk"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["ratio"] =
      static_cast<double>(baseline.count()) / static_cast<double>(std::max<Clock::rep>(1, walk.count()));
}
BENCHMARK(BM_HeaderWalkVsMemcpy);

}  // namespace
