// Many headless players on loopback against one development server in this process, for a
// bounded time (KS2_LOAD_PLAYERS players, 50 by default, for KS2_LOAD_SECONDS seconds, 60
// by default): each walks out and back across Amberfield's field, fights the wild packs it
// meets there (the battle engine's fights) and trades with Sable, over and over. Nothing is refused that the
// rules did not mean to refuse, every player keeps playing to the end, every settled fight's figures are in
// the store after a restart on the same state folder, and the resident size stays flat (the second half's
// peak against the first's). The figures are printed as one row in Google Benchmark's console format.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/trade.h"
#include "tools/devserver/visitor.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace ns = client::net::session;

// A whole number from the setting `name`, `fallback` when it is unset or not a number in
// [lo, hi].
int setting(const char* name, int fallback, int lo, int hi) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n >= lo && n <= hi) ? static_cast<int>(n) : fallback;
}

// The process's resident size in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What every player saw, gathered under one lock.
struct Tally {
  std::mutex mu;
  std::uint64_t fights = 0, wins = 0, trades = 0, refusals = 0;
  std::vector<std::string> failures;
  std::vector<std::string> unmeant;  // trades that ended otherwise than settled
  std::vector<double> settle_ms;
  std::map<std::uint32_t, std::uint32_t> level_seen;  // the highest level a win reported, by character
  std::map<std::uint32_t, std::uint32_t> wins_of;
  std::map<std::uint32_t, std::array<std::uint32_t, 3>> left_at;  // where each character quit
};

// Player `n`'s own account and character names ("Loadab": letters only, as names take).
std::string own_name(std::size_t n) {
  return std::string("Load") + static_cast<char>('a' + n / 26 % 26) + static_cast<char>('a' + n % 26);
}
headless::Options own_account(const devserver::DevServer& server, std::size_t n) {
  headless::Options o = player_options(server);
  o.account = "load" + std::to_string(n);
  o.email = o.account + "@example.com";
  o.password = "load-password-" + std::to_string(n);
  return o;
}

// Whether the server takes registrations: each player then plays its own account and
// character; else they share the development account's roster.
bool registers(const devserver::DevServer& server) {
  headless::Options o = own_account(server, 9999);
  o.timeout = 3.0;
  headless::Player p(o);
  p.connect();
  try {
    p.register_account();
    return true;
  } catch (const headless::PlayerError&) {
    return false;
  }
}

// The levels the server holds, by character id, as the roster shows them.
std::map<std::uint32_t, int> stored_levels(const devserver::DevServer& server, const headless::Options& who) {
  headless::Player p(who);
  p.connect();
  p.log_in();
  std::map<std::uint32_t, int> out;
  for (const ns::Character& c : p.session().characters) out[c.id] = c.level;
  return out;
}

// One player's run: enter (as its own new character, or as character `pick` of the shared
// roster), then walk a short way and back, fight and trade the Gripesack for Sable's until
// `until`.
void play(const devserver::DevServer& server, std::size_t pick, bool own, Clock::time_point until,
          Tally& tally) {
  try {
    headless::Player p(own ? own_account(server, pick) : player_options(server));
    p.connect();
    if (own) p.register_account();
    p.log_in();
    const auto roster = p.session().characters;
    if (!own && roster.empty()) throw headless::PlayerError("the roster is empty");
    const ns::Character me = p.enter(own ? own_name(pick) : roster[pick % roster.size()].name);
    const headless::Spot home = p.spot();
    while (Clock::now() < until) {
      // Out and back across the field: the wild packs met on the way are the engine's.
      const std::vector<headless::FightOutcome> fought = p.walk({{home.x + 60, home.y}, home});
      std::optional<std::int64_t> sack;
      for (const auto& [slot, stack] : p.bag()) {
        if (stack.first == devserver::GRIPESACK) sack = slot;
      }
      if (!sack) throw headless::PlayerError("the bag holds no Gripesack to trade");
      const headless::TradeOutcome t = p.trade(devserver::VISITOR_ID, {{*sack, 1}});
      std::lock_guard lock(tally.mu);
      for (const headless::FightOutcome& f : fought) {
        ++tally.fights;
        tally.refusals += f.refusals;
        tally.settle_ms.push_back(f.settle_seconds * 1000);
        if (f.won()) {
          ++tally.wins;
          ++tally.wins_of[me.id];
          tally.level_seen[me.id] = std::max(tally.level_seen[me.id], f.end.level);
        }
      }
      if (t.done()) {
        ++tally.trades;
      } else {
        tally.unmeant.push_back(me.name + ": a trade ended with notice " + std::to_string(t.code));
      }
    }
    p.quit();
    std::lock_guard lock(tally.mu);
    tally.left_at[me.id] = {p.map(), p.spot().x, p.spot().y};
  } catch (const std::exception& e) {
    std::lock_guard lock(tally.mu);
    tally.failures.push_back(e.what());
  }
}

