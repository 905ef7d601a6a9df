// The quest window's rows: 50 active quests whose objectives are full of placeholders
// (suspects, errand stops and lines, hunt, fetch, treasure, deific rounds), rebuilt as the
// window does on every frame, against copying the same 50 objective texts into rows
// without filling them, in the same iteration. The ratio is what the filling costs.
//
//   bench_quest_rows --benchmark_filter=WindowRows
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/world/npc.h"
#include "client/world/quests/defs.h"
#include "client/world/quests/log.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::client::world;
using ks2::core::Json;

constexpr int QUESTS = 50;

// Each @ stands for the quest's own id, so the eight placeholders of a text all refer to the quest
// that holds it.
const std::string OBJECTIVE =
    "Ask {suspects:@} about it, then {errand:@} Bring {parcel:@} to {target:@}; hunt in {hunt:@}, fetch "
    "{fetch:@}, dig at {treasure:@} and {deific:@}.";

std::string objective_of(int id) {
  std::string s = OBJECTIVE;
  // Searching from the start each time still ends, because the digits put in never contain an @.
  // Id 12 turns {hunt:@} into {hunt:12}.
  for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@'))
    s.replace(at, 1, std::to_string(id));
  return s;
}

void BM_WindowRowsVsPlainCopy(benchmark::State& state) {
  ks2::test::TempDir dir;
  // Both paths are set, and both files written, before the log is synced or the quest table loaded
  // below.
  ks2::rules::data_dir::set(dir / "data");
  npc::set_npcs_path(dir / "data" / "npcs.json");
  Json npcs = Json::array();
  for (int i = 1; i <= 200; ++i) {
    npcs.push_back({{"id", i},
                    {"name", "Vendor " + std::to_string(i)},
                    {"x", i * 37},
                    {"y", i * 11},
                    {"map", "Map003"}});
  }
  dir.write("data/npcs.json", Json{{"npcs", npcs}}.dump());
  Json quests = Json::array();
  quests::QuestLog log;
  std::vector<std::pair<std::int64_t, Json>> entries;
  std::map<std::int64_t, quests::Pick> picks;
  std::map<std::int64_t, quests::Spot> spots;
  for (int id = 1; id <= QUESTS; ++id) {
    // The second stage is left empty: every entry stays at stage 0, the one with the objective.
    quests.push_back({{"id", id},
                      {"name", "Quest " + std::to_string(id)},
                      {"summary", "A summary."},
                      {"stages", Json::array({{{"objective", objective_of(id)}}, Json::object()})},
                      {"errand", {{"buy", {501}}, {"stops", 2}}},
                      {"fetch", {{"jobs", {{{"item", 501}, {"map", 12}}}}}}});
    entries.emplace_back(id, Json{{"state", "active"}, {"stage", 0}});
    // The first two values stay within the 200 NPC ids made above (quest 50 gives 50 and 51), and
    // 501 is the item its errand and fetch name.
    picks[id] = {1, {static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id + 1), 501, 502}};
    spots[id] = {12, 3, 4};
  }
  dir.write("data/quests.json", Json{{"quests", quests}}.dump());
  // The log gets all its state before the loop, so the timed part covers building rows and not
  // syncing.
  log.sync(entries);
  log.sync_picks(picks);
  log.sync_treasure(spots);

  double rows_ns = 0, plain_ns = 0;
  std::size_t sink = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<quests::Row> rows = log.window_rows("main");
    const auto t1 = std::chrono::steady_clock::now();
    // The baseline: the same rows with their objectives copied as written.
    const quests::QuestTablePtr defs = quests::load_quests();
    std::vector<quests::Row> plain;
    for (const auto& [id, rec] : log.entries) {
      const quests::QuestDef& d = defs->at(id);
      // The state and stage can be written as constants since every entry was made active at stage
      // 0.
      plain.push_back({d.name, d.summary, d.objective(0), id, "active", 0});
    }
    const auto t2 = std::chrono::steady_clock::now();
    // Runs after the last clock reading, so it adds to neither time; it keeps both results in use.
    // Taking the last row requires at least one.
    sink += rows.size() + plain.size() + rows.back().requirement.size();
    rows_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ratio"] = plain_ns > 0 ? rows_ns / plain_ns : 0;
  // Mean time of one rebuild in microseconds: 2,000,000 ns over 100 iterations gives 20.
  state.counters["rows_us"] = rows_ns / 1000.0 / static_cast<double>(state.iterations());
  // The data folder setting outlives this function, so it is put back before the temporary
  // folder's object goes out of scope.
  ks2::rules::data_dir::reset();
}
BENCHMARK(BM_WindowRowsVsPlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
