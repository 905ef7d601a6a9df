// Many headless players meeting on one map of the development server, over TLS on
// 127.0.0.1, the server in this process (the players of tests/tools/devserver_load_players.h
// register and enter as they do there; what they do then is this file's).
// - BM_SharedWorld/players:N: one iteration. Its baseline first: one player alone on the
//   server asks for its bag again and again (the same request on an idle loop). Then N
//   players, in pairs, play in Amberfield for KS2_BENCH_LOAD_SECONDS seconds (60 by default)
//   from the moment they start connecting. A round of a pair: each walks out and back, says
//   a local line now and then (every player there hears it), asks for its bag, and the two
//   trade (a Gripesack and some gold each way, both locked and confirmed); the first
//   challenges the second and they fight the duel out; then the first makes a party, the
//   second joins it, and side by side they fight the guard's practice pack; the leader's
//   leave ends the party. Every wait is bounded: an answer by ANSWER_TIMEOUT, a partner by
//   the same.
//   After the run the server is stopped and started again on the same state folder, and
//   every trade and fight a player was told settled is looked for in the store: each
//   character's gold and its whole experience must be what its settled trades and won fights
//   told it (`lost`: the settled trades and fights the store does not show, which must be 0).
//   Counters: the bag request's p50 and p99 under load and alone (`ratio`: the p50 under load
//   over the p50 alone), the local line's echo to its speaker (p50, p99), the process's CPU
//   seconds a second and peak resident size (the players' ends included: they share the
//   process), the presence pushes (a player's record or its going) the players took a
//   second, settled trades, practice fights and duels a second, how many players reached the
//   world and how long the last took.
// Descriptors: both ends of every connection are in this process; the limit is raised to
// its hard cap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_counters.h"
#include "core/log.h"
#include "proto/codes.h"
#include "rules/chat/chat.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_load_players.h"

namespace {

namespace load = ks2::test::load;
namespace headless = ks2::client::headless;
namespace ns = ks2::client::net::session;
using ks2::core::Json;
using load::Clock;
using namespace std::chrono_literals;

constexpr int ALONE_REQUESTS = 200;
// How long any one answer, or a partner at a meeting, may take before a player gives up;
// at the first meeting, the partner's entry may take an answer's time for each of its steps
// (connection, registration, log-in, creation, entry) and one more.
constexpr double ANSWER_TIMEOUT = 60.0;
constexpr double ENTRY_TIMEOUT = 6 * ANSWER_TIMEOUT;
// The gold the store gives each character before it plays, and what each side of a pair
// offers beside its Gripesack: the first 3, the second 1 (each settled trade moves 2 gold).
constexpr std::int64_t PURSE = 1'000'000;
constexpr std::array<std::int64_t, 2> OFFER_GOLD{3, 1};
// The meetings of a pair in each of its rounds: its start, the duel, the party, the fight.
constexpr int STEPS = 4;
// Seconds between two local lines of one player (the chat's pace allows 1.5).
constexpr double SAY_EVERY = 4.0;

// What the store holds of a character that the check reads: its gold and its whole
// experience (every level's experience to the next up to its own, and what it holds into
// the next).
struct Held {
  std::int64_t gold = 0;
  std::int64_t exp = 0;
};

Held held_of(const Json& c) {
  namespace st = ks2::rules::stats;
  const std::int64_t level = c.value("level", std::int64_t{1}), reborn = c.value("reborn", std::int64_t{0});
  std::int64_t exp = c.value("exp", std::int64_t{0});
  for (std::int64_t l = 1; l < level; ++l) exp += st::exp_to_next(l, reborn);
  return {ks2::server::accounts::number_at(c, "gold"), exp};
}

// What the store of `server` holds of character `id`; nothing when it holds no such character.
std::optional<Held> stored(ks2::devserver::DevServer& server, std::int64_t id) {
  ks2::devserver::ServerCore& core = server.core();
  return core.call([&]() -> std::optional<Held> {
    const auto found = core.characters().find_character_by_id(Json(id));
    return found ? std::optional<Held>(held_of(found->record)) : std::nullopt;
  });
}

// The store gives character `id` its purse; answers what it holds then.
Held give_purse(ks2::devserver::DevServer& server, std::int64_t id) {
  ks2::devserver::ServerCore& core = server.core();
  return core.call([&] {
    const auto found = core.characters().find_character_by_id(Json(id));
    if (!found) throw headless::PlayerError("character " + std::to_string(id) + " is not in the store");
    Json& c = *core.characters().record(found->identity, id);
    c["gold"] = PURSE;
    core.characters().save(found->identity);
    return held_of(c);
  });
}

// What one character was told settled: the store's figures before it played, the gold one
// settled trade moves for its side and how many trades settled, the gold its fights paid
// and the experience of each fight it won, in order.
struct Told {
  std::int64_t id = 0;
  Held start;
  std::int64_t trade_gold = 0;
  std::int64_t trades = 0;
  std::int64_t fight_gold = 0;
  std::vector<std::int64_t> won_exp;
  std::int64_t gold() const { return trades * trade_gold + fight_gold; }
};

// What every player saw, gathered under one lock.
struct Tally {
  std::mutex mu;
  std::vector<double> bag_ms, say_ms, enter_ms;
  std::vector<std::string> failures;
  std::vector<Told> told;
  std::uint64_t presence = 0, trades = 0, fights = 0, duels = 0;
};

// Player `n` connected, registered, logged in and in the world as its own new character.
std::unique_ptr<headless::Player> entered(const ks2::devserver::DevServer& server, std::size_t n) {
  headless::Options o = load::own_account(server, n);
  o.timeout = ANSWER_TIMEOUT;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  p->register_account();
  p->log_in();
  p->enter(load::own_name(n));
  return p;
}

// The bag request's times of one player alone in the world of `server`.
std::vector<double> bag_alone(const ks2::devserver::DevServer& server) {
  const auto p = entered(server, load::PLAYERS_MAX + 1);
  std::vector<double> ms;
  for (int i = 0; i < ALONE_REQUESTS; ++i) {
    const auto asked = Clock::now();
    benchmark::DoNotOptimize(p->bag());
    ms.push_back(load::ms_since(asked));
  }
  p->quit();
  return ms;
}

// Where the two players of a pair wait for each other between the steps of a round: each
// keeps its session pumped while it waits. The first side's word on playing another round
// is the pair's.
class Meeting {
 public:
  // Side `side`, character `id`, reached step `step`; whether the other side reached it too
  // within `patience` seconds (false as soon as it gave up).
  bool meet(int side, std::int64_t id, int step, headless::Player& p, double patience = ANSWER_TIMEOUT) {
    const auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(patience));
    {
      std::lock_guard lock(mu_);
      at_[side] = step;
      ids_[side] = id;
    }
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (gone_) return false;
        if (at_[1 - side] >= step) return true;
      }
      if (Clock::now() >= until) return false;
      p.pump_for(20ms);
    }
  }
  // The first side's word, given before the round's first meeting and read after it.
  void decide(bool go_on) {
    std::lock_guard lock(mu_);
    go_on_ = go_on;
  }
  bool going() {
    std::lock_guard lock(mu_);
    return go_on_;
  }
  std::int64_t other(int side) {
    std::lock_guard lock(mu_);
    return ids_[1 - side];
  }
  // A side stopped: the other waits for it no more.
  void leave() {
    std::lock_guard lock(mu_);
    gone_ = true;
  }

 private:
  std::mutex mu_;
  std::array<int, 2> at_{-1, -1};
  std::array<std::int64_t, 2> ids_{0, 0};
  bool go_on_ = true;
  bool gone_ = false;
};