TEST(DevServerLoad, ManyPlayersFightAndTradeAtOnceAndEverySettledFightIsInTheStoreAfterARestart) {
  const int players = setting("KS2_LOAD_PLAYERS", 50, 1, 1000);
  const int seconds = setting("KS2_LOAD_SECONDS", 60, 2, 24 * 3600);
  IsolatedUser user;
  TempDir state;
  // Every 100 map pixels walked on Amberfield's field meets a pack of one level-1 monster.
  const WildField field;
  devserver::Options options = players_server(state.path());
  options.wild_fights = true;
  options.connections_max = static_cast<std::size_t>(players) + 8;
  options.half_open_per_address = options.connections_max;  // every player connects at once
  // Every message of every player would be a log line: only warnings are kept.
  core::log::set_level(spdlog::level::warn);
  LogCapture warnings;
  Tally tally;
  std::vector<std::pair<double, std::size_t>> rss;  // (seconds in, resident bytes)
  double took = 0, cpu = 0;
  bool own = false;
  std::map<std::uint32_t, int> before;  // the shared roster's levels before the run
  {
    auto server = std::make_unique<devserver::DevServer>(options);
    own = registers(*server);
    if (!own) before = stored_levels(*server, player_options(*server));
    const auto began = Clock::now();
    const double cpu_before = cpu_seconds();
    const auto until = began + std::chrono::seconds(seconds);
    std::vector<std::jthread> threads;
    for (int i = 0; i < players; ++i) {
      threads.emplace_back([&, i] { play(*server, static_cast<std::size_t>(i), own, until, tally); });
    }
    while (Clock::now() < until) {
      rss.emplace_back(std::chrono::duration<double>(Clock::now() - began).count(), resident_bytes());
      std::this_thread::sleep_for(500ms);
    }
    threads.clear();  // joins
    took = std::chrono::duration<double>(Clock::now() - began).count();
    cpu = cpu_seconds() - cpu_before;
  }

  for (const std::string& f : tally.failures) ADD_FAILURE() << "a player stopped: " << f;
  for (const std::string& u : tally.unmeant) ADD_FAILURE() << u;
  EXPECT_EQ(tally.refusals, 0u) << "orders refused";
  EXPECT_GE(tally.fights, static_cast<std::uint64_t>(players));
  EXPECT_GE(tally.wins, 1u);
  for (const auto& l : warnings.lines())
    ADD_FAILURE() << "a warning under load: [" << l.logger << "] " << l.text;

  // The server again on the same state: every win is in the store. A character of its
  // own stands at the level its last win reported and where it quit; on the shared roster
  // each win's level is held and no more wins are counted than were won.
  {
    devserver::DevServer again(options);
    devserver::ServerCore& core = again.core();
    const auto stored = [&](std::uint32_t id) {
      return core.call([&]() -> std::optional<devserver::Hero> {
        const auto found = core.characters().find_character_by_id(core::Json(id));
        return found ? devserver::hero_of_record(found->record) : std::nullopt;
      });
    };
    for (const auto& [id, level] : tally.level_seen) {
      const auto hero = stored(id);
      ASSERT_TRUE(hero.has_value()) << "character " << id << " is gone";
      if (own) {
        EXPECT_EQ(hero->level, static_cast<int>(level))
            << "character " << id << " after " << tally.wins_of[id] << " win(s)";
      } else {
        EXPECT_GE(hero->level, static_cast<int>(level)) << "character " << id;
        EXPECT_LE(hero->level, before[id] + static_cast<int>(tally.wins_of[id])) << "character " << id;
      }
    }
    for (const auto& [id, spot] : own ? tally.left_at : decltype(tally.left_at){}) {
      const auto hero = stored(id);
      ASSERT_TRUE(hero.has_value()) << "character " << id << " is gone";
      EXPECT_EQ((std::array<std::uint32_t, 3>{hero->map, hero->x, hero->y}), spot) << "character " << id;
    }
  }
  core::log::set_level(spdlog::level::info);

  // Flat memory: the peak of the second half against the first's (the first minute's
  // against the rest's when the run is longer).
  const double cut = seconds > 120 ? 60.0 : seconds / 2.0;
  std::size_t first = 0, second = 0, peak = 0;
  for (const auto& [at, bytes] : rss) {
    (at < cut ? first : second) = std::max(at < cut ? first : second, bytes);
    peak = std::max(peak, bytes);
  }
  ASSERT_GT(first, 0u);
  EXPECT_LE(second, first + std::max<std::size_t>(first / 10, 16u << 20))
      << "resident size grew from " << (first >> 20) << " MiB to " << (second >> 20) << " MiB";

  double mean = 0, worst = 0;
  for (const double ms : tally.settle_ms) {
    mean += ms;
    worst = std::max(worst, ms);
  }
  if (!tally.settle_ms.empty()) mean /= static_cast<double>(tally.settle_ms.size());
  const std::string name = "DevServerLoad/players:" + std::to_string(players) +
                           "/seconds:" + std::to_string(seconds) + (own ? "/own_accounts" : "/shared_roster");
  std::printf("%s\n%-52s %13s %15s %12s UserCounters...\n%s\n", std::string(100, '-').c_str(), "Benchmark",
              "Time", "CPU", "Iterations", std::string(100, '-').c_str());
  std::printf(
      "%-52s %10.0f ms %12.0f ms %12llu fights_per_second=%.2f/s trades_per_second=%.2f/s "
      "save_latency_mean=%.2fms save_latency_max=%.2fms peak_memory=%.1fMi\n",
      name.c_str(), took * 1000, cpu * 1000, static_cast<unsigned long long>(tally.fights),
      static_cast<double>(tally.fights) / took, static_cast<double>(tally.trades) / took, mean, worst,
      static_cast<double>(peak) / (1 << 20));
  std::fflush(stdout);
}

}  // namespace
}  // namespace ks2::test
