// The settlement of a won fight for a five-member party, each with a pet on the field,
// against the store calls it makes alone (the same pays written to the in-memory store and
// one save); reports the ratio and the saves per settlement.
#include <benchmark/benchmark.h>

#include <chrono>

#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/battle_store.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
using Clock = std::chrono::steady_clock;
using ks2::core::Json;

// The in-memory store, keeping each pay it is asked for.
struct Recording : ks2::test::MemoryBattleStore {
  std::vector<combat::MemberPay> pays;
  std::optional<combat::MemberPaid> pay(const combat::MemberPay& p) override {
    pays.push_back(p);
    return MemoryBattleStore::pay(p);
  }
};

void BM_SettleVsStoreCalls(benchmark::State& state) {
  ks2::test::PlainBattleServices services;
  services.character.level = 20;
  services.character.max_hp = 500;
  Recording store;
  services.store_ = &store;
  ks2::rules::rng::Pcg64Source rng(5);
  combat::BattleSetup setup;
  setup.identity_hex = "a0";
  setup.character = {{"id", 1}, {"name", "A"}, {"class", 0}};
  setup.pet = Json{{"uid", 11}, {"name", "P"}, {"level", 5}};
  for (std::int64_t id = 2; id <= 5; ++id) {
    setup.others.push_back({"a" + std::to_string(id),
                            {{"id", id}, {"name", "M"}, {"class", 0}},
                            Json{{"uid", 10 + id}, {"name", "P"}, {"level", 5}}});
  }
  setup.monsters = {
      {{"id", 7}, {"name", "Wolf"}, {"hp", 50}, {"atk", 5}, {"spd", 5}, {"file", 3}, {"exp", 120}}};
  setup.wild = true;
  combat::Battle battle(services, rng, std::move(setup));
  probe(battle).fixed_exp() = 300;  // the same figure whatever the level curve says
  for (std::int64_t id = 1; id <= 5; ++id) {
    store.characters[id] = Json{{"id", id}, {"name", "M"}, {"level", 20}, {"hp", 500}, {"mp", 0}};
    store.pets[id][10 + id] = Json{{"uid", 10 + id}, {"level", 5}, {"lifespan", 1000000}};
  }

  double settle_s = 0, calls_s = 0;
  std::int64_t saves = 0;
  for (auto _ : state) {
    for (const auto& m : battle.members()) m->settled = false;
    probe(battle).settled_bodies().clear();
    store.pays.clear();
    store.calls.clear();
    const std::int64_t before = store.saves_asked;
    auto t0 = Clock::now();
    battle.finish_all(combat::END_VICTORY,
                      [](combat::Battle::Settled s) { benchmark::DoNotOptimize(s.bodies); });
    store.complete_save();
    auto t1 = Clock::now();
    saves = store.saves_asked - before;
    const std::vector<combat::MemberPay> pays = store.pays;
    store.calls.clear();
    auto t2 = Clock::now();
    for (const combat::MemberPay& p : pays) benchmark::DoNotOptimize(store.MemoryBattleStore::pay(p));
    store.save_then([](std::optional<std::string>) {});
    store.complete_save();
    auto t3 = Clock::now();
    settle_s += std::chrono::duration<double>(t1 - t0).count();
    calls_s += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["ratio"] = settle_s / calls_s;
  state.counters["saves"] = static_cast<double>(saves);
}
BENCHMARK(BM_SettleVsStoreCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