// The player's own line said on the local channel, and the time until its echo came back.
double say_local(headless::Player& p, const std::string& line) {
  const auto said = Clock::now();
  if (!p.session().say(ks2::rules::chat::LOCAL, line)) throw headless::PlayerError("the line was not sent");
  p.wait_for("the echo of a local line", [&] {
    const auto& lines = p.session().chat_lines;
    return std::any_of(lines.begin(), lines.end(), [&](const ns::ChatLine& l) { return l.text == line; });
  });
  return load::ms_since(said);
}

// The bag slot of the Gripesack, as the bag request answers (the answer's time kept in `ms`).
std::int64_t sack_slot(headless::Player& p, std::vector<double>& ms) {
  const auto asked = Clock::now();
  const auto bag = p.bag();
  ms.push_back(load::ms_since(asked));
  for (const auto& [slot, stack] : bag) {
    if (stack.first == ks2::devserver::GRIPESACK) return slot;
  }
  throw headless::PlayerError("the bag holds no Gripesack to trade");
}

// The pair's party: the first side makes it, the second applies and the first takes it in.
void form_party(headless::Player& p, int side, std::int64_t other, Meeting& pair, int step) {
  ns::Session& s = p.session();
  if (side == 0) {
    s.party_create();
    p.wait_for("the party", [&] { return s.in_party(); });
  }
  if (!pair.meet(side, p.character().id, step, p))
    throw headless::PlayerError("the partner left before the party");
  if (side == 1) {
    s.party_apply(other);
    p.wait_for("the party joined", [&] { return s.in_party(); });
  } else {
    p.wait_for("the applicant", [&] { return s.party && !s.party->applicants.empty(); });
    s.party_decide(static_cast<std::int64_t>(s.party->applicants.front().id), ks2::proto::DECIDE_ACCEPT);
    p.wait_for("the member", [&] { return s.party && s.party->members.size() == 2; });
  }
}

