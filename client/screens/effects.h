// The screens' shared effects: looping runs of sprite-sheet frames drawn with a strength
// (the glow bars, stars and spell circle of the front, login and character-selection
// screens), and the starburst laid over the shell's white flash.
//
// The sprite loops draw on the main thread. The starburst's pixels are computed once per
// size, ahead of use, on the background thread "flare" that Flare owns; they are handed
// to the main thread under a lock and made into a surface there.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/shell/events.h"
#include "client/shell/services.h"
#include "core/seam.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::effects {

// ---- Sprite loops ----------------------------------------------------------------------

// The interface-effects sheet, relative to the art root.
inline constexpr std::string_view BUTTON_SHEET = "system/Button.mda";

namespace detail {
template <int First, int Count>
constexpr std::array<int, Count> frame_run() {
  std::array<int, Count> out{};
  for (int i = 0; i < Count; ++i) out[i] = First + i;
  return out;
}
}  // namespace detail

// A wide, bright horizontal glow bar (the sheet's next frames only flicker).
inline constexpr std::array<int, 12> GLOW_FRAMES = detail::frame_run<2, 12>();
// The six-point star spinning at constant size.
inline constexpr std::array<int, 9> STAR_FRAMES = detail::frame_run<28, 9>();
// The white flare and bloom laid over the star.
inline constexpr std::array<int, 10> STAR_GLOW_FRAMES = detail::frame_run<38, 10>();
// The spell circle.
inline constexpr std::array<int, 8> CIRCLE_FRAMES = detail::frame_run<68, 8>();

// Strengths at or below this draw nothing; from FULL_STRENGTH on nothing is dimmed.
inline constexpr double MIN_STRENGTH = 0.01;
inline constexpr double FULL_STRENGTH = 0.999;
// Scales this close to 1.0 draw the frame at its own size (1.002 itself included,
// although 1.002 - 1.0 comes out a hair above 0.002 in binary).
inline constexpr double SCALE_SLACK = 0.002 + 1e-12;

// A loop of sheet frames anchored on a centre point. Loads nothing until drawn; every
// frame comes from the application's asset store, which caches it per sheet, frame and
// hue, and which this never draws into.
class SpriteAnim {
 public:
  SpriteAnim(App& app, std::string sheet, std::span<const int> frames, Point center, double scale = 1.0,
             double fps = 16.0, double hue = 0.0, double phase = 0.0, bool additive = false);

  // Draws the frame of time `t` (seconds) onto `surface` with the strength `intensity`
  // (0..1): additively (each colour channel gains the premultiplied frame's, saturating,
  // the target's alpha kept) or with ordinary alpha blending. Art the store cannot give
  // draws nothing; each sheet's failure is logged once per run.
  void draw(SDL_Surface* surface, double t, double intensity = 1.0) const;
  // The position in `frames` shown at time `t` (nothing for an empty loop or a time that
  // is not finite).
  std::optional<std::size_t> frame_at(double t) const;
  // The size a w x h frame is drawn at.
  std::pair<int, int> drawn_size(int w, int h) const;

  App* app;
  std::string sheet;
  std::vector<int> frames;
  Point center;
  double scale;
  double fps;
  double hue;
  double phase;
  bool additive;
};

// The four effects of the interface sheet, at the interface hue.
SpriteAnim glow_bar(App& app, Point center, double scale = 0.58, double fps = 14.0, double phase = 0.0);
SpriteAnim star(App& app, Point center, double scale = 0.9, double fps = 14.0, double phase = 0.0);
SpriteAnim star_glow(App& app, Point center, double scale = 0.9, double fps = 14.0, double phase = 0.0);
SpriteAnim magic_circle(App& app, Point center, double scale = 0.85, double fps = 8.0, double phase = 0.0);

// ---- The starburst ----------------------------------------------------------------------

// Resolution of the angle table the spikes are summed over (the table holds one more).
inline constexpr int FLARE_ANGLES = 32768;
inline constexpr int FLARE_SPIKES = 56;
inline constexpr std::uint64_t FLARE_SEED = 7;
// Largest side computed.
inline constexpr int MAX_FLARE_SIZE = 4096;

// The size x size starburst: RGBA bytes (straight alpha), rows top to bottom. The same
// for every run and machine. Nothing when `stop` is asked for before it is done; a size
// outside 1..MAX_FLARE_SIZE is refused (ValueError).
std::optional<std::vector<std::uint8_t>> flare_pixels(int size, std::stop_token stop = {});

// The starburst service: pixels per size, computed once (on the "flare" thread when
// warmed ahead, else on the first caller's), and a surface per size made on the main
// thread. Destroying it stops and joins a warm-up still at work.
class Flare final : public FlareApi {
 public:
  Flare() = default;
  ~Flare() override;
  Flare(const Flare&) = delete;
  Flare& operator=(const Flare&) = delete;

  // Starts the "flare" thread for `size` unless its pixels exist; returns at once.
  void warm_flare(int size = DEFAULT_SIZE) override;
  // The surface of `size` (ARGB8888, per-pixel alpha), the same object on every call;
  // waits for a warm-up of the same size still at work. Main thread only.
  std::shared_ptr<SDL_Surface> burst_flare(int size = DEFAULT_SIZE) override;

  // The pixels of `size`, computed once: concurrent callers for one size wait for the
  // one computation. Nothing when `stop` ended the computation early.
  std::shared_ptr<const std::vector<std::uint8_t>> _flare_rgba(int size, std::stop_token stop = {});
  bool has_pixels(int size) const;
  // How many computations have finished (for inspection).
  KS2_TEST_SEAM int computations() const { return computations_.load(); }
  // Warm-up threads started (for inspection).
  KS2_TEST_SEAM int warm_ups() const { return warm_ups_; }

 private:
  // The design's one lock over the pixels and their computation (_FLARE_LOCK) is two
  // here, so that a reader of finished pixels never waits for a computation.
  std::mutex compute_mutex_;                                              // one computation at a time
  mutable std::mutex map_mutex_;                                          // guards rgba_
  std::map<int, std::shared_ptr<const std::vector<std::uint8_t>>> rgba_;  // design name: _FLARE_RGBA
  std::map<int, std::shared_ptr<SDL_Surface>> cache_;  // main thread only; design name: _FLARE_CACHE
  std::atomic<int> computations_{0};
  int warm_ups_ = 0;
  std::vector<std::jthread> warmers_;  // last: joined before the rest goes
};

namespace testing {
// Forgets which sheets' failures were logged, so a test sees its own first failure.
void forget_logged();
}  // namespace testing

}  // namespace ks2::client::screens::effects
