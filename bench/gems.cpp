// The gem rules on the hot path of every bonus sum. BM_SocketBonusFullSet sums a full
// worn set (five pieces, three gems each) with socket_bonus, which looks at gems.json once
// for the whole set, against the same sum asking figure() gem by gem (one look at the
// file per gem); "ratio" is the first's share of the second. BM_RulesHotPath times
// rules() against a bare status query of the same file: "ratio" is what the cached
// rules cost beyond the one look at the file they must make.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ks2::rules;
using ks2::core::Json;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A data folder with a rules file and the five worn pieces, made once.
const ks2::test::TempDir& data() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    data_dir::set(dir.path());
    ks2::core::write_atomic(dir / "gems.json", R"({"diamond_per_grade": {"spd": 25}})", {.sync = false});
    Json gear = Json::array();
    const char* slots[] = {"weapon", "helmet", "armor", "boots", "necklace"};
    for (int i = 0; i < 5; ++i) {
      gear.push_back(Json{{"id", 700 + i},
                          {"name", "Piece"},
                          {"desc", "A piece."},
                          {"stackable", false},
                          {"max_stack", 1},
                          {"value", 1},
                          {"equip", {{"slot", slots[i]}}}});
    }
    ks2::core::write_atomic(dir / "gear.json", Json{{"items", gear}}.dump(), {.sync = false});
    return true;
  }();
  (void)ready;
  return dir;
}

void BM_SocketBonusFullSet(benchmark::State& state) {
  data();
  const Json worn = {{"weapon", 700}, {"helmet", 701}, {"armor", 702}, {"boots", 703}, {"necklace", 704}};
  const Json sockets = {{"weapon", {35014, 35025, 35036}},
                        {"helmet", {34005, 34016, 34027}},
                        {"armor", {34137, 34138, 34139}},
                        {"boots", {36001, 36003, 36005}},
                        {"necklace", {36002, 35001, 34001}}};
  double ours = 0;
  double each = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(gems::socket_bonus(sockets, worn));
    const auto t1 = Clock::now();
    {
      std::map<std::string, gems::Int> sum;
      for (const auto& [slot, list] : sockets.items()) {
        const auto piece = table_value::integer_part(worn[slot]);
        if (piece && gems::no_sockets(*piece)) continue;
        for (const Json& v : list)
          if (auto fig = gems::figure(v.get<gems::Int>())) sum[fig->first] += fig->second;
      }
      benchmark::DoNotOptimize(sum);
    }
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    each += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / each;
}
BENCHMARK(BM_SocketBonusFullSet)->Unit(benchmark::kMicrosecond);

void BM_RulesHotPath(benchmark::State& state) {
  data();
  const std::string path = (data() / "gems.json").string();
  double ours = 0;
  double bare = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(gems::rules());
    const auto t1 = Clock::now();
    struct stat st {};
    benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    bare += seconds(t2 - t1);
  }
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_RulesHotPath)->Unit(benchmark::kMicrosecond);

}  // namespace
