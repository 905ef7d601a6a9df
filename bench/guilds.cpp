// The guild store at its size goal, 5,000 guilds of 100 members, each path against a fair
// baseline inside every iteration (lower "ratio" is better):
// - BM_LoadVsParse: the store's first load (read, parse, shape check) next to parsing the
//   same bytes;
// - BM_ChangeVsWrite: a donation with its save next to writing the same document's text;
// - BM_ForgetVsScan: forgetting a character found nowhere (every applicant list and roster
//   looked through) next to a plain look through every roster;
// - BM_ByNameVsScan: a name looked up (cleaned, lower-cased, compared) next to comparing the
//   stored names as they are.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::rules::guilds;

constexpr int GUILDS = 5000;
constexpr int MEMBERS = 100;

// Member ids are the guild number times 1000 plus the member's index, so guild 1 holds 1000 to
// 1099 and guild 5000 holds 5,000,000 to 5,000,099. No character sits in two guilds as long as
// MEMBERS stays at 1000 or less.
Json document() {
  Json guilds = Json::object();
  for (int g = 1; g <= GUILDS; ++g) {
    Json members = Json::object();
    for (int m = 0; m < MEMBERS; ++m) {
      const int id = g * 1000 + m;
      members[std::to_string(id)] = Json{{"name", "MemberEntry" + std::to_string(id)},
                                         {"rank", m == 0 ? 0 : 6},
                                         {"contribute", id % 977},
                                         {"service", 0},
                                         {"joined", 1},
                                         {"online_seconds", 0},
                                         {"last_seen", 1}};
    }
    // The founder and leader are the member at index 0, the one given rank 0 above, so this id and
    // name must be built the same way as in the member loop.
    const Json head{{"id", g * 1000}, {"name", "MemberEntry" + std::to_string(g * 1000)}};
    guilds[std::to_string(g)] = Json{{"id", g},
                                     {"name", "Guild " + std::to_string(g)},
                                     {"founder", head},
                                     {"leader", head},
                                     {"gold", 1'000'000},
                                     {"exp", 0},
                                     {"level", 1},
                                     {"war_exp", 0},
                                     {"online_seconds", 0},
                                     {"created", 1},
                                     {"upkeep_day", "2026-09-08"},
                                     {"gods", Json::array({0})},
                                     {"message", Json::array()},
                                     {"members", members},
                                     {"applicants", Json::object()}};
  }
  // Ids 1 to 5000 are taken, so the next free one is 5001.
  return Json{{"next_id", GUILDS + 1}, {"guilds", guilds}};
}

// Owns a folder named after the process id, so two runs at once don't share files; the folder and
// all in it go when the object is destroyed.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("ks2_bench_guilds_" + std::to_string(::getpid()));
  std::string text;
  Scratch() {
    fs::create_directories(dir);
    text = ks2::core::dump_json(document(), {.indent = 2, .ascii = true}) + "\n";
    ks2::core::write_atomic(dir / "guilds.json", text, {.sync = false});
  }
  ~Scratch() { fs::remove_all(dir); }
  Settings settings() const { return {dir / "guilds.json", 0.0, {.sync = false}}; }
};

// Built on the first call and kept until the program exits, so the benchmarks share one folder and
// the large document is generated once, outside the timed spans.
Scratch& scratch() {
  static Scratch s;
  return s;
}

void BM_LoadVsParse(benchmark::State& state) {
  // Each benchmark turns logging off itself, so a run filtered down to one of them is still timed
  // without log output.
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  Clock::duration loaded{}, parsed{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      // A new store in each iteration makes every pass a first load. The inner block ends before
      // the clock is read, so destroying the store counts too, just as the temporary parsed
      // document is destroyed within the other span.
      GuildStore store(s.settings());
      benchmark::DoNotOptimize(get(store, 1));
    }
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ks2::core::parse_json(ks2::core::read_file(s.dir / "guilds.json")));
    const auto t2 = Clock::now();
    loaded += t1 - t0;
    parsed += t2 - t1;
  }
  state.counters["ratio"] = ratio(loaded, parsed);
}
BENCHMARK(BM_LoadVsParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangeVsWrite(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  GuildStore store(s.settings());
  // The lambda returns the document by value, so this is a copy that later donations leave alone.
  // Taking it here also has the store read its file before timing starts.
  const Json doc = store.read([](const Json& d) { return d; });
  Clock::duration changed{}, plain{};
  int n = 0;
  for (auto _ : state) {
    const int turn = n++;
    // Turns 0 to 4999 give guilds 1 to 5000 and turn 5000 starts again at 1; the six iterations
    // set below touch guilds 1 to 6.
    const int g = 1 + turn % GUILDS;
    // The id g * 1000 is the leader of guild g, so the donor is on that guild's roster.
    const Character donor{g * 1000, "MemberEntry", 60, 1'000'000, g};
    ks2::bench::timed_in_turn(
        turn, [&] { benchmark::DoNotOptimize(donate(store, donor, 1)); },
        [&] {
          // Turning the document into text is part of the baseline, with the same layout as the
          // store's starting file. It goes to a separate file so that guilds.json is not
          // overwritten.
          ks2::core::write_atomic(s.dir / "plain.json",
                                  ks2::core::dump_json(doc, {.indent = 2, .ascii = true}) + "\n",
                                  {.sync = false});
        },
        changed, plain);
  }
  state.counters["ratio"] = ratio(changed, plain);
}
BENCHMARK(BM_ChangeVsWrite)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ForgetVsScan(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  GuildStore store(s.settings());
  const Json doc = store.read([](const Json& d) { return d; });
  Clock::duration forgot{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The highest id in the document is 5,000,099, so this one matches nobody and every iteration
    // repeats the same full search.
    benchmark::DoNotOptimize(forget_character(store, 999'999'999));
    const auto t1 = Clock::now();
    bool found = false;
    // Rosters are keyed by the id as text, hence the string. Since found stays false, the
    // short-circuit never skips a guild and all 5000 rosters are asked.
    for (const auto& [k, g] : doc["guilds"].items()) found = found || g["members"].contains("999999999");
    benchmark::DoNotOptimize(found);
    const auto t2 = Clock::now();
    forgot += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] = ratio(forgot, plain);
}
BENCHMARK(BM_ForgetVsScan)->Unit(benchmark::kMillisecond);

void BM_ByNameVsScan(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  Scratch& s = scratch();
  GuildStore store(s.settings());
  const Json doc = store.read([](const Json& d) { return d; });
  Clock::duration looked{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The lower case and extra spaces mean the name matches "Guild 4999" only after it has been
    // tidied, so that work is inside the timed span.
    benchmark::DoNotOptimize(by_name(store, "  guild   4999 "));
    const auto t1 = Clock::now();
    const Json* hit = nullptr;
    // The loop has no early exit: once hit is set the names are no longer compared, but the
    // remaining guilds are still stepped through.
    for (const auto& [k, g] : doc["guilds"].items())
      if (!hit && g["name"] == "Guild 4999") hit = &g;
    benchmark::DoNotOptimize(hit);
    const auto t2 = Clock::now();
    looked += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] = ratio(looked, plain);
}
BENCHMARK(BM_ByNameVsScan)->Unit(benchmark::kMillisecond);

}  // namespace
