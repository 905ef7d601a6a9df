// The own-shop push (0x03, the player's own stall as the server mirrors it) at the largest
// body a frame carries (65,527 bytes): about 8,000 item listings, every bag slot a new one,
// read by the session's reader, against a fair baseline inside every iteration: the same
// (slot, price) pairs read into a plain list, no key looked up (lower "ratio" is better).
// A reader that searched its list for each repeated key would grow with the square of the
// listings and show here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "client/net/session/bodies.h"
#include "core/bytes.h"
#include "proto/qkframe.h"
#include "proto/records.h"

namespace {

using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Bytes;
namespace ns = ks2::client::net::session;

// What fits after the open flag, the name and the three counts.
constexpr std::size_t HEAD = 4 + ks2::proto::VENDOR_NAME_BYTES;
constexpr std::uint32_t LISTINGS = (ks2::proto::MAX_BODY - HEAD - 12) / 8;

Bytes full_frame() {
  ks2::core::ByteWriter w;
  w.u32(1);
  w.fixed_str("My Shop", ks2::proto::VENDOR_NAME_BYTES);
  w.u32(LISTINGS);
  for (std::uint32_t slot = 0; slot < LISTINGS; ++slot) w.u32(slot).u32(100 + slot);
  w.u32(0);  // no pets
  w.u32(0);  // no quantities
  return w.take();
}

// The same pairs, kept as they come.
std::vector<std::pair<std::uint32_t, std::uint32_t>> plain(const Bytes& body) {
  ks2::core::ByteReader r(body);
  r.skip(HEAD);
  const std::uint32_t n = r.u32();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::uint32_t i = 0; i < n && r.has(8); ++i) {
    const std::uint32_t slot = r.u32();
    out.emplace_back(slot, r.u32());
  }
  return out;
}

void BM_FullFramePushVsPlainPairs(benchmark::State& state) {
  const Bytes body = full_frame();
  Clock::duration read{}, pairs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ns::parse_vendor_mine(body));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(plain(body));
    const auto t2 = Clock::now();
    read += t1 - t0;
    pairs += t2 - t1;
  }
  state.counters["ratio"] = ratio(read, pairs);
  state.counters["listings"] = LISTINGS;
}
BENCHMARK(BM_FullFramePushVsPlainPairs)->Unit(benchmark::kMicrosecond);

}  // namespace
