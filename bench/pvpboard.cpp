// The points board at 1,000 and 10,000 rows, each against a fair baseline inside every
// iteration (lower "ratio" is better):
// - BM_ScoreWinVsWrite: one scored win with its save, next to writing the same document's
//   text through core::write_atomic (what the save itself must cost);
// - BM_BodyVsSort: the board push, next to a plain stable sort of the rows' (points, at).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/pvpboard/board.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::core::Json;
using namespace ks2::rules::pvpboard;

constexpr double MON = 1790611200.0;  // a Monday noon, server time

Json board_of(std::int64_t rows) {
  Json r = Json::object();
  // The multiplier shares no factor with 5000, so points run from 1 to 5000 without repeating
  // until row 5001. With 1,000 rows all scores differ; with 10,000 each score occurs twice, which
  // puts the tie-break on "at" to work. Rows 1 and 5001 both get 2920 points.
  for (std::int64_t i = 1; i <= rows; ++i)
    r[std::to_string(i)] = Json{
        {"identity", "abcdef"}, {"points", (i * 7919) % 5000 + 1},      {"beaten", {{"9", 1}}},
        {"day", "2026-09-28"},  {"name", "Player" + std::to_string(i)}, {"at", MON - static_cast<double>(i)}};
  return Json{{"week", "2026-09-27"}, {"rows", r}, {"last", Json::array()}, {"owed", Json::array()}};
}

struct Scratch {
  // The process id keeps two runs at the same time apart. Both benchmarks use this one path in
  // turn, each removing the folder when its Scratch goes out of scope.
  fs::path dir = fs::temp_directory_path() / ("ks2_bench_pvp_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
};

void BM_ScoreWinVsWrite(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch s;
  const Json doc = board_of(state.range(0));
  const ks2::core::DumpOptions dump{.indent = 2, .ascii = true};
  // Written before the Board is given the path, with the same dump options as the baseline, so
  // both sides deal with the same form of text.
  ks2::core::write_atomic(s.dir / "board.json", ks2::core::dump_json(doc, dump) + "\n", {.sync = false});
  Board board(s.dir / "board.json", {.sync = false});
  const Beaten lone[] = {{9, true}};
  Clock::duration scored{}, plain{};
  std::int64_t n = 0;
  for (auto _ : state) {
    ks2::bench::timed_in_turn(
        static_cast<int>(n % 2),
        [&] {
          // The id cycles through the seeded rows: with 1,000 rows, n = 999 scores for 1000 and n
          // = 1000 for 1 again.
          benchmark::DoNotOptimize(board.score_win("abcdef", 1 + n % state.range(0), "Player", lone, MON));
        },
        [&] {
          // Goes to its own file so the board's stays untouched. Turning the document into text is
          // timed along with the write.
          ks2::core::write_atomic(s.dir / "plain.json", ks2::core::dump_json(doc, dump) + "\n",
                                  {.sync = false});
        },
        scored, plain);
    ++n;
  }
  state.counters["ratio"] = ks2::bench::ratio(scored, plain);
}
BENCHMARK(BM_ScoreWinVsWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BodyVsSort(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch s;
  const Json doc = board_of(state.range(0));
  ks2::core::write_atomic(s.dir / "board.json", ks2::core::dump_json(doc) + "\n", {.sync = false});
  Board board(s.dir / "board.json", {.sync = false});
  // Pulled out of the JSON before timing, so the baseline pays for no lookups.
  std::vector<std::pair<std::int64_t, double>> rows;
  for (const auto& [k, r] : doc["rows"].items())
    rows.emplace_back(r["points"].get<std::int64_t>(), r["at"].get<double>());
  Clock::duration built{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(board.body(5, MON));
    const auto t1 = Clock::now();
    // Sorting works in place, so each iteration needs a fresh unsorted copy; its cost counts
    // towards the baseline.
    auto copy = rows;
    // Highest points first, then the earlier time: of the two rows with 2920 points, 5001 comes
    // before 1, its "at" being 5,000 seconds earlier.
    std::stable_sort(copy.begin(), copy.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    built += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(built.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
}
BENCHMARK(BM_BodyVsSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
