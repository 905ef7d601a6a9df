// The quest window rebuilds its rows from the quest log on every frame (the markup taken
// out of every text) and draws the list and the selected quest's wells. With 40 quests
// and long intros, one frame of its drawing is compared with the plainest drawing of the
// same visible lines (the 14 names and the wells' lines, already free of markup and
// wrapped), side by side in each iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "client/shell/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/quest.h"
#include "client/ui/text.h"
#include "tests/support/panel_art.h"
#include "tests/support/screen_kit_art.h"

namespace {

namespace ui = ks2::client::ui;
namespace gfx = ks2::client::gfx;
using ks2::client::QuestRow;

class FortyQuests final : public ks2::client::QuestLogApi {
 public:
  FortyQuests() {
    for (int i = 0; i < 40; ++i) {
      QuestRow r;
      r.id = 100 + i;
      r.name = "#GQuest " + std::to_string(i) + " of the northern roads#E";
      for (int w = 0; w < 60; ++w)
        r.intro += "The #Ytale#E of quest " + std::to_string(i) + " goes on and on. ";
      r.requirement = "Talk to the #YElder#E of village " + std::to_string(i) + " and bring #G3 Herbs#E.";
      r.state = i % 5 == 4 ? "done" : "active";
      (i % 2 == 0 ? main : branch).push_back(r);
    }
  }
  std::vector<QuestRow> window_rows(std::string_view category) const override {
    return category == "main" ? main : branch;
  }
  std::vector<QuestRow> main, branch;
};

void BM_QuestWindowDrawVsPlainLines(benchmark::State& state) {
  ks2::test::KitArt art;
  ks2::test::ShellRig rig;
  ks2::test::write_panel_art(art);
  auto app = ks2::test::make_kit_app(rig, art);
  app->quest_log = std::make_unique<FortyQuests>();
  ui::WindowManager wm(*app, {});
  wm.open("quest");
  auto& w = dynamic_cast<ui::panels::QuestWindow&>(*wm.get("quest"));
  w.selected = 3;
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w.draw(field.get());  // the fonts and the frame warmed before timing
  // The baseline: the same visible lines, plain and wrapped once.
  std::vector<std::pair<std::string, std::pair<int, int>>> lines;
  const auto& rows = w.current();
  for (int i = 0; i < 14 && i < static_cast<int>(rows.size()); ++i)
    lines.push_back({rows[static_cast<std::size_t>(i)].name, {w.rect.x + 22, w.rect.y + 98 + 18 * i}});
  const QuestRow sel = ui::panels::plain_row(rows[3]);
  const auto intro = ui::text::wrap(sel.intro, 205);
  for (int j = 0; j < 9 && j < static_cast<int>(intro.size()); ++j)
    lines.push_back({intro[static_cast<std::size_t>(j)], {w.rect.x + 227, w.rect.y + 85 + 15 * j}});
  const auto req = ui::text::wrap(sel.requirement, 205);
  for (int j = 0; j < 3 && j < static_cast<int>(req.size()); ++j)
    lines.push_back({req[static_cast<std::size_t>(j)], {w.rect.x + 227, w.rect.y + 248 + 15 * j}});
  double window_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.draw(field.get());
    const auto t1 = std::chrono::steady_clock::now();
    if (w.surf) SDL_BlitSurface(w.surf, nullptr, field.get(), nullptr);
    for (const auto& [s, at] : lines) ui::text::blit(field.get(), at.first, at.second, s);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    window_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["window_us"] = window_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? window_ns / plain_ns : 0.0;
}
BENCHMARK(BM_QuestWindowDrawVsPlainLines)->Unit(benchmark::kMicrosecond);

}  // namespace
