// The Pet status window rebuilds its texts and the preview from the pet table on every
// frame and draws the selected pet's portrait from a scaled copy it keeps. With six pets
// and a creature too wide for the well (drawn at half size), one frame of its drawing is
// compared with the plainest drawing of the same things (the frame, the six names and
// the eleven value texts already made, and the portrait's cached copy), side by side in
// each iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "tests/support/pet_art.h"

namespace {

namespace ui = ks2::client::ui;
namespace gfx = ks2::client::gfx;
using ui::panels::IdleSprite;
using ui::panels::PetStatusWindow;

// A 298 x 100 creature: the layout halves it.
class WideCreature final : public IdleSprite {
 public:
  WideCreature() : frame_(gfx::make_surface({298, 100}, true)) {
    gfx::fill(frame_.get(), {180, 90, 40, 255});
  }
  std::int64_t file() const override { return ks2::test::PET_SHEET; }
  void step_tick() override {}
  Frame current() override { return {0, frame_.get(), {149, 100}}; }
  std::vector<Frame> frames() override { return {current()}; }
  int shadow_canvas() override { return 298; }

 private:
  gfx::Surface frame_;
};

void BM_PetWindowDrawVsPlain(benchmark::State& state) {
  ks2::test::PetRig rig;
  std::vector<ks2::client::net::session::Pet> pets;
  for (std::uint32_t i = 1; i <= 6; ++i)
    pets.push_back(ks2::test::test_pet(i, "Pet number " + std::to_string(i)));
  rig.session->pets = pets;
  auto& w = rig.open<PetStatusWindow>("pet");
  w._portraits[ks2::test::PET_SHEET] = std::make_unique<WideCreature>();
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w.draw(field.get());  // the fonts, the frame and the scaled copy made before timing
  const auto texts = w.field_texts(pets[0]);
  SDL_Surface* scaled = w._portrait_scaled.begin()->second.get();
  double window_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.draw(field.get());
    const auto t1 = std::chrono::steady_clock::now();
    if (w.surf) SDL_BlitSurface(w.surf, nullptr, field.get(), nullptr);
    for (int i = 0; i < 6; ++i)
      ui::text::blit(field.get(), w.rect.x + 32, w.rect.y + 84 + 20 * i,
                     pets[static_cast<std::size_t>(i)].name);
    for (int i = 0; i < 9; ++i) {
      ui::text::blit(field.get(), w.rect.x + 77,
                     w.rect.y + PetStatusWindow::FIELD_ROWS[static_cast<std::size_t>(i)].first,
                     texts[static_cast<std::size_t>(i)]);
    }
    ui::text::blit(field.get(), w.rect.x + 310, w.rect.y + 284, "3");
    ui::text::blit(field.get(), w.rect.x + 250, w.rect.y + 310, "10");
    SDL_Rect at{w.rect.x + 207, w.rect.y + 130, 0, 0};
    SDL_BlitSurface(scaled, nullptr, field.get(), &at);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(field->pixels);
    window_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["window_us"] = window_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plain_ns / 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = plain_ns > 0 ? window_ns / plain_ns : 0.0;
}
BENCHMARK(BM_PetWindowDrawVsPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
