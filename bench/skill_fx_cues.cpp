// A cast's sound cues in one battle frame: the server's skill_fx.json gives a bank a
// `sound` list of 25,000 entries; the effect reads the first MAX_SOUND_ENTRIES of them,
// and the frame that the cast ends in plays them all. Paired in each iteration with the
// same frame over a cast that carries no cues; "ratio" is the frame with the cues over
// the silent one, "budget_share" the frame's share of the 16.7 ms of one frame at 60 a
// second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/cast_art.h"
#include "bench/paired.h"
#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/skill_effect.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "core/files.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace {

namespace battle = ks2::client::world::battle;
namespace fx = battle::skill_fx;
namespace gfx = ks2::client::gfx;
using ks2::client::net::session::FightMember;

constexpr std::int64_t BANK = 500;
constexpr std::size_t LISTED = 25000;
constexpr double FRAME_MS = 1000.0 / 60.0;

// A cast already over, holding the cues it has still to play: the frame plays them all
// and drops it.
class EndedCast final : public battle::CastArt {
 public:
  explicit EndedCast(std::vector<battle::CastCue> cues) : cues_(std::move(cues)) {}
  bool update(double) override { return false; }
  void draw(SDL_Surface*, std::pair<int, int>) override {}
  bool done() const override { return true; }
  double clock() const override { return 1.0; }
  double duration() const override { return 1.0; }
  double total_light() const override { return 0.0; }
  const ks2::core::Json& tuning() const override { return record_; }
  std::vector<battle::CastCue>& cues() override { return cues_; }
  int snap_cells(const std::vector<std::pair<double, double>>&,
                 const std::vector<std::pair<double, double>>&) override {
    return 0;
  }

 private:
  std::vector<battle::CastCue> cues_;
  ks2::core::Json record_ = ks2::core::Json::object();
};

// The mixer's side: counts what it is handed.
struct Sink final : battle::BattleOutlet {
  void play_wave(const std::string& key, const std::string& wav) override {
    bytes += key.size() + wav.size();
  }
  std::size_t bytes = 0;
};

void BM_CappedCueListVsSilentCast(benchmark::State& state) {
  ks2::test::TempDir dir;
  ks2::test::write_battle_interface(dir.path());
  std::vector<FightMember> members;
  for (std::uint32_t i = 0; i < 2; ++i) {
    ks2::test::write_fighter(dir.path(), 300 + i, 60, 90);
    FightMember m;
    m.id = 1000 + i;
    m.slot = i == 0 ? 0 : 10;
    m.type = i == 0 ? 0 : 1;
    m.file = 300 + i;
    m.hp = m.max_hp = 100;
    members.push_back(m);
  }
  // A bare sheet of twelve pictures and three clips, and the server's file for its bank.
  ks2::test::SheetWriter sheet;
  for (int i = 0; i < 12; ++i) sheet.add("f" + std::to_string(i), ks2::bench::glow(32, 10 * i));
  for (int k = 0; k < 3; ++k)
    sheet.add("snd" + std::to_string(k),
              ks2::test::wav_bytes(std::vector<std::int16_t>(4000, static_cast<std::int16_t>(100 * k))));
  dir.write("ani/skl" + std::to_string(BANK) + ".MDA", sheet.bytes());
  ks2::core::Json sound = ks2::core::Json::array();
  for (std::size_t i = 0; i < LISTED; ++i) {
    sound.push_back({{"sheet", "skl" + std::to_string(BANK)},
                     {"frame", static_cast<int>(i % 12)},
                     {"wave", static_cast<int>(i % 3)}});
  }
  const ks2::core::Json file{{"banks", {{std::to_string(BANK), {{"sound", sound}}}}}};
  ks2::core::write_atomic(dir.path() / "skill_fx.json", file.dump());
  fx::testing::reset_all();
  fx::set_fx_file(dir.path() / "skill_fx.json");

  ks2::client::assets::loader::AssetStore store(ks2::client::assets::vfs::ArtPath(dir.path()),
                                                ks2::client::assets::sheet_and_cursor_decoders());
  fx::SkillEffect effect(store, BANK, {100, 300}, {{600, 300}}, {.tune = fx::tuning(BANK)});
  const std::vector<battle::CastCue> cues = effect.cues();
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  battle::BattleHost host;
  host.assets = &store;
  auto scene = std::make_unique<battle::BattleScene>(host, ks2::client::screens::PlayCharacter{.id = 1000}, 0,
                                                     members, world.get());
  Sink sink;
  probe(*scene).outlet() = &sink;
  scene->update(battle::SPECKLE_T + 0.01);

  ks2::bench::Clock::duration path{}, baseline{};
  for (auto _ : state) {
    probe(*scene).casts().push_back(std::make_unique<EndedCast>(cues));
    const auto t0 = ks2::bench::Clock::now();
    scene->update(1.0 / 60.0);
    const auto t1 = ks2::bench::Clock::now();
    probe(*scene).casts().push_back(std::make_unique<EndedCast>(std::vector<battle::CastCue>{}));
    const auto t2 = ks2::bench::Clock::now();
    scene->update(1.0 / 60.0);
    const auto t3 = ks2::bench::Clock::now();
    path += t1 - t0;
    baseline += t3 - t2;
  }
  benchmark::DoNotOptimize(sink.bytes);
  const double n = static_cast<double>(state.iterations());
  const double path_ms = std::chrono::duration<double, std::milli>(path).count() / n;
  state.counters["cues"] = static_cast<double>(cues.size());
  state.counters["frame_ms"] = path_ms;
  state.counters["silent_ms"] = std::chrono::duration<double, std::milli>(baseline).count() / n;
  state.counters["ratio"] = ks2::bench::ratio(path, baseline);
  state.counters["budget_share"] = path_ms / FRAME_MS;
  fx::testing::reset_all();
}
BENCHMARK(BM_CappedCueListVsSilentCast)->Unit(benchmark::kMicrosecond);

}  // namespace
