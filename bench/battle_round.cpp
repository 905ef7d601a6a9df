// One whole round of a ten-unit fight (two characters with their pets and six monsters that
// swing or cast; the leader casts a multi-target skill, its window asks for per-unit rounds
// and each pause is released at once), against packing the same number of round events and
// frames alone; reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/bytes.h"
#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"
#include "tests/support/skills_catalog.h"

namespace {

namespace combat = ks2::server::combat;
using Clock = std::chrono::steady_clock;
using ks2::core::Json;

// The round always runs first in an iteration, because the packing half takes its number of events
// and frames from what that round produced.
void BM_RoundVsPacking(benchmark::State& state) {
  ks2::test::SkillCatalog catalog;
  catalog.write(Json::parse(R"([
    {"id": 1, "kind": "damage", "rank": 2, "element": "fire"},
    {"id": 2, "kind": "debuff", "rank": 2, "status": {"id": 1, "behaviour": "dot", "rounds": 3}},
    {"id": 3, "kind": "heal", "target": "ally", "fill": "low_hp", "rank": 2}])"));
  ks2::test::PlainBattleServices services;
  services.character.level = 20;
  services.character.max_hp = 50000;
  services.character.max_mp = 50000;
  services.character.atk = 60;
  services.character.spd = 30;
  services.pet.max_hp = 50000;
  // A fixed seed makes the rolls start from the same state in each run of the benchmark.
  ks2::rules::rng::Pcg64Source rng(11);
  combat::BattleSetup setup = ks2::test::two_with_pets();
  for (int i = 0; i < 6; ++i) {
    setup.monsters.push_back({{"id", 7},
                              {"name", "Wolf"},
                              {"hp", 50000},
                              {"atk", 40},
                              {"spd", 5 + i},
                              {"file", 3},
                              {"skills", Json::array({1, 2, 3})},
                              {"skill_chance", 0.4},
                              {"counter_rate", 20}});
  }
  combat::Battle battle(services, rng, std::move(setup));
  battle.windows().seat(1, std::make_shared<combat::ConnView>());
  for (const auto& m : battle.members()) m->unit->skills = {{1, 6}};
  std::vector<combat::Unit*> all = battle.allies();
  for (combat::Unit* u : battle.enemies()) all.push_back(u);

  double round_s = 0, pack_s = 0;
  std::size_t events = 0;
  std::vector<combat::EventRecord> packed;
  // Room is taken before timing, and clear() keeps it, so the timed packing does not grow the
  // vector until a round passes 256 events.
  packed.reserve(256);
  for (auto _ : state) {
    for (combat::Unit* u : all) {  // every unit stands, unmarked, for every round
      // Without this refill, damage and spent mp would carry over from one iteration to the next
      // and later rounds would measure a different fight. It stays outside the timed span, as does
      // filing the orders.
      u->hp = u->max_hp;
      u->mp = u->max_mp;
      while (!u->statuses().empty()) u->remove(u->statuses().front().id);
    }
    battle.file_action(1, combat::Order{combat::CMD_SKILL, 0, combat::CMD_ATTACK, 0, 1}, true);
    battle.file_action(2, combat::Order{combat::CMD_ATTACK});
    std::size_t count = 0, frames = 0;
    auto t0 = Clock::now();
    battle.begin_round();
    combat::RoundStep step = battle.continue_round();
    while (true) {
      // Each frame has 20 bytes around its records, the same five u32 fields the baseline writes
      // below, so a frame of 3 events measures 20 + 3 * EVENT_RECORD bytes.
      count += (step.frame.size() - 20) / combat::EVENT_RECORD;
      ++frames;
      // The last frame has nothing waiting and is counted before the loop ends, so frames is at
      // least 1 and the divisions by it below are sound.
      if (step.waiting == nullptr) break;
      battle.release(step.waiting);
      step = battle.continue_round();
    }
    auto t1 = Clock::now();
    packed.clear();
    for (std::size_t i = 0; i < count; ++i) {
      // Neighbours are paired around the ring: with ten units, event 9 goes from all[9] to all[0].
      const combat::Unit& a = *all[i % all.size()];
      const combat::Unit& b = *all[(i + 1) % all.size()];
      packed.push_back(
          combat::BattleSteps::_event(a, b, combat::CMD_ATTACK, static_cast<std::int32_t>(i), 0, 0));
    }
    for (std::size_t f = 0; f < frames; ++f) {  // the same events cut into as many frames
      // Each frame's end is the next one's start, so no event is lost or packed twice: 10 events
      // in 4 frames are cut at 0, 2, 5, 7 and 10.
      const std::size_t from = f * count / frames, to = (f + 1) * count / frames;
      ks2::core::ByteWriter w;
      w.u32(1).u32(static_cast<std::uint32_t>(to - from));
      for (std::size_t i = from; i < to; ++i) w.bytes(packed[i]);
      w.u32(0).u32(0).u32(static_cast<std::uint32_t>(f));
      benchmark::DoNotOptimize(w.take());
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(step.frame.data());
    round_s += std::chrono::duration<double>(t1 - t0).count();
    pack_s += std::chrono::duration<double>(t2 - t1).count();
    // Overwritten each time, so the "events" counter shows the last round's number, while the
    // ratio compares times summed over all iterations.
    events = count;
  }
  state.counters["ratio"] = round_s / pack_s;
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_RoundVsPacking)->Unit(benchmark::kMicrosecond);

}  // namespace
