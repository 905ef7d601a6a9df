// The lookups run for texts shown every frame: a lookup should cost one status query of
// the overlay file and a couple of map lookups, and an English client nothing at all;
// an overlay is parsed once per change, never per lookup.
#include <benchmark/benchmark.h>

#include <string>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "rules/lang/lang.h"
#include "tests/support/temp_dir.h"

namespace {

namespace i18n = ks2::client::i18n;

std::string big_overlay(int entries) {
  std::string body = R"({"by_id": {)";
  for (int i = 0; i < entries; ++i) {
    body += (i ? "," : "") + std::string("\"item.") + std::to_string(i) + ".name\": \"name " +
            std::to_string(i) + "\"";
  }
  body += R"(}, "by_text": {"Sword": "Espada"}})";
  return body;
}

struct Run {
  ks2::test::TempDir dir;
  explicit Run(const char* code) {
    ks2::client::paths::testing::set({.player_build = false, .repo = dir / "repo"});
    i18n::testing::reset();
    i18n::testing::reset_lookups();
    i18n::set_flag(code);
    ks2::core::write_atomic(i18n::own_lang_dir() / code / "items.json", big_overlay(5000), {.sync = false});
  }
  ~Run() {
    i18n::testing::reset();
    i18n::testing::reset_lookups();
    ks2::client::paths::testing::reset();
  }
};

void BM_TextEnglish(benchmark::State& state) {
  Run run("en");
  for (auto _ : state) benchmark::DoNotOptimize(i18n::text("items", "item.42.name", "Sword"));
}
BENCHMARK(BM_TextEnglish);

void BM_TextTranslated(benchmark::State& state) {
  Run run("es");
  for (auto _ : state) benchmark::DoNotOptimize(i18n::text("items", "item.42.name", "Sword"));
}
BENCHMARK(BM_TextTranslated);

void BM_ItemCached(benchmark::State& state) {
  Run run("es");
  auto sword = std::make_shared<ks2::rules::items::Entry>();
  sword->name = "Sword";
  sword->record = ks2::core::Json{{"name", "Sword"}, {"price", 5}};
  const ks2::rules::items::EntryPtr entry = sword;
  for (auto _ : state) benchmark::DoNotOptimize(i18n::item(42, entry));
}
BENCHMARK(BM_ItemCached);

void BM_ParseOverlay(benchmark::State& state) {
  const std::string body = big_overlay(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ks2::rules::lang::parse(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ParseOverlay)->Arg(100)->Arg(5000);

}  // namespace