// What one player saw, added to the tally as it stops (the first side counts the pair's
// trades and fights).
struct Seen {
  std::vector<double> bag_ms, say_ms;
  std::uint64_t trades = 0, fights = 0, duels = 0;
  Told told;
};

// One player of pair `pair` (side 0 or 1) as player `n`: in the world, then round after
// round until the first side says the time is up.
void meet_and_play(ks2::devserver::DevServer& server, std::size_t n, int side, Meeting& pair,
                   Clock::time_point began, Clock::time_point until, Tally& tally) {
  std::unique_ptr<headless::Player> p;
  Seen seen;
  Told& told = seen.told;
  std::optional<std::string> failure;
  int at_round = -1;  // the round it plays, -1 before its first
  try {
    p = entered(server, n);
    const std::int64_t me = p->character().id;
    {
      std::lock_guard lock(tally.mu);
      tally.enter_ms.push_back(load::ms_since(began));
    }
    told = {me, give_purse(server, me), OFFER_GOLD[1 - side] - OFFER_GOLD[side]};
    const headless::Spot home = p->spot();
    auto said_at = Clock::now() - 1h;
    for (int round = 0;; ++round) {
      at_round = round;
      if (side == 0) pair.decide(Clock::now() < until);
      if (!pair.meet(side, me, STEPS * round, *p, round == 0 ? ENTRY_TIMEOUT : ANSWER_TIMEOUT))
        throw headless::PlayerError("the partner did not come back");
      if (!pair.going()) break;
      const std::int64_t other = pair.other(side);
      p->walk({{home.x + 60, home.y}, home});
      if (std::chrono::duration<double>(Clock::now() - said_at).count() >= SAY_EVERY) {
        said_at = Clock::now();
        seen.say_ms.push_back(
            say_local(*p, p->character().name + " says hello in round " + std::to_string(round)));
      }
      const std::vector<ns::Gift> gift{{sack_slot(*p, seen.bag_ms), 1}};
      const headless::TradeOutcome t = side == 0
                                           ? p->trade(static_cast<std::uint32_t>(other), gift, OFFER_GOLD[0])
                                           : p->answer_trade(gift, OFFER_GOLD[1]);
      if (t.done()) {
        seen.trades += side == 0 ? 1 : 0;
        ++told.trades;
      }
      // Out of the trade, the first challenges the second: a duel on the field, where
      // neither side is under the Devil's Blood, is no player kill and sends nobody to prison.
      if (!pair.meet(side, me, STEPS * round + 1, *p))
        throw headless::PlayerError("the partner left before the duel");
      const headless::FightOutcome d = side == 0
                                           ? p->duel(static_cast<std::uint32_t>(other))
                                           : p->fight_started(p->wait_fight(headless::FightKind::Start));
      seen.duels += side == 0 ? 1 : 0;
      told.fight_gold += d.end.gold;
      if (d.won()) told.won_exp.push_back(d.end.exp);
      form_party(*p, side, other, pair, STEPS * round + 2);
      if (!pair.meet(side, me, STEPS * round + 3, *p))
        throw headless::PlayerError("the partner left the party");
      const headless::FightOutcome f = side == 0
                                           ? p->fight(ks2::test::PRACTICE_ASK)
                                           : p->fight_started(p->wait_fight(headless::FightKind::Start));
      seen.fights += side == 0 ? 1 : 0;
      told.fight_gold += f.end.gold;
      if (f.won()) told.won_exp.push_back(f.end.exp);
      // The leader's leave ends the party for both.
      if (side == 0) p->session().party_leave();
      p->wait_for("the party ended", [&] { return !p->session().in_party(); });
    }
  } catch (const std::exception& e) {
    pair.leave();
    failure = load::own_name(n) + (at_round < 0 ? std::string() : " in round " + std::to_string(at_round)) +
              ": " + e.what();
  }
  if (p && !failure) p->quit();
  std::lock_guard lock(tally.mu);
  if (p) tally.presence += p->session().players_version;
  tally.trades += seen.trades;
  tally.fights += seen.fights;
  tally.duels += seen.duels;
  tally.bag_ms.insert(tally.bag_ms.end(), seen.bag_ms.begin(), seen.bag_ms.end());
  tally.say_ms.insert(tally.say_ms.end(), seen.say_ms.begin(), seen.say_ms.end());
  if (told.id != 0) tally.told.push_back(std::move(told));
  if (failure) tally.failures.push_back(*failure);
}

