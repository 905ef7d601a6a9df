/*
 * Draws looping sprite effects and computes a starburst image. A SpriteAnim turns time into a
 * frame index, gets that frame from the asset store and blends it centred on its point, working on
 * a copy whenever size or strength must change. Flare works in two steps: warm_flare computes
 * pixels on a background thread, and burst_flare packs them into an SDL surface on the calling
 * thread. Both go through _flare_rgba, which keeps finished pixels by size.
 */
#include "client/screens/effects.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <set>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "client/shell/app.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "core/random.h"

namespace ks2::client::screens::effects {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.screens.effects");
}

// Logs a sheet's failure the first time only: the screens draw their effects on every
// frame, and a missing sheet stays missing.
std::mutex g_logged_mutex;
// Keyed by sheet name alone and shared by every SpriteAnim, so a later failure of the same sheet
// stays silent even if its reason differs.
std::set<std::string> g_logged;

void log_once(const std::string& sheet, const std::string& why) {
  std::lock_guard lock(g_logged_mutex);
  if (g_logged.insert(sheet).second)
    logger()->warn("effect art {} unavailable, drawn without it: {}", sheet, why);
}

// 255 x strength, cut to a whole number and held to 0..255.
int strength_byte(double intensity) {
  // The inner clamp comes before the cast because converting a double outside int's range is
  // undefined. Strength 0.5 gives 127.5, cut to 127.
  return std::clamp(static_cast<int>(std::trunc(std::clamp(255.0 * intensity, -1.0, 256.0))), 0, 255);
}

int scaled_side(int side, double scale) {
  const double v = std::nearbyint(side * scale);
  // The negated test also catches NaN, so a side is at least 1. The upper limit is applied while
  // the value is still a double, before the cast could overflow.
  if (!(v >= 1.0)) return 1;
  return static_cast<int>(std::min<double>(v, assets::loader::MAX_SCALED_SIDE));
}

}  // namespace

// ---- Sprite loops ----------------------------------------------------------------------

SpriteAnim::SpriteAnim(App& app_in, std::string sheet_in, std::span<const int> frames_in, Point center_in,
                       double scale_in, double fps_in, double hue_in, double phase_in, bool additive_in)
    : app(&app_in),
      sheet(std::move(sheet_in)),
      frames(frames_in.begin(), frames_in.end()),
      center(center_in),
      scale(scale_in),
      fps(fps_in),
      hue(hue_in),
      phase(phase_in),
      additive(additive_in) {}

std::optional<std::size_t> SpriteAnim::frame_at(double t) const {
  if (frames.empty()) return std::nullopt;
  // With 4 frames at 10 fps and no phase, t = 0.57 gives k = 5 and index 1. A negative time wraps
  // too: t = -0.25 gives k = -2 and index 2.
  const double k = std::trunc((t + phase) * fps);
  if (!std::isfinite(k)) return std::nullopt;
  const double n = static_cast<double>(frames.size());
  return static_cast<std::size_t>(core::floor_mod(k, n));
}

std::pair<int, int> SpriteAnim::drawn_size(int w, int h) const {
  // Scales within SCALE_SLACK of 1 keep the frame's own size, which spares draw a scaled copy. A
  // NaN scale also ends here.
  if (!(std::fabs(scale - 1.0) > SCALE_SLACK)) return {w, h};
  return {scaled_side(w, scale), scaled_side(h, scale)};
}

void SpriteAnim::draw(SDL_Surface* surface, double t, double intensity) const {
  if (!(intensity > MIN_STRENGTH)) return;
  const std::optional<std::size_t> k = frame_at(t);
  if (!k) return;
  // Any failure while fetching or blending drops this sprite for the frame and is logged; the rest
  // of the screen still draws.
  try {
    assets::loader::AssetStore* store = app && app->assets ? app->assets->store() : nullptr;
    if (!store) throw core::NotFoundError("no asset store");
    SDL_Surface* frame = store->frame(sheet, frames[*k], hue);

    const auto [w, h] = drawn_size(frame->w, frame->h);
    gfx::Surface own;  // a scaled or dimmed copy; the store's surface is never changed
    if (w != frame->w || h != frame->h) own = gfx::scale_smooth(frame, {w, h});
    const int x = center.x - core::floor_div(w, 2);
    const int y = center.y - core::floor_div(h, 2);
    const int v = intensity < FULL_STRENGTH ? strength_byte(intensity) : 255;

    // Additive drawing needs a copy even at full strength, because premultiply_and_dim changes the
    // pixels in place.
    if (additive) {
      if (!own) own = gfx::copy_surface(frame);
      gfx::premultiply_and_dim(own.get(), v);
      gfx::add_onto(own.get(), surface, x, y);
      return;
    }
    // Only alpha is lowered here. At 255 no copy is made, and an unscaled frame is blitted
    // straight from the store.
    if (v < 255) {
      if (!own) own = gfx::copy_surface(frame);
      gfx::multiply(own.get(), {255, 255, 255, static_cast<std::uint8_t>(v)});
    }
    gfx::blit_blend(own ? own.get() : frame, surface, x, y);
  } catch (const std::exception& e) {
    log_once(sheet, e.what());
  }
}

