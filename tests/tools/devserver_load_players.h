// The headless players of a load run against one development server in this process,
// shared by the load test and the load benchmark: each registers an account of its own
// (or plays the development account's shared roster when the server takes no
// registrations), enters the world and, round after round, walks out and back across
// Amberfield's field, a distance of its own each round (the wild packs it meets there are
// the battle engine's fights), asks for its bag and trades a Gripesack with Sable (who
// trades with one player at a time).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "proto/codes.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/trade.h"
#include "tools/devserver/visitor.h"

namespace ks2::test::load {

namespace ns = client::net::session;
using Clock = std::chrono::steady_clock;

// A whole number from the setting `name`, `fallback` when it is unset or not a number in
// [lo, hi].
inline int setting(const char* name, int fallback, int lo, int hi) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n >= lo && n <= hi) ? static_cast<int>(n) : fallback;
}

// The most players a load run takes.
inline constexpr int PLAYERS_MAX = 1000;

// Raises the process's open-descriptor limit to its hard cap, so that `players` players and
// the server's ends of their connections fit; false when even the cap is too low.
inline bool raise_descriptor_limit(int players) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  getrlimit(RLIMIT_NOFILE, &lim);
  // Both ends of each connection, and the stores, logs and certificates beside them.
  return lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= static_cast<rlim_t>(2 * players + 256);
}

// The process's resident size in bytes.
inline std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

inline double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The `q` quantile (0..1) of `v`, 0 for none.
inline double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// What every player saw, gathered under one lock.
struct Tally {
  std::mutex mu;
  std::uint64_t fights = 0, wins = 0, trades = 0, refusals = 0, sable_busy = 0, busy_in_fight = 0;
  std::vector<std::string> failures;
  std::vector<std::string> unmeant;  // trades that ended otherwise than settled
  std::vector<double> settle_ms;
  std::vector<double> bag_ms;                         // each bag request's answer
  std::vector<double> bag_asked_s;                    // and when it was asked, from the start of the run
  std::vector<double> enter_ms;                       // from the start of the run to each player in the world
  std::map<std::uint32_t, std::uint32_t> level_seen;  // the highest level a win reported, by character
  std::map<std::uint32_t, std::uint32_t> wins_of;
  std::map<std::uint32_t, std::array<std::uint32_t, 3>> left_at;  // where each character quit
};

// Player `n`'s own character name ("Loadabc": letters only, as names take), distinct for
// every `n` below 26³.
inline std::string own_name(std::size_t n) {
  return std::string("Load") + static_cast<char>('a' + n / (26 * 26) % 26) +
         static_cast<char>('a' + n / 26 % 26) + static_cast<char>('a' + n % 26);
}
inline headless::Options own_account(const devserver::DevServer& server, std::size_t n) {
  headless::Options o = player_options(server);
  o.account = "load" + std::to_string(n);
  o.email = o.account + "@example.com";
  o.password = "load-password-" + std::to_string(n);
  return o;
}

// Whether the server takes registrations: each player then plays its own account and
// character; else they share the development account's roster.
inline bool registers(const devserver::DevServer& server) {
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
inline std::map<std::uint32_t, int> stored_levels(const devserver::DevServer& server,
                                                  const headless::Options& who) {
  headless::Player p(who);
  p.connect();
  p.log_in();
  std::map<std::uint32_t, int> out;
  for (const ns::Character& c : p.session().characters) out[c.id] = c.level;
  return out;
}

// One player's run: enter (as its own new character, or as character `pick` of the shared
// roster; the time from `began` tallied), then walk a short way and back, ask for the bag
// (its answer's time tallied) and trade the Gripesack for Sable's, until `until`.
// `timeout` is how long any one answer may take.
inline void play(const devserver::DevServer& server, std::size_t pick, bool own, Clock::time_point began,
                 Clock::time_point until, Tally& tally, double timeout = 15.0) {
  try {
    headless::Options o = own ? own_account(server, pick) : player_options(server);
    o.timeout = timeout;
    headless::Player p(o);
    p.connect();
    if (own) p.register_account();
    p.log_in();
    const auto roster = p.session().characters;
    if (!own && roster.empty()) throw headless::PlayerError("the roster is empty");
    const ns::Character me = p.enter(own ? own_name(pick) : roster[pick % roster.size()].name);
    {
      std::lock_guard lock(tally.mu);
      tally.enter_ms.push_back(ms_since(began));
    }
    const headless::Spot home = p.spot();
    // How far the player walks out each round: its own draw from 40 to 80 pixels (60 on
    // average). Scripts that walked one distance would keep the step they entered in, all
    // asking for everything in the same few milliseconds of each round, as no people do.
    std::minstd_rand reach(static_cast<std::uint32_t>(pick) + 1);
    while (Clock::now() < until) {
      // Out and back across the field: the wild packs met on the way are the engine's.
      const auto out = static_cast<std::uint32_t>(40 + reach() % 41);
      std::vector<headless::FightOutcome> fought = p.walk({{home.x + out, home.y}, home});
      const auto asked = Clock::now();
      std::optional<std::int64_t> sack;
      for (const auto& [slot, stack] : p.bag()) {
        if (stack.first == devserver::GRIPESACK) sack = slot;
      }
      const double bag_ms = ms_since(asked);
      if (!sack) throw headless::PlayerError("the bag holds no Gripesack to trade");
      // A pack met on the walk's last position tick: its start came before the bag's answer
      // (the server answers a connection in order), and it is fought before Sable is asked,
      // as a person would see the fight open and fight it first.
      std::ranges::move(p.fight_waiting(), std::back_inserter(fought));
      const headless::TradeOutcome t = p.trade(devserver::VISITOR_ID, {{*sack, 1}});
      std::lock_guard lock(tally.mu);
      tally.bag_ms.push_back(bag_ms);
      tally.bag_asked_s.push_back(std::chrono::duration<double>(asked - began).count());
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
      } else if (t.code == proto::TRADE_TRADING) {
        // Sable trades with one player at a time, as anyone: an ask meanwhile is the rules'
        // refusal, and the player goes on.
        ++tally.sable_busy;
      } else if (t.code == proto::TRADE_BUSY) {
        // The server holds the player in a fight whose end is not yet acknowledged and
        // settled (a slow build meets it; a pack the walk met is fought before the ask). The
        // trade rules call it busy; the player goes on, and a fight never let go fails the
        // checks after the run.
        ++tally.busy_in_fight;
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

// The development server of a load run of `players` on `state`: the field's wild fights
// on, every player let in at once.
inline devserver::Options load_server(const std::filesystem::path& state, int players) {
  devserver::Options options = players_server(state);
  options.wild_fights = true;
  options.trace = false;  // every message of every player would be a log line
  options.limits.connections = static_cast<std::size_t>(players) + 8;
  // Every player connects from 127.0.0.1, all at once.
  options.limits.before_login = options.limits.connections;
  options.limits.per_address = options.limits.connections;
  return options;
}

}  // namespace ks2::test::load
