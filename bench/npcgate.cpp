// The NPC gate on the server.
//
// BM_IndexBuildVsParse builds the index of a 5,000-NPC file whose dialogues run twelve pages
// deep (each page advancing a quest, starting a fight, handing out and selling items)
// against parsing the same text as JSON, which any build must do first: "ratio" is the
// whole build (offers, advance walks, wins, obtain roads) over the parse alone.
//
// BM_AllowedVsStamp asks the gate whether a connection may buy from the shop of the NPC it
// talks to, over that index, against the one query of the NPC file's stamp every call
// makes to notice an edit: "ratio" is the whole check over that query.
#include "rules/npcgate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "server/combat/battle.h"
#include "server/talkgate.h"
#include "tests/support/temp_dir.h"

namespace {

using ks2::core::Json;
namespace npcgate = ks2::rules::npcgate;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

constexpr int NPCS = 5000;
constexpr int PAGES = 12;

std::string five_thousand_npcs() {
  Json npcs = Json::array();
  for (int n = 0; n < NPCS; ++n) {
    const int quest = 100 + n % 50;
    Json nodes = Json::object();
    for (int p = 0; p < PAGES; ++p) {
      const std::string next = "p" + std::to_string(p + 1);
      Json choices = Json::array();
      choices.push_back({{"label", "On"}, {"advance_quest", quest}, {"goto", next}, {"if_item", 79}});
      choices.push_back({{"label", "Fight"},
                         {"start_fight", 7 + p},
                         {"win_advance_quest", quest},
                         {"win_goto", next},
                         {"lose_goto", "lost"}});
      choices.push_back({{"label", "Buy"}, {"shop", 3}});
      choices.push_back(
          {{"label", "Take"}, {"give_item", Json::array({{{"type", 79}}, {{"type", 2001}, {"qty", 2}}})}});
      nodes["p" + std::to_string(p)] = {{"give_item", {{"type", 79}}}, {"choices", choices}};
    }
    nodes["lost"] = {{"give_item", {{"type", 2001}}}};
    Json start = Json::array(
        {{{"node", "p0"}, {"if_quest", {{std::to_string(quest), "active:1"}}}}, {{"node", "p0"}}});
    npcs.push_back({{"id", n + 1},
                    {"map", "Map" + std::to_string(1 + n % 40)},
                    {"x", 100 * (n % 30)},
                    {"y", 80 * (n % 20)},
                    {"name", "Villager " + std::to_string(n)},
                    {"dialogue", {{"start", start}, {"nodes", nodes}}}});
  }
  return Json{{"npcs", npcs}}.dump();
}

const ks2::test::TempDir& world() {
  static const ks2::test::TempDir dir;
  static const bool ready = [] {
    dir.write("data/items.json", R"({"items": [{"id": 2001, "name": "Bread", "value": 1}]})");
    dir.write("data/shops.json", R"({"shops": [{"id": 3, "items": [{"type": 2001}, {"type": 79}]}]})");
    dir.write("data/npcs.json", five_thousand_npcs());
    ks2::rules::data_dir::set(dir / "data");
    unsetenv("KS2_NPCS_PATH");
    setenv("KS2_MOVES", "checked", 1);
    unsetenv("KS2_AUTH");
    return true;
  }();
  (void)ready;
  return dir;
}

void BM_IndexBuildVsParse(benchmark::State& state) {
  const std::string text = ks2::core::read_file(world() / "data/npcs.json");
  double build = 0, parse = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(npcgate::build_index(text));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ks2::core::parse_json(text));
    const auto t2 = Clock::now();
    build += seconds(t1 - t0);
    parse += seconds(t2 - t1);
  }
  state.counters["ratio"] = build / parse;
}
BENCHMARK(BM_IndexBuildVsParse)->Unit(benchmark::kMillisecond);

void BM_AllowedVsStamp(benchmark::State& state) {
  const auto path = world() / "data/npcs.json";
  (void)npcgate::index();
  const ks2::server::talkgate::Gate gate;
  ks2::server::combat::ConnView conn;
  conn.talk = 2345;
  const auto rec = npcgate::npc(2345);
  conn.enc_map = rec->map;
  conn.position = std::pair<double, double>(static_cast<double>(rec->x) + 50, static_cast<double>(rec->y));
  const npcgate::Offer shop("shop", {std::int64_t{3}});
  double ours = 0, stamp = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(gate.allowed(conn, shop));
    const auto t1 = Clock::now();
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(ks2::core::file_stamp(path));
    const auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    stamp += seconds(t2 - t1);
  }
  if (!gate.allowed(conn, shop)) state.SkipWithError("the gate refused the shop it should allow");
  state.counters["ratio"] = ours / stamp;
}
BENCHMARK(BM_AllowedVsStamp)->Unit(benchmark::kMicrosecond);

}  // namespace