// The settled trades and fights of `told` that the store's figures `now` do not show: the
// trades whose gold is missing, the last wins whose experience is. A character gone from
// the store lost all of them. (A player that stopped mid-trade may hold one more than it
// was told: only what is missing counts.)
std::uint64_t lost_of(const Told& told, const std::optional<Held>& now) {
  const std::int64_t trades = told.trade_gold == 0 ? 0 : told.trades;
  if (!now) return static_cast<std::uint64_t>(trades) + told.won_exp.size();
  std::int64_t missing_gold = told.start.gold + told.gold() - now->gold;  // in the trade's direction
  std::uint64_t lost = 0;
  while (trades > 0 && missing_gold * told.trade_gold > 0 && lost < static_cast<std::uint64_t>(trades)) {
    missing_gold -= told.trade_gold;
    ++lost;
  }
  std::int64_t won = 0;
  for (const std::int64_t e : told.won_exp) won += e;
  std::int64_t missing_exp = told.start.exp + won - now->exp;
  for (auto e = told.won_exp.rbegin(); e != told.won_exp.rend() && missing_exp > 0; ++e) {
    missing_exp -= std::max<std::int64_t>(*e, 1);
    ++lost;
  }
  return lost;
}

void BM_SharedWorld(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const int seconds = load::setting("KS2_BENCH_LOAD_SECONDS", 60, 2, 3600);
  if (!load::raise_descriptor_limit(players + 1)) {
    state.SkipWithError("too few descriptors for the players");
    return;
  }
  // The server's and the players' lines from warnings up, unless KS2_LOG_LEVEL asks for more.
  const bool quiet = std::getenv("KS2_LOG_LEVEL") == nullptr;
  if (quiet) ks2::core::log::set_level(spdlog::level::warn);
  for (auto _ : state) {
    ks2::test::IsolatedUser user;
    ks2::test::TempDir dir;
    ks2::devserver::Options options = load::load_server(dir.path(), players + 1);
    options.wild_fights = false;  // the walks meet nobody but the other players
    Tally tally;
    std::vector<double> alone;
    double took = 0, cpu = 0;
    std::size_t peak = 0;
    {
      auto server = std::make_unique<ks2::devserver::DevServer>(options);
      if (!load::registers(*server)) {
        state.SkipWithError("the server takes no registrations");
        return;
      }
      alone = bag_alone(*server);
      std::vector<Meeting> pairs(static_cast<std::size_t>(players) / 2);
      const auto began = Clock::now();
      const double cpu_before = load::cpu_seconds();
      const auto until = began + std::chrono::seconds(seconds);
      std::vector<std::jthread> threads;
      threads.reserve(2 * pairs.size());
      for (int i = 0; i < static_cast<int>(2 * pairs.size()); ++i)
        threads.emplace_back([&, i] {
          meet_and_play(*server, static_cast<std::size_t>(i), i % 2, pairs[static_cast<std::size_t>(i / 2)],
                        began, until, tally);
        });
      while (Clock::now() < until) {
        peak = std::max(peak, load::resident_bytes());
        std::this_thread::sleep_for(500ms);
      }
      threads.clear();  // joins
      took = std::chrono::duration<double>(Clock::now() - began).count();
      cpu = load::cpu_seconds() - cpu_before;
      peak = std::max(peak, load::resident_bytes());
    }
    const auto said = ks2::core::log::get("ks2.bench");
    for (const std::string& f : tally.failures) said->warn("a player stopped: {}", f);
    std::uint64_t lost = 0;
    {
      ks2::devserver::DevServer again(options);
      for (const Told& t : tally.told) {
        const std::optional<Held> now = stored(again, t.id);
        const std::uint64_t missing = lost_of(t, now);
        if (missing == 0) continue;
        lost += missing;
        said->warn(
            "character {}: {} settled trade(s) or won fight(s) missing after the restart (told {} gold and "
            "{} "
            "experience over {} gold and {} experience; the store holds {})",
            t.id, missing, t.gold(), std::accumulate(t.won_exp.begin(), t.won_exp.end(), std::int64_t{0}),
            t.start.gold, t.start.exp,
            now ? std::to_string(now->gold) + " gold and " + std::to_string(now->exp) + " experience"
                : std::string("no such character"));
      }
    }
    ks2::bench::load_counters(state, {.bag_ms = tally.bag_ms,
                                      .alone_ms = alone,
                                      .enter_ms = tally.enter_ms,
                                      .failures = tally.failures,
                                      .took = took,
                                      .cpu = cpu,
                                      .peak = peak});
    state.counters["say_p50_ms"] = load::quantile(tally.say_ms, 0.5);
    state.counters["say_p99_ms"] = load::quantile(tally.say_ms, 0.99);
    state.counters["presence_per_s"] = static_cast<double>(tally.presence) / took;
    state.counters["trades_per_s"] = static_cast<double>(tally.trades) / took;
    state.counters["fights_per_s"] = static_cast<double>(tally.fights) / took;
    state.counters["duels_per_s"] = static_cast<double>(tally.duels) / took;
    state.counters["lost"] = static_cast<double>(lost);
  }
  if (quiet) ks2::core::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_SharedWorld)
    ->ArgName("players")
    ->Arg(50)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