namespace {

// The four effects below share one sheet and one hue rotation; they differ in frame list and in
// whether they add light or blend normally.
SpriteAnim interface_effect(App& app, std::span<const int> frames, Point center, double scale, double fps,
                            double phase, bool additive) {
  return SpriteAnim(app, std::string(BUTTON_SHEET), frames, center, scale, fps, assets::vexa::UI_HUE_ROTATION,
                    phase, additive);
}

}  // namespace

SpriteAnim glow_bar(App& app, Point center, double scale, double fps, double phase) {
  return interface_effect(app, GLOW_FRAMES, center, scale, fps, phase, true);
}
SpriteAnim star(App& app, Point center, double scale, double fps, double phase) {
  return interface_effect(app, STAR_FRAMES, center, scale, fps, phase, false);
}
SpriteAnim star_glow(App& app, Point center, double scale, double fps, double phase) {
  return interface_effect(app, STAR_GLOW_FRAMES, center, scale, fps, phase, true);
}
SpriteAnim magic_circle(App& app, Point center, double scale, double fps, double phase) {
  return interface_effect(app, CIRCLE_FRAMES, center, scale, fps, phase, true);
}

// ---- The starburst ----------------------------------------------------------------------

namespace {

// The spikes summed over the angle table; the angles themselves in `angles`.
std::vector<double> spike_table(std::vector<double>& angles) {
  constexpr double pi = std::numbers::pi;
  // One point more than the number of steps, so both -pi and pi are in the table. The last is set
  // to exactly pi below, as the multiplied step may round off it.
  constexpr int n = FLARE_ANGLES + 1;
  const double step = (pi - (-pi)) / FLARE_ANGLES;
  angles.assign(n, 0.0);
  for (int k = 0; k < n; ++k) angles[k] = static_cast<double>(k) * step + (-pi);
  angles[n - 1] = pi;

  std::vector<double> table(n, 0.0);
  // The fixed seed gives the same spikes on every run. The order of the three draws per spike is
  // part of the picture: swapping them changes it.
  core::Pcg64 rng(FLARE_SEED);
  for (int s = 0; s < FLARE_SPIKES; ++s) {
    const double ang = rng.uniform(-pi, pi);
    const double w = rng.uniform(0.008, 0.035);
    const double amp = rng.uniform(0.25, 1.0);
    for (int k = 0; k < n; ++k) {
      // Shortest way round the circle, so a spike near pi continues past -pi. For angles 3.1 and
      // -3.1 the plain difference is 6.2, but d is about 0.083.
      const double d = std::fabs(core::floor_mod(angles[k] - ang + pi, 2 * pi) - pi);
      const double q = d / w;
      table[k] += amp * std::exp(-(q * q));
    }
  }
  return table;
}

// The table linearly interpolated at `theta` (-pi..pi), with precomputed slopes.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys,
                   const std::vector<double>& slopes, double theta) {
  const std::size_t last = xs.size() - 1;
  if (theta >= xs[last]) return ys[last];
  if (theta <= xs[0]) return ys[0];
  const double step = xs[1] - xs[0];
  // The division only estimates the interval; the two loops correct rounding. j stays at most last
  // - 1, because slopes has one entry fewer than xs.
  std::size_t j =
      static_cast<std::size_t>(std::clamp((theta - xs[0]) / step, 0.0, static_cast<double>(last - 1)));
  while (j > 0 && xs[j] > theta) --j;
  while (j + 1 < last && xs[j + 1] <= theta) ++j;
  if (xs[j] == theta) return ys[j];
  return slopes[j] * (theta - xs[j]) + ys[j];
}

