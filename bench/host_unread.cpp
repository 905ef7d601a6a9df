// The server's host over TLS on 127.0.0.1, both ends in this process, with a crowd that
// never reads: each of its connections sends its asks in one write and reads none of the
// answers, while another connection asks one at a time and reads each answer. Every ask
// costs its conversation a little work (an answer of a bag's size made byte by byte).
// - BM_CrowdThatNeverReads/crowd:N: one iteration. N connections send 2,000 asks each;
//   then the other connection asks 200 times. Counters: its answers' p50 and slowest
//   (`other_p50_ms`, `other_max_ms`), the answers made for the crowd a connection
//   (`answered_each`), and the process's resident memory grown from before the crowd
//   (`grown_mib`, both ends of every connection counted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/host/cert.h"
#include "server/host/host.h"
#include "server/host/link.h"
#include "tests/support/raw_tls.h"
#include "tests/support/sanitized.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace host = ks2::host;

constexpr std::size_t ANSWER = 2048;
constexpr int ASKS = 2000;
constexpr int OTHER_ASKS = 200;
// What each of the crowd's sockets takes of its answers unread, whatever the system's default.
constexpr int CROWD_BUFFER = 64 << 10;

std::atomic<std::size_t> answered{0};

// Answers each frame with `ANSWER` bytes made one at a time while the line has room.
struct Answers final : host::Responder {
  Turn turn(std::span<const ks2::proto::QKFrame> frames, host::Line& line) override {
    std::size_t i = 0;
    for (; i < frames.size() && line.room(); ++i) {
      ks2::core::Bytes body(ANSWER);
      std::uint32_t x = frames[i].subop + 1u;
      for (auto& b : body) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
      }
      line.send(ks2::proto::build(0x01, frames[i].subop, body));
    }
    answered += i;
    return {.answered = i};
  }
  host::Stage stage() const override { return host::Stage::Served; }
};

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::ranges::sort(v);
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_CrowdThatNeverReads(benchmark::State& state) {
  const auto crowd_size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    const host::Cert cert = host::make_cert();
    const host::SslCtxPtr ctx = host::server_context(cert);
    // No cut while the other connection asks: the crowd stays unread throughout.
    host::Host h(ctx.get(), 0,
                 {.connections = crowd_size + 16,
                  .before_login = crowd_size + 16,
                  .per_address = crowd_size + 16,
                  .write_stall = 600s},
                 [](host::Line&) { return std::make_unique<Answers>(); });
    ks2::core::Bytes asks;
    for (int i = 0; i < ASKS; ++i) {
      const ks2::core::Bytes f = ks2::proto::build(0x04, static_cast<std::uint16_t>(i));
      asks.insert(asks.end(), f.begin(), f.end());
    }
    const std::size_t before = ks2::test::held_memory();
    answered = 0;
    std::vector<std::unique_ptr<ks2::test::RawTls>> crowd;
    for (std::size_t i = 0; i < crowd_size; ++i) {
      const std::string from = "127.0." + std::to_string(10 + i / 250) + "." + std::to_string(1 + i % 250);
      crowd.push_back(std::make_unique<ks2::test::RawTls>(h.port(), from.c_str(), CROWD_BUFFER));
      if (!crowd.back()->send(asks)) state.SkipWithError("a crowd connection could not send its asks");
    }
    ks2::test::RawTls other(h.port(), "127.0.9.1");
    std::vector<double> ms;
    for (int i = 0; i < OTHER_ASKS; ++i) {
      const auto asked = Clock::now();
      if (!other.send(0x04, static_cast<std::uint16_t>(i)) || !other.frame(std::chrono::seconds(60))) {
        state.SkipWithError("the other connection was not answered");
        break;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    const std::size_t grown = std::max(ks2::test::held_memory(), before) - before;
    state.counters["other_p50_ms"] = quantile(ms, 0.5);
    state.counters["other_max_ms"] = quantile(ms, 1.0);
    state.counters["answered_each"] =
        static_cast<double>(answered.load() - ms.size()) / static_cast<double>(crowd_size);
    state.counters["grown_mib"] = static_cast<double>(grown) / (1 << 20);
  }
}
BENCHMARK(BM_CrowdThatNeverReads)
    ->ArgName("crowd")
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
