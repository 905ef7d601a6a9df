// The event rules on the game loop.
//
// BM_CalendarThirtyEntries asks window and next_start of 30 calendar entries (anchored and
// weekly forms) against the bare wall-clock conversions of the same entries' starts, which
// any answer must make: "ratio" is what the calendar costs over those conversions.
//
// BM_BoxPiecesFiveThousandRows lists a Gold Box step's pool (race-line body armor +1) over a
// gear table of 5,000 rows against a bare walk of the same rows that only tests each name's
// ending: "ratio" is what the pool's tests and its sorting cost over that walk (below 1 when
// the pool reads fewer rows than the walk).
//
// BM_RollGridTierTwo rolls a two-line lottery grid on 81 faces against drawing the same
// thirteen whole numbers from the same kind of source: "ratio" is the grid rule's cost over
// the draws themselves.
//
// BM_RollSpawnsNpcs rolls 100 spawns on a 500 x 500 open grid with 50 NPCs, whose boxes are
// worked out once per grid and NPC file, against the same roll testing every candidate cell
// against every NPC's box on each roll: "ratio" is the first's share of the second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/common/rng.h"
#include "rules/common/servertime.h"
#include "rules/events/calendar.h"
#include "rules/events/chests.h"
#include "rules/events/lottery.h"
#include "rules/events/placement.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"
#include "rules/treasure.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::rules;
using ks2::core::Json;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<Json> thirty_entries() {
  std::vector<Json> out;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int i = 0; i < 30; ++i) {
    if (i % 2 == 0) {
      out.push_back(
          Json::parse(R"({"key": "a", "anchor": "2026-02-03", "every_days": 14, "day_offsets": [0, 2, 9],
                                   "times": ["8:00", "20:00"], "minutes": 60})"));
    } else {
      Json e = Json::parse(R"({"key": "w", "minutes": 45})");
      e["weekly"] = Json::array(
          {{{"day", days[i % 7]}, {"time", "19:30"}}, {{"day", days[(i + 3) % 7]}, {"time", "8:00"}}});
      out.push_back(e);
    }
  }
  return out;
}

void BM_CalendarThirtyEntries(benchmark::State& state) {
  const std::vector<Json> entries = thirty_entries();
  const double moment = static_cast<double>(servertime::to_epoch(2026, 10, 14, 12));
  double ours = 0, bare = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const Json& e : entries) {
      benchmark::DoNotOptimize(events::window(e, moment));
      benchmark::DoNotOptimize(events::next_start(e, moment));
    }
    const auto t1 = Clock::now();
    // The conversions the answers rest on: each entry's candidate starts formed, twice.
    for (const Json& e : entries) {
      const int starts = e.contains("anchor") ? 4 * 3 * 2 : 3 * 2;
      for (int pass = 0; pass < 2; ++pass) {
        (void)servertime::now(moment);
        for (int s = 0; s < starts; ++s)
          benchmark::DoNotOptimize(servertime::to_epoch(2026, 10, 1 + s, 8, 0));
      }
    }
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    bare += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_CalendarThirtyEntries)->Unit(benchmark::kMicrosecond);

// A 500 x 500 open map (number 500) and 50 NPCs on it, made once.
const ks2::test::TempDir& world() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    setenv("KS2_MAP_DIR", (dir / "map").string().c_str(), 1);
    setenv("KS2_NPCS_PATH", (dir / "npcs.json").string().c_str(), 1);
    dir.write("map/" + zones::stem_for_number(500) + ".map",
              ks2::test::MapWriter().grid(16, 8, 500, 500).bytes());
    Json npcs = Json::array();
    for (int i = 0; i < 50; ++i) {
      npcs.push_back(
          {{"id", i + 1}, {"map", "Map500"}, {"x", 200 + (i % 10) * 700}, {"y", 200 + (i / 10) * 700}});
    }
    dir.write("npcs.json", Json{{"npcs", npcs}}.dump());
    zones::testing::reset();
    return true;
  }();
  (void)ready;
  return dir;
}

void BM_RollSpawnsNpcs(benchmark::State& state) {
  world();
  const Json spec = Json::parse(R"({"key": "b", "map": 500, "spawn": {"spacing": 200}})");
  ks2::rules::rng::Pcg64Source a(7), b(7);
  double ours = 0, naive = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(events::roll_spawns(spec, 1, std::nullopt, 100, std::nullopt, Json(), &a));
    const auto t1 = Clock::now();
    {
      // The roll without the held boxes: every candidate tested against every NPC.
      const treasure::Grid walk = treasure::walk_for(500);
      const std::vector<events::Point> npcs = events::npc_spots(500);
      std::vector<walkmap::Cell> cells;
      for (const walkmap::Cell& c : *treasure::_candidate_cells(walk)) {
        const events::Point p = events::pixel_of(*walk, c);
        if (!events::near_npc(500, p.first, p.second, npcs)) cells.push_back(c);
      }
      Json placed = Json::array();
      for (int i = 0; i < 100; ++i) {
        const events::Point p = events::pixel_of(*walk, cells[b.index(cells.size())]);
        placed.push_back({{"id", i}, {"x", p.first}, {"y", p.second}, {"map", 500}});
      }
      benchmark::DoNotOptimize(placed);
    }
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    naive += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / naive;
}
BENCHMARK(BM_RollSpawnsNpcs)->Unit(benchmark::kMillisecond);

// A gear table of 5,000 rows: a fifth of them race-line armor in 600..919.
const ks2::test::TempDir& gear_world() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    Json rows = Json::array();
    for (int i = 0; i < 5000; ++i) {
      const int id = i < 320 ? 600 + i : 20000 + i;
      const std::string name = "Piece " + std::to_string(i) + " +" + std::to_string(i % 12);
      rows.push_back(
          {{"id", id},
           {"name", name},
           {"desc", name + "."},
           {"stackable", false},
           {"max_stack", 1},
           {"value", 10},
           {"equip", {{"slot", i % 5 == 0 ? "armor" : "helmet"}, {"class", i % 4}, {"gender", i % 2}}}});
    }
    dir.write("data/gear.json", Json{{"items", rows}}.dump());
    data_dir::set(dir / "data");
    return true;
  }();
  (void)ready;
  return dir;
}

void BM_BoxPiecesFiveThousandRows(benchmark::State& state) {
  gear_world();
  const auto gear = items::gear();
  if (gear->size() != 5000) state.SkipWithError("the gear table did not read");
  double ours = 0, walk = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(events::box_pieces(1));
    const auto t1 = Clock::now();
    std::size_t n = 0;
    for (const auto& [t, e] : *gear) n += e->name.ends_with(" +1");
    benchmark::DoNotOptimize(n);
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    walk += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / walk;
}
BENCHMARK(BM_BoxPiecesFiveThousandRows)->Unit(benchmark::kMicrosecond);

void BM_RollGridTierTwo(benchmark::State& state) {
  const Json spec = Json::parse(R"({"key": "revude", "lottery": {"faces": 81}})");
  ks2::rules::rng::Pcg64Source a(11), b(11);
  double ours = 0, draws = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(events::roll_grid(spec, &a, 2));
    const auto t1 = Clock::now();
    std::int64_t sum = 0;
    for (int i = 0; i < 13; ++i) sum += b.randint(1, 81);
    benchmark::DoNotOptimize(sum);
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    draws += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / draws;
}
BENCHMARK(BM_RollGridTierTwo)->Unit(benchmark::kMicrosecond);

}  // namespace
