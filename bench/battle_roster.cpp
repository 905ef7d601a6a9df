// The roster queries and one target pick per unit over a ten-unit fight (two characters
// with their pets against six monsters), against a plain scan of the same ten units for
// the first standing unit of the other side; reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
using Clock = std::chrono::steady_clock;
using ks2::core::Json;

void BM_RosterPicksVsPlainScan(benchmark::State& state) {
  ks2::test::PlainBattleServices services;
  services.character.max_hp = 500;
  services.character.atk = 60;
  services.character.spd = 30;
  ks2::rules::rng::Pcg64Source rng(5);
  combat::BattleSetup setup = ks2::test::two_with_pets();
  for (int i = 0; i < 6; ++i) {
    setup.monsters.push_back({{"id", 7}, {"name", "Wolf"}, {"hp", 100}, {"atk", 9}, {"spd", 5}, {"file", 3}});
  }
  combat::Battle battle(services, rng, std::move(setup));
  probe(battle)._monsters()[0]->hp = 0;  // the first pick falls through to the next

  // The baseline: the same units in one array with their side, scanned directly.
  struct Plain {
    combat::Unit* unit;
    int side;
  };
  std::vector<Plain> plain;
  for (combat::Unit* u : battle.allies()) plain.push_back({u, 0});
  for (combat::Unit* u : battle.enemies()) plain.push_back({u, 1});

  double roster_s = 0, plain_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::size_t seen = 0;
    for (const Plain& p : plain) {
      seen += battle.living_enemies().size() + battle.allies().size();
      combat::Unit* t = probe(battle)._pick_target(0, p.unit);
      benchmark::DoNotOptimize(t);
      seen += probe(battle)._sides_of(p.unit).first.size();
    }
    auto t1 = Clock::now();
    for (const Plain& p : plain) {
      std::size_t living = 0, allies = 0, own = 0;
      combat::Unit* t = nullptr;
      for (const Plain& q : plain) {
        living += q.side == 1 && q.unit->alive();
        allies += q.side == 0;
        own += q.side == p.side;
        if (!t && q.side != p.side && q.unit->targetable()) t = q.unit;
      }
      benchmark::DoNotOptimize(t);
      seen += living + allies + own;
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(seen);
    roster_s += std::chrono::duration<double>(t1 - t0).count();
    plain_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = roster_s / plain_s;
}
BENCHMARK(BM_RosterPicksVsPlainScan)->Unit(benchmark::kMicrosecond);

}  // namespace
