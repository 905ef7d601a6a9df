// The development server in this process with players in play who stop reading: each one's
// account and character made beforehand by a headless player, each then logged in and in
// the world over a raw TLS connection of its own, then sending bag requests a thousand a
// write until the server takes no more, and reading nothing (their threads run 15 nice
// steps down: they stand for other machines). Another player in the world asks for its bag
// again and again from the moment they begin.
// - BM_PlayersInPlayThatNeverRead/players:N: one iteration. Counters over the 15 s from the
//   flood's start: the other's bag p50 and slowest (`other_p50_ms`, `other_max_ms`), the
//   slowest of its first 10 s (`other_max_10s_ms`), and the process's resident size before
//   the flood and at its most during it (`before_mib`, `peak_mib`, `grown_mib`: both ends of
//   every connection count).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_load_players.h"

namespace {

namespace load = ks2::test::load;
namespace headless = ks2::client::headless;
namespace proto = ks2::proto;
using ks2::test::RawTls;
using load::Clock;

constexpr auto FLOOD_FOR = std::chrono::seconds(15);
constexpr auto FIRST = std::chrono::seconds(10);
constexpr int FLOOD_NICE = 15;

// Player `n` in the world over `c` (its account and character made before), its first bag
// answered; false when it did not get there.
bool enter_raw(RawTls& c, const ks2::devserver::DevServer& server, std::size_t n, std::uint32_t id) {
  if (!ks2::test::greeted(c)) return false;
  const headless::Options o = load::own_account(server, n);
  const ks2::core::Bytes login =
      ks2::rules::account::login_request_body({.account = o.account,
                                               .secret = o.password,
                                               .version = std::string(proto::version::VERSION),
                                               .language = "en",
                                               .device = ""});
  ks2::core::ByteWriter who;
  who.u32(id);
  if (!c.send(proto::OP_AUTH, proto::SUB_AUTH_LOGIN, login) ||
      !c.send(proto::OP_LOGIN, proto::SUB_LOGIN, ks2::rules::account::identity_body({})) ||
      !c.send(proto::OP_WORLD, proto::SUB_CHARSELECT, who.take()) ||
      !c.send(proto::OP_WORLD, proto::SUB_LOCATION_REQUEST) ||
      !c.send(proto::OP_STATUS, proto::SUB_INVENTORY))
    return false;
  for (auto f = c.frame(std::chrono::seconds(60)); f; f = c.frame(std::chrono::seconds(60)))
    if (f->opcode == proto::OP_STATUS && f->subop == proto::SUB_INVENTORY) return true;
  return false;
}

void BM_PlayersInPlayThatNeverRead(benchmark::State& state) {
  const auto players = static_cast<std::size_t>(state.range(0));
  if (!load::raise_descriptor_limit(static_cast<int>(players) + 8)) {
    state.SkipWithError("too few descriptors for the players");
    return;
  }
  ks2::core::log::set_level(spdlog::level::warn);
  for (auto _ : state) {
    ks2::test::IsolatedUser user;
    ks2::test::TempDir dir;
    auto server = std::make_unique<ks2::devserver::DevServer>(
        load::load_server(dir.path(), static_cast<int>(players) + 8));
    // Every account and character made, one more for the witness.
    std::vector<std::uint32_t> ids(players + 1);
    std::atomic<int> made{0};
    {
      std::vector<std::jthread> threads;
      constexpr std::size_t AT_ONCE = 50;
      for (std::size_t t = 0; t < AT_ONCE; ++t)
        threads.emplace_back([&, t] {
          for (std::size_t n = t; n <= players; n += AT_ONCE) {
            try {
              headless::Options o = load::own_account(*server, n);
              o.timeout = 60;
              headless::Player p(o);
              p.connect();
              p.register_account();
              p.log_in();
              ids[n] = p.enter(load::own_name(n)).id;
              p.quit();
              ++made;
            } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): counted below
            }
          }
        });
    }
    if (made != static_cast<int>(players) + 1) {
      state.SkipWithError("not every account and character was made");
      return;
    }
    headless::Options wo = load::own_account(*server, players);
    wo.timeout = 60;
    headless::Player witness(wo);
    witness.connect();
    witness.log_in();
    witness.enter(load::own_name(players));

    // Every flooder in the world, reading, before any floods.
    std::vector<std::unique_ptr<RawTls>> flood(players);
    std::atomic<int> in{0};
    {
      std::vector<std::jthread> threads;
      for (std::size_t n = 0; n < players; ++n)
        threads.emplace_back([&, n] {
          // From the place the account was made at: its log-in is the owner's.
          flood[n] = std::make_unique<RawTls>(server->port(), "127.0.0.1");
          if (enter_raw(*flood[n], *server, n, ids[n])) ++in;
        });
    }
    if (in != static_cast<int>(players)) {
      state.SkipWithError("not every flooder reached the world");
      return;
    }
    ks2::core::Bytes thousand;
    for (int i = 0; i < 1000; ++i) {
      const ks2::core::Bytes f = proto::build(proto::OP_STATUS, proto::SUB_INVENTORY);
      thousand.insert(thousand.end(), f.begin(), f.end());
    }
    const std::size_t before = load::resident_bytes();
    std::size_t peak = before;
    std::vector<double> ms, first_ms;
    const auto began = Clock::now();
    {
      std::atomic<bool> stop{false};
      std::vector<std::jthread> threads;
      for (std::size_t n = 0; n < players; ++n)
        threads.emplace_back([&, n] {
          // The flood's clients stand for other machines: their threads run below the
          // server's and the other player's, so that what the other player meets is the
          // server's doing, not a thousand threads of this process ahead of it.
          (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), FLOOD_NICE);
          std::size_t sent = 0;
          while (!stop && sent < (64u << 20) && flood[n]->send(thousand)) sent += thousand.size();
        });
      std::jthread watch([&](const std::stop_token& st) {
        while (!st.stop_requested()) {
          peak = std::max(peak, load::resident_bytes());
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
      while (Clock::now() - began < FLOOD_FOR) {
        const auto asked = Clock::now();
        benchmark::DoNotOptimize(witness.bag());
        const double took = load::ms_since(asked);
        ms.push_back(took);
        if (asked - began < FIRST) first_ms.push_back(took);
      }
      stop = true;
    }
    state.counters["other_p50_ms"] = load::quantile(ms, 0.5);
    state.counters["other_p99_ms"] = load::quantile(ms, 0.99);
    state.counters["other_max_ms"] = load::quantile(ms, 1.0);
    state.counters["other_max_10s_ms"] = load::quantile(first_ms, 1.0);
    state.counters["before_mib"] = static_cast<double>(before) / (1 << 20);
    state.counters["peak_mib"] = static_cast<double>(peak) / (1 << 20);
    state.counters["grown_mib"] = static_cast<double>(peak - before) / (1 << 20);
    witness.quit();
    flood.clear();
    server.reset();
  }
  ks2::core::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_PlayersInPlayThatNeverRead)
    ->ArgName("players")
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
