// Every drawn line passes through ui() on every frame. A line seen before should cost
// two status queries of the overlay files and one cache lookup; a line seen for the first
// time is looked up whole and then matched against every template (1,000 to 3,000 of
// them), each match linear in the line's length. Reported per line.
#include <benchmark/benchmark.h>

#include <string>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/i18n/ui.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace i18n = ks2::client::i18n;

// Template keys of three shapes (a slot first, last, or between words), so that neither
// the first nor the last piece alone rules a line out.
std::string overlay_with_templates(int templates, const char* tag) {
  std::string body = R"({"by_text": {"Close": "Cerrar")";
  for (int i = 0; i < templates; ++i) {
    const std::string n = std::to_string(i);
    std::string key;
    switch (i % 3) {
      case 0:
        key = "{who} gives {what} to keeper " + n;
        break;
      case 1:
        key = "Reward " + n + " is {amount} gold and {item}";
        break;
      default:
        key = "Stage " + n + " of {quest}: {objective} done";
        break;
    }
    body.append(",\"").append(key).append("\": \"").append(tag).append(" ").append(key).append("\"");
  }
  body += "}}";
  return body;
}

struct Run {
  ks2::test::TempDir dir;
  Run(const char* code, int templates) {
    ks2::client::paths::testing::set({.player_build = false, .repo = dir / "repo"});
    i18n::testing::reset();
    i18n::testing::reset_lookups();
    i18n::testing::reset_ui();
    i18n::set_flag(code);
    const auto lang = i18n::own_lang_dir() / code;
    ks2::core::write_atomic(lang / "ui.json", overlay_with_templates(templates / 2, "ui"), {.sync = false});
    ks2::core::write_atomic(lang / "server.json", overlay_with_templates(templates - templates / 2, "server"),
                            {.sync = false});
    ks2::core::write_atomic(lang / "items.json", R"({"by_text": {"Iron Sword": "Espada"}})", {.sync = false});
  }
  ~Run() {
    i18n::testing::reset_ui();
    i18n::testing::reset();
    i18n::testing::reset_lookups();
    ks2::client::paths::testing::reset();
  }
};

// A line that a template matches: the last of the three shapes, so most templates are
// tried before it.
std::string hit_line(std::int64_t i) {
  return "Stage 2 of Rats " + std::to_string(i) + ": Kill rats done";
}
std::string miss_line(std::int64_t i) {
  return "Reward nothing at all for line " + std::to_string(i);
}

void per_line(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
}

void BM_UiEnglish(benchmark::State& state) {
  Run run("en", static_cast<int>(state.range(0)));
  const std::string line = hit_line(1);
  for (auto _ : state) benchmark::DoNotOptimize(i18n::ui(line));
  per_line(state);
}
BENCHMARK(BM_UiEnglish)->Arg(1000)->Arg(3000);

// The per-frame case: a line already in the line cache.
void BM_UiHitCached(benchmark::State& state) {
  Run run("es", static_cast<int>(state.range(0)));
  const std::string line = hit_line(1);
  (void)i18n::ui(line);
  for (auto _ : state) benchmark::DoNotOptimize(i18n::ui(line));
  per_line(state);
}
BENCHMARK(BM_UiHitCached)->Arg(1000)->Arg(3000);

void BM_UiMissCached(benchmark::State& state) {
  Run run("es", static_cast<int>(state.range(0)));
  const std::string line = miss_line(1);
  (void)i18n::ui(line);
  for (auto _ : state) benchmark::DoNotOptimize(i18n::ui(line));
  per_line(state);
}
BENCHMARK(BM_UiMissCached)->Arg(1000)->Arg(3000);

// A line never seen before that a template matches: the whole-line lookup, the template
// scan and the filling.
void BM_UiHitFirstSight(benchmark::State& state) {
  Run run("es", static_cast<int>(state.range(0)));
  (void)i18n::ui("warm up the tables");
  std::int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(i18n::ui(hit_line(i++)));
  per_line(state);
}
BENCHMARK(BM_UiHitFirstSight)->Arg(1000)->Arg(3000);

// A line never seen before that no template matches: every template is tried.
void BM_UiMissFirstSight(benchmark::State& state) {
  Run run("es", static_cast<int>(state.range(0)));
  (void)i18n::ui("warm up the tables");
  std::int64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(i18n::ui(miss_line(i++)));
  per_line(state);
}
BENCHMARK(BM_UiMissFirstSight)->Arg(1000)->Arg(3000);

// Building the tables and the sorted templates after an overlay changed.
void BM_UiTableBuild(benchmark::State& state) {
  Run run("es", static_cast<int>(state.range(0)));
  for (auto _ : state) {
    i18n::testing::reset_ui();
    benchmark::DoNotOptimize(i18n::ui("Close"));
  }
  per_line(state);
}
BENCHMARK(BM_UiTableBuild)->Arg(1000)->Arg(3000);

}  // namespace
