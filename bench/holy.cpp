// The Holy Set's worn lines in the equipment sum: bonus_of over a full worn set (five
// Holy pieces, every born and rolled line present) next to a plain walk that sums the
// same bonus lines with no checks, alternating inside each iteration. "ratio" is
// bonus_of's time over the plain walk's (lower is better): what reading the stored lines
// safely (malformed lines skipped, keys checked against the bonus keys) costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "core/json.h"
#include "core/log.h"
#include "rules/holy/lines.h"

namespace {

using ks2::core::Json;

Json worn_set() {
  const auto piece = [](bool melee) {
    Json doc = Json::parse(R"({"base": [["b","str",15]],
      "fixed": [["b","res_fire",16],["n","water",6]],
      "rolled": [["b","crit_rate",14],["b","res_dark",12],["n","fire",8],["m","water",7],["b","str",23],["b","atk",1800]],
      "need": "str"})");
    if (melee) doc["melee"] = Json::parse(R"([["b","res_physical",19]])");
    return doc;
  };
  return Json{{"weapon", piece(false)},
              {"helmet", piece(true)},
              {"armor", piece(true)},
              {"boots", piece(false)},
              {"necklace", piece(false)}};
}

// The same sum with nothing checked: every "b" line of every part, its value read as it is.
Json plain_sum(const Json& worn) {
  Json out = Json::object();
  for (const auto& piece : worn.items()) {
    for (const char* part : {"melee", "pair", "base", "fixed", "rolled"}) {
      const auto it = piece.value().find(part);
      if (it == piece.value().end()) continue;
      for (const Json& line : *it) {
        if (line[0] != "b") continue;
        Json& sum = out[line[1].get_ref<const std::string&>()];
        sum = (sum.is_null() ? 0 : sum.get<std::int64_t>()) + line[2].get<std::int64_t>();
      }
    }
  }
  return out;
}

void BM_BonusOfVsPlainSum(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ks2::core::log::set_level(spdlog::level::off);
  const Json worn = worn_set();
  if (ks2::rules::holy::bonus_of(worn) != plain_sum(worn)) {
    state.SkipWithError("bonus_of and the plain walk disagree");
    return;
  }
  Clock::duration checked{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ks2::rules::holy::bonus_of(worn));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(plain_sum(worn));
    const auto t2 = Clock::now();
    checked += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["ratio"] =
      static_cast<double>(checked.count()) / static_cast<double>(std::max<Clock::rep>(1, plain.count()));
}
BENCHMARK(BM_BonusOfVsPlainSum)->Unit(benchmark::kMicrosecond);

}  // namespace
