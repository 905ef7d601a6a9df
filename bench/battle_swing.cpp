// The swings of one ten-unit round (two characters with their pets and six monsters, each
// attacking a unit of the other side through the whole attack: guard check, combo roll,
// the swing, a Counter and a worn reflect on every landed hit), against packing the same
// number of round events alone; reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
using Clock = std::chrono::steady_clock;
using ks2::core::Json;

// Both halves are timed by hand inside one iteration, so the time the library itself reports
// covers the swings, the packing and the resets together; only the counters tell them apart.
void BM_RoundSwingsVsPacking(benchmark::State& state) {
  ks2::test::PlainBattleServices services;
  services.character.level = 20;
  services.character.max_hp = 5000;
  services.character.atk = 60;
  services.character.spd = 30;
  // A fixed seed repeats the same rolls from run to run, but the source is not reseeded between
  // iterations, so rounds differ in their hits, counters and event counts.
  ks2::rules::rng::Pcg64Source rng(11);
  combat::BattleSetup setup = ks2::test::two_with_pets();
  for (int i = 0; i < 6; ++i) {
    setup.monsters.push_back({{"id", 7},
                              {"name", "Wolf"},
                              {"hp", 5000},
                              {"atk", 40},
                              {"spd", 5},
                              {"file", 3},
                              {"crit_rate", 20},
                              {"crit_dmg", 50},
                              {"berserk_rate", 10},
                              {"berserk_dmg", 20},
                              {"counter_rate", 40},
                              {"counter_dmg", 30},
                              {"phys_reflect_rate", 50},
                              {"phys_reflect_dmg", 10}});
  }
  combat::Battle battle(services, rng, std::move(setup));
  std::vector<combat::Unit*> allies = battle.allies();
  std::vector<combat::Unit*> enemies(battle.enemies().begin(), battle.enemies().end());
  // Counter and reflect rates match those given to the monsters above, so swings from either side
  // can set them off; the combo is set on the allies alone.
  for (combat::Unit* u : allies) {
    u->counter_rate = 40;
    u->combo_rate = 30;
    u->combo_count = 3;
    u->reflect.physical = {50, 10};
  }
  std::vector<combat::Unit*> all = allies;
  all.insert(all.end(), enemies.begin(), enemies.end());

  std::vector<combat::EventRecord> events;
  // clear() keeps the capacity, so a round of up to 256 events never reallocates inside the timed
  // part.
  events.reserve(256);
  std::vector<combat::EventRecord> packed;
  packed.reserve(256);
  double round_s = 0, pack_s = 0;
  std::size_t rounds = 0;
  for (auto _ : state) {
    for (combat::Unit* u : all) u->hp = u->max_hp;  // every unit stands for every round
    events.clear();
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < allies.size(); ++i) {
      (void)probe(battle)._attack_event(*allies[i], *enemies[i % enemies.size()], &events);
    }
    // Six attackers share four targets, so the index wraps: enemies 4 and 5 strike allies 0 and 1.
    for (std::size_t i = 0; i < enemies.size(); ++i) {
      (void)probe(battle)._attack_event(*enemies[i], *allies[i % allies.size()], &events);
    }
    auto t1 = Clock::now();
    packed.clear();
    // Must follow the swings, since their event count sets how many records are packed.
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Neighbours in the list stand in for attacker and target, whatever their side: with ten
      // units, event 9 pairs unit 9 with unit 0.
      const combat::Unit& a = *all[i % all.size()];
      const combat::Unit& b = *all[(i + 1) % all.size()];
      packed.push_back(
          combat::BattleSteps::_event(a, b, combat::CMD_ATTACK, static_cast<std::int32_t>(i), 0, 0));
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(events.data());
    benchmark::DoNotOptimize(packed.data());
    round_s += std::chrono::duration<double>(t1 - t0).count();
    pack_s += std::chrono::duration<double>(t2 - t1).count();
    ++rounds;
  }
  // A ratio of summed times, so longer rounds weigh more; the event count below is the last
  // round's, not an average.
  state.counters["ratio"] = round_s / pack_s;
  state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_RoundSwingsVsPacking)->Unit(benchmark::kMicrosecond);

}  // namespace
