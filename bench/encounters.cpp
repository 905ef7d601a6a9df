// A wild roll as the server makes it (its two table-stamp looks, a pack of up to three
// with levels, chiefs and the place stamp) against the bare look-up of the zone's table
// that every roll starts with; reports the ratio.
#include "server/combat/encounters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/rng.h"
#include "rules/encounters/tables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A data folder with a zone of six species, a chief and a boss.
struct World {
  fs::path dir;
  World() {
    char pattern[] = "/tmp/ks2-bench-encounters-XXXXXX";
    dir = ::mkdtemp(pattern);
    ks2::core::write_atomic(dir / "monsters.json", R"({"monsters": [
        {"id": 1, "name": "Wolf", "file": 1, "base": {"hp": 40, "atk": 9, "spd": 7, "exp": 12},
         "growth": {"hp": 6.5, "atk": 1.5}, "skills": [1, 2], "resist": {"fire": 5}},
        {"id": 2, "name": "Bat", "file": 2, "base": {"hp": 20, "exp": 30}, "growth": {"hp": 2}},
        {"id": 3, "name": "Rat", "file": 3, "base": {"hp": 10, "exp": 5}},
        {"id": 4, "name": "Toad", "file": 4, "base": {"hp": 30, "exp": 9}},
        {"id": 5, "name": "Crow", "file": 5, "base": {"hp": 15, "exp": 7}},
        {"id": 6, "name": "Boar", "file": 6, "base": {"hp": 60, "exp": 20}},
        {"id": 11, "name": "Wolf Chief", "file": 7, "base": {"hp": 90}, "chief_of": 1},
        {"id": 12, "name": "Old King", "file": 8, "base": {"hp": 900}, "boss_of": 1}]})",
                            {.sync = false});
    ks2::core::write_atomic(dir / "encounters.json", R"({"zones": [
        {"map": 1, "monsters": [1, 2, 3, 4, 5, 6], "monster_weights": [5, 3, 3, 2, 2, 1],
         "party_weights": [6, 3, 1], "level_range": [5, 15], "fight_bg": 3,
         "low_level_exp": {"max_level": 10, "multiplier": 1.5}}]})",
                            {.sync = false});
    ::setenv("KS2_ENCOUNTERS_PATH", "", 1);
    ks2::rules::data_dir::set(dir);
    ks2::rules::encounters::testing::reset();
  }
  ~World() {
    ks2::rules::data_dir::reset();
    fs::remove_all(dir);
  }
};

void BM_RollVsTableLookup(benchmark::State& state) {
  World world;
  ks2::rules::rng::Pcg64Source rng(7);
  (void)ks2::server::combat::roll_encounter(1, 10, false, 1, false, &rng);  // tables read once, as in play
  double roll_s = 0, look_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ks2::server::combat::Party party = ks2::server::combat::roll_encounter(1, 10, false, 1, false, &rng);
    auto t1 = Clock::now();
    ks2::rules::encounters::Entry table = ks2::rules::encounters::encounter_table(1);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(party);
    benchmark::DoNotOptimize(table);
    roll_s += std::chrono::duration<double>(t1 - t0).count();
    look_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = roll_s / look_s;
}
BENCHMARK(BM_RollVsTableLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