// The caller must keep v within 0..255, as the cast does not clamp.
std::uint8_t byte_of(double v) {
  return static_cast<std::uint8_t>(std::trunc(v));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> flare_pixels(int size, std::stop_token stop) {
  if (size < 1 || size > MAX_FLARE_SIZE)
    throw core::ValueError("flare size out of range: " + std::to_string(size));
  std::vector<double> angles;
  const std::vector<double> table = spike_table(angles);
  std::vector<double> slopes(angles.size() - 1);
  for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
    slopes[i] = (table[i + 1] - table[i]) / (angles[i + 1] - angles[i]);
  }

  const double S = size;
  const double c = S / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  std::size_t at = 0;
  for (int y = 0; y < size; ++y) {
    // Checked once per row, so a stop request waits for one row at most.
    if (stop.stop_requested()) return std::nullopt;
    const double dy = static_cast<double>(y) - c;
    for (int x = 0; x < size; ++x) {
      const double dx = static_cast<double>(x) - c;
      // r is 0 at the centre and 1 at the middle of an edge; the corners lie beyond 1.
      const double r = std::sqrt(dx * dx + dy * dy) / (S / 2);
      const double theta = std::atan2(dy, dx);
      const double rc = r / 0.09;
      const double core_light = std::exp(-(rc * rc));
      const double rs = r / 0.62;
      const double spikes = std::exp(-(rs * rs)) * interpolate(angles, table, slopes, theta) * 0.42;
      const double b = std::clamp(core_light + spikes, 0.0, 1.0);
      out[at++] = byte_of(b * 225);
      out[at++] = byte_of(b * 238);
      out[at++] = byte_of(b * 255);
      // Alpha rises faster than colour and is full from b = 0.85. At b = 0.5 the four bytes are
      // 112, 119, 127 and 150.
      out[at++] = byte_of(std::clamp(b * 300, 0.0, 255.0));
    }
  }
  return out;
}

Flare::~Flare() {
  // The threads use this object, so they must end before its members go. Asking all of them to
  // stop first lets them wind down together instead of one after another.
  for (std::jthread& t : warmers_) t.request_stop();
  warmers_.clear();  // joins
}

bool Flare::has_pixels(int size) const {
  std::lock_guard lock(map_mutex_);
  return rgba_.contains(size);
}

std::shared_ptr<const std::vector<std::uint8_t>> Flare::_flare_rgba(int size, std::stop_token stop) {
  // Held through the whole computation, so a second caller for the same size waits and then finds
  // the result. map_mutex_ is taken only briefly inside it, which keeps has_pixels from waiting on
  // a computation.
  std::lock_guard computing(compute_mutex_);
  {
    std::lock_guard lock(map_mutex_);
    if (auto it = rgba_.find(size); it != rgba_.end()) return it->second;
  }
  std::optional<std::vector<std::uint8_t>> pixels = flare_pixels(size, stop);
  // Stopped midway: nothing is stored, so a later call starts afresh.
  if (!pixels) return nullptr;
  auto made = std::make_shared<const std::vector<std::uint8_t>>(std::move(*pixels));
  ++computations_;
  std::lock_guard lock(map_mutex_);
  return rgba_.emplace(size, std::move(made)).first->second;
}

void Flare::warm_flare(int size) {
  // Only finished pixels count. A call made while the same size is being computed starts another
  // thread, which waits in _flare_rgba.
  if (has_pixels(size)) return;
  ++warm_ups_;
  warmers_.emplace_back([this, size](std::stop_token stop) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "flare");
#endif
    // An exception leaving a thread's function would terminate the program.
    try {
      _flare_rgba(size, stop);
    } catch (const std::exception& e) {
      logger()->warn("starburst {} not computed: {}", size, e.what());
    }
  });
}

// Without finished pixels this computes them, or waits for a running warm-up, on the calling
// thread. cache_ has no lock, so calls must not overlap.
std::shared_ptr<SDL_Surface> Flare::burst_flare(int size) {
  if (auto it = cache_.find(size); it != cache_.end()) return it->second;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels = _flare_rgba(size);
  if (!pixels) throw core::Error("starburst not computed");
  gfx::Surface s = gfx::make_surface({size, size}, true);
  auto* rows = static_cast<std::uint8_t*>(s->pixels);
  const std::uint8_t* p = pixels->data();
  for (int y = 0; y < size; ++y) {
    // Rows are found by pitch, since SDL may pad them beyond size * 4 bytes.
    auto* row = reinterpret_cast<Uint32*>(rows + static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < size; ++x, p += 4) {
      // Packs R, G, B, A bytes as 0xAARRGGBB: 112, 119, 127, 150 becomes 0x9670777F.
      row[x] = (Uint32{p[3]} << 24) | (Uint32{p[0]} << 16) | (Uint32{p[1]} << 8) | Uint32{p[2]};
    }
  }
  // The cache and all callers share this one surface, so drawing into it would alter later bursts
  // of that size.
  std::shared_ptr<SDL_Surface> made(s.release(), SDL_FreeSurface);
  cache_.emplace(size, made);
  return made;
}

void testing::forget_logged() {
  std::lock_guard lock(g_logged_mutex);
  g_logged.clear();
}

}  // namespace ks2::client::screens::effects
