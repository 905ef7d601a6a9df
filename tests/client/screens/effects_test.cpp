/*
 * Checks two parts of the screen effects: looping sprite animations drawn from an art sheet, and a
 * computed starburst with the service that caches it. The animation tests mostly share a fixture
 * that writes the sheet and builds an app on it; they draw at a chosen time on a fresh surface,
 * then read pixels back and compare them with values worked out from the stored frame. The
 * starburst tests first pin the raw RGBA bytes by sample pixels and digests. They then use the
 * service's counters and pointer equality to show that a size is computed once, even with a
 * warm-up thread or several callers at work.
 */
#include "client/screens/effects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "core/crypto.h"
#include "core/error.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::client::screens::effects {
namespace {

using gfx::Rgba;

// The lit box of a surface that started a uniform colour: (x, y, w, h) of the pixels that
// differ from `bg`; w 0 when none does.
SDL_Rect changed_box(SDL_Surface* s, Rgba bg) {
  // The box starts inside out, so the first differing pixel sets all four sides. x1 is still -1
  // only when no pixel differed, which the check after the loops relies on.
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (gfx::pixel(s, x, y) == bg) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {0, 0, 0, 0};
  // Both corners are inclusive, hence the + 1: a single lit pixel gives a 1 x 1 box.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// What the premultiplied, dimmed copy adds: channel x alpha x v, in one rounding.
int added(int channel, int alpha, int v) {
  // 65025 is 255 x 255 and 32512 is half of it, so the division rounds to nearest. Channel 255,
  // alpha 128 and v 127 give 4145280 / 65025 = 63.75, which becomes 64; plain truncation would
  // give 63.
  return (channel * alpha * v + 32512) / 65025;
}

// Gives each test its own art, rig and app. Members are destroyed in reverse order, so the app
// goes before the rig and art it was made from; store is a borrowed pointer into the app's assets
// and is valid only while app lives.
class EffectsTest : public ::testing::Test {
 protected:
  EffectsTest() {
    art.write_button_sheet();
    app = test::make_kit_app(rig, art);
    store = app->assets->store();
  }
  // Fetches the store's own frame, not a copy. The default hue has to match the one the factories
  // set, or the expected colours taken from it would differ from the drawn ones.
  SDL_Surface* frame(int index, double hue = assets::vexa::UI_HUE_ROTATION) {
    return store->frame(BUTTON_SHEET, index, hue);
  }
  // Made without alpha, so an untouched pixel reads back as {0, 0, 0, 255}, the background passed
  // to changed_box.
  gfx::Surface black() {
    gfx::Surface s = gfx::make_surface({64, 48}, false);
    return s;
  }
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  assets::loader::AssetStore* store = nullptr;
};

TEST_F(EffectsTest, FactoriesMakeTheFourInterfaceEffects) {
  struct Case {
    SpriteAnim anim;
    std::vector<int> frames;
    double scale, fps;
    bool additive;
  };
  const Point c{40, 30};
  const Case cases[] = {
      {glow_bar(*app, c), {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 0.58, 14.0, true},
      {star(*app, c), {28, 29, 30, 31, 32, 33, 34, 35, 36}, 0.9, 14.0, false},
      {star_glow(*app, c), {38, 39, 40, 41, 42, 43, 44, 45, 46, 47}, 0.9, 14.0, true},
      {magic_circle(*app, c), {68, 69, 70, 71, 72, 73, 74, 75}, 0.85, 8.0, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.anim.sheet, "system/Button.mda");
    EXPECT_EQ(k.anim.frames, k.frames);
    EXPECT_EQ(k.anim.scale, k.scale);
    EXPECT_EQ(k.anim.fps, k.fps);
    EXPECT_EQ(k.anim.hue, 120.0);
    EXPECT_EQ(k.anim.phase, 0.0);
    EXPECT_EQ(k.anim.additive, k.additive);
    EXPECT_EQ(k.anim.center, c);
  }
  // The trailing arguments are scale, fps and phase in that order; three different values would
  // show up a swap.
  const SpriteAnim custom = star(*app, c, 2.0, 5.0, 0.25);
  EXPECT_EQ(custom.scale, 2.0);
  EXPECT_EQ(custom.fps, 5.0);
  EXPECT_EQ(custom.phase, 0.25);
  // The constructor copies the frames and loads nothing.
  const std::vector<int> mine{5, 6};
  SpriteAnim plain(*app, "system/Button.mda", mine, c);
  EXPECT_EQ(plain.fps, 16.0);
  EXPECT_EQ(plain.hue, 0.0);
  EXPECT_FALSE(plain.additive);
  // Holds only because nothing in this test draws or calls frame(): building animations must leave
  // the store empty.
  EXPECT_EQ(store->surface_count(), 0u);
}

// The expected places fit (t + phase) x fps, cut toward zero and then wrapped into the 12 frames.
// At t = 1 that is 14, so place 2; at -100.4 it is -1405.6, cut to -1405, and 11 above the
// multiple -1416. At 1e12 the product is 1.4e13, beyond 32 bits, and still has to wrap to 8.
TEST_F(EffectsTest, TheFrameFollowsTimeSpeedAndPhase) {
  SpriteAnim anim = glow_bar(*app, {32, 24}, 1.0);
  struct Case {
    double t, phase;
    std::size_t at;
  };
  const Case cases[] = {
      {0.0, 0.0, 0},    {1.0, 0.0, 2},     {0.0, 0.5, 7},  {-0.5, 0.5, 0},
      {-0.6, 0.5, 11},  // trunc(-1.4) = -1
      {-100.3, 0.0, 0}, {-100.4, 0.0, 11}, {1e12, 0.0, 8}, {0.999, 0.0, 1},
  };
  for (const Case& c : cases) {
    anim.phase = c.phase;
    EXPECT_EQ(anim.frame_at(c.t), c.at) << c.t << " " << c.phase;
  }
  // NaN has no place in the loop, so the answer is an empty optional and not some arbitrary index.
  EXPECT_EQ(anim.frame_at(std::nan("")), std::nullopt);
  // Drawn: the frame of the third entry (index 4) is 7 x 6 pixels.
  anim.phase = 0.0;
  gfx::Surface s = black();
  anim.draw(s.get(), 1.0);
  const SDL_Rect box = changed_box(s.get(), {0, 0, 0, 255});
  EXPECT_EQ(box.w, test::KitArt::button_frame_size(4).first);
  EXPECT_EQ(box.h, test::KitArt::button_frame_size(4).second);
}

TEST_F(EffectsTest, AdditiveDrawingAddsThePremultipliedFrame) {
  SpriteAnim anim = glow_bar(*app, {32, 24}, 1.0);  // frame 2 at t = 0: 5 x 4
  SDL_Surface* f = frame(2);
  const Rgba src_opaque = gfx::pixel(f, 0, 0), src_half = gfx::pixel(f, 4, 0);
  ASSERT_EQ(src_opaque.a, 255);
  ASSERT_EQ(src_half.a, 128);
  struct Case {
    double intensity;
    int v;  // 0: nothing drawn
  };
  // v is the strength x 255, cut: 0.5 gives 127.5, so 127, and 0.998 gives 254.49, so 254. The
  // ends are special: 0.999 counts as full strength, although 254.745 would cut to 254, and 0.01
  // or less draws nothing, although 2.55 would cut to 2.
  const Case cases[] = {{1.0, 255},  {0.999, 255}, {0.998, 254}, {0.5, 127},
                        {0.0101, 2}, {0.01, 0},    {0.0, 0},     {-1, 0}};
  for (const Case& c : cases) {
    // Over a layer whose alpha must stay as it was, with room to saturate.
    gfx::Surface s = gfx::make_surface({64, 48}, true);
    gfx::fill(s.get(), {0, 200, 10, 77});
    anim.draw(s.get(), 0.0, c.intensity);
    // For the 5 x 4 frame the halves are 2 and 2, so the corner is (30, 22).
    const int x = 32 - 5 / 2, y = 24 - 4 / 2;  // the top-left corner: centre less half the size, cut
    // Column 0 holds an opaque pixel and column 4, the frame's last, a half-transparent one, so
    // both alpha cases are measured in one drawing.
    for (auto [dx, src] : {std::pair{0, src_opaque}, std::pair{4, src_half}}) {
      const Rgba got = gfx::pixel(s.get(), x + dx, y);
      const Rgba want{static_cast<std::uint8_t>(std::min(255, 0 + added(src.r, src.a, c.v))),
                      static_cast<std::uint8_t>(std::min(255, 200 + added(src.g, src.a, c.v))),
                      static_cast<std::uint8_t>(std::min(255, 10 + added(src.b, src.a, c.v))), 77};
      EXPECT_EQ(got, want) << c.intensity << " at " << dx;
    }
    // One pixel left of the frame and one just past its right edge, on its bottom row, must keep
    // the background; a frame shifted or widened sideways would touch one of them.
    EXPECT_EQ(gfx::pixel(s.get(), x - 1, y), (Rgba{0, 200, 10, 77}));
    EXPECT_EQ(gfx::pixel(s.get(), x + 5, y + 3), (Rgba{0, 200, 10, 77}));
  }
}

TEST_F(EffectsTest, OrdinaryDrawingBlendsWithTheAlphaScaledByTheStrength) {
  SpriteAnim anim = star(*app, {20, 20}, 1.0);  // frame 28: 9 x 5
  SDL_Surface* f = frame(28);
  const Rgba src = gfx::pixel(f, 0, 0);
  ASSERT_EQ(src.a, 255);
  const Rgba bg{0, 0, 200, 255};
  struct Case {
    double intensity;
    int alpha;  // the drawn alpha of an opaque pixel
  };
  // Strength maps to alpha as in the additive case, with the same full and zero ends.
  for (const Case& c : {Case{1.0, 255}, Case{0.999, 255}, Case{0.998, 254}, Case{0.5, 127}, Case{0.01, 0}}) {
    gfx::Surface s = black();
    gfx::fill(s.get(), bg);
    anim.draw(s.get(), 0.0, c.intensity);
    const Rgba got = gfx::pixel(s.get(), 20 - 9 / 2, 20 - 5 / 2);
    // SDL's blend divides by 256 with a correction: within 2 of the exact mix.
    EXPECT_NEAR(got.r, src.r * c.alpha / 255.0, 2.0) << c.intensity;
    // The background has no red, so red shows the sprite's share alone, while blue shows the whole
    // mix. At alpha 127 the background still gives 200 x 128 / 255, about 100.4.
    EXPECT_NEAR(got.b, src.b * c.alpha / 255.0 + bg.b * (255 - c.alpha) / 255.0, 2.0) << c.intensity;
    EXPECT_GE(got.a, 253);
  }
  // The store's frame is shared: drawing never changes it.
  EXPECT_EQ(gfx::pixel(f, 0, 0), src);
  EXPECT_EQ(gfx::pixel(frame(2), 0, 0).a, 255);
}

TEST_F(EffectsTest, ScaledFramesAreSmoothNearestAndAtLeastOnePixel) {
  // Frame 2 is 5 x 4.
  struct Case {
    double scale;
    int w, h;
  };
  // Sides round to nearest with ties to even, then are raised to at least 1. At 0.5 the width 2.5
  // becomes 2; at 0.1 the sides 0.5 and 0.4 both round to 0 and are raised to 1.
  const Case cases[] = {
      {1.002, 5, 4}, {0.998, 5, 4}, {1.0021, 5, 4},  // 5.01 and 4.008 round back
      {2.0, 10, 8},  {0.5, 2, 2},   {0.7, 4, 3},     // 3.5 -> 4 (even), 2.8 -> 3
      {0.1, 1, 1},   {0.001, 1, 1}, {1.5, 8, 6},     // 7.5 -> 8 (even), 6
  };
  for (const Case& c : cases) {
    SpriteAnim anim = glow_bar(*app, {32, 24}, c.scale);
    EXPECT_EQ(anim.drawn_size(5, 4), (std::pair{c.w, c.h})) << c.scale;
    gfx::Surface s = black();
    anim.draw(s.get(), 0.0);
    const SDL_Rect box = changed_box(s.get(), {0, 0, 0, 255});
    // The offset is half the drawn size, not half the stored one: at scale 2 the frame is 10 x 8
    // and starts at (27, 20).
    EXPECT_EQ(box.x, 32 - c.w / 2) << c.scale;
    EXPECT_EQ(box.y, 24 - c.h / 2) << c.scale;
    // Only the top-left corner is exact; the width is merely bounded, since changed_box sees just
    // the pixels that differ from black.
    EXPECT_LE(box.w, c.w) << c.scale;
    EXPECT_GE(box.w, 1) << c.scale;
  }
  // 1.0021 is past the slack: the frame is scaled (to the same sides here, so a copy).
  SpriteAnim just = glow_bar(*app, {32, 24}, 1.0021);
  // A side of 1000 makes the slack visible, where 5 x 4 rounds back either way: 1002.1 becomes
  // 1002 here, while 1.002 below leaves 1000 untouched instead of giving 1002.
  EXPECT_EQ(just.drawn_size(1000, 10), (std::pair{1002, 10}));
  SpriteAnim within = glow_bar(*app, {32, 24}, 1.002);
  EXPECT_EQ(within.drawn_size(1000, 10), (std::pair{1000, 10}));
}

// An empty loop has no length to wrap by, so it must be caught before any index is worked out, for
// times of either sign.
TEST_F(EffectsTest, NothingIsDrawnForAnEmptyLoop) {
  SpriteAnim anim(*app, std::string(BUTTON_SHEET), std::vector<int>{}, {10, 10});
  for (double t : {0.0, 1.0, -5.0, 1e9}) {
    gfx::Surface s = black();
    anim.draw(s.get(), t);
    EXPECT_EQ(changed_box(s.get(), {0, 0, 0, 255}).w, 0);
  }
}

TEST_F(EffectsTest, MissingArtDrawsNothingAndIsLoggedOnce) {
  // The counts below need a fresh start: a sheet already reported earlier in the same process
  // would otherwise stay silent here.
  testing::forget_logged();
  test::LogCapture log;
  SpriteAnim gone(*app, "system/Gone.mda", std::vector<int>{1, 2}, {10, 10});
  SpriteAnim also_gone(*app, "system/Gone.mda", std::vector<int>{3}, {10, 10}, 1.0, 16.0, 0.0, 0.0, true);
  SpriteAnim past_end = glow_bar(*app, {10, 10});
  // The sheet exists but this frame does not, so a bad index is covered as well as a missing file.
  past_end.frames = {500};
  for (int i = 0; i < 3; ++i) {
    gfx::Surface s = black();
    EXPECT_NO_THROW(gone.draw(s.get(), i));
    EXPECT_NO_THROW(also_gone.draw(s.get(), i));
    EXPECT_NO_THROW(past_end.draw(s.get(), i));
    EXPECT_EQ(changed_box(s.get(), {0, 0, 0, 255}).w, 0);
  }
  int gone_lines = 0, button_lines = 0;
  for (const auto& line : log.lines()) {
    gone_lines += line.text.find("system/Gone.mda") != std::string::npos;
    button_lines += line.text.find("system/Button.mda") != std::string::npos;
  }
  // Two animations drawn three times each share the missing sheet, yet leave one line: the report
  // is once per sheet, not per animation, frame or draw.
  EXPECT_EQ(gone_lines, 1);
  EXPECT_EQ(button_lines, 1);
}

// Stands outside the fixture, whose app always has art.
TEST(Effects, WithoutAnAssetStoreNothingIsDrawn) {
  test::ShellRig rig;
  auto app = rig.make_app();  // the rig's services hold no art
  SpriteAnim anim = glow_bar(*app, {10, 10});
  gfx::Surface s = gfx::make_surface({20, 20}, false);
  EXPECT_NO_THROW(anim.draw(s.get(), 0.0));
  EXPECT_EQ(changed_box(s.get(), {0, 0, 0, 255}).w, 0);
}

// ---- The starburst ---------------------------------------------------------------------------

Rgba flare_at(const std::vector<std::uint8_t>& px, int size, int row, int col) {
  // Rows follow one another with 4 bytes a pixel: size 512, row 201, column 293 starts at (201 x
  // 512 + 293) x 4 = 412820. The cast comes first so that the product is formed in size_t.
  // Arguments go row then column, the reverse of gfx::pixel's x, y.
  const std::size_t i = (static_cast<std::size_t>(row) * size + col) * 4;
  return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(Flare, KnownPixelsOfThe512Starburst) {
  const auto px = flare_pixels(512);
  ASSERT_TRUE(px);
  ASSERT_EQ(px->size(), 512u * 512u * 4u);
  EXPECT_EQ(flare_at(*px, 512, 256, 256), (Rgba{225, 238, 255, 255}));  // the centre: r = 0
  EXPECT_EQ(flare_at(*px, 512, 0, 0), (Rgba{0, 0, 0, 0}));
  // The samples fit 225b, 238b and 255b for the colour and 300b, capped at 255, for alpha, all cut
  // to whole numbers: b = 0.5 gives 112, 119, 127 and 150.
  EXPECT_EQ(flare_at(*px, 512, 201, 293), (Rgba{112, 119, 127, 150}));  // b just over 0.5
  EXPECT_EQ(flare_at(*px, 512, 256, 400), (Rgba{4, 4, 4, 5}));
  EXPECT_EQ(flare_at(*px, 512, 300, 316), (Rgba{20, 21, 23, 27}));
  EXPECT_EQ(flare_at(*px, 512, 100, 300), (Rgba{0, 0, 0, 0}));
  // From b = 0.85 on every pixel is opaque (red 191 or more means b >= 0.85).
  int lit = 0;
  for (std::size_t i = 0; i < px->size(); i += 4) {
    // 192 / 225 is about 0.853, so a red this high always lies past the point where alpha reaches
    // its cap.
    if ((*px)[i] >= 192) {
      EXPECT_EQ((*px)[i + 3], 255);
    }
    lit += (*px)[i + 3] > 0;
  }
  EXPECT_EQ(lit, 130776);
}

TEST(Flare, TheSameOnEveryRunAndMachine) {
  // Digests of the reference computation (PCG64 seeded with 7, the same draws).
  struct Case {
    int size;
    const char* sha256;
  };
  const Case cases[] = {
      {512, "4bb441594f35e1da4ab5da1c4727da916464d043c57317afee1e9dd5fe07742f"},
      {64, "b14cbbc33b3b7841a9d74e73f5f67d25da4d06df5fef92014ee271676f96879c"},
      {7, "4ebc6255eb61a1f2c08fd8bdde2df17f3a97563e2c8b9bf70905324f977c4346"},  // centre between pixels
  };
  for (const Case& c : cases) {
    const auto px = flare_pixels(c.size);
    ASSERT_TRUE(px);
    // The string is built from a range, so zero bytes are hashed like the others and do not end
    // it.
    EXPECT_EQ(core::crypto::sha256_hex(std::string(px->begin(), px->end())), c.sha256) << c.size;
  }
  EXPECT_EQ(flare_pixels(64), flare_pixels(64));
}

TEST(Flare, SizesOutOfRangeAreRefusedAndAStopEndsTheWorkEarly) {
  for (int size : {0, -1, MAX_FLARE_SIZE + 1}) EXPECT_THROW(flare_pixels(size), core::ValueError) << size;
  std::stop_source stop;
  stop.request_stop();
  // A stop is reported as an empty optional, not an exception, so a caller can tell it from a
  // refused size.
  EXPECT_EQ(flare_pixels(64, stop.get_token()), std::nullopt);
}

TEST(FlareService, OneSurfacePerSizeFromPixelsComputedOnce) {
  Flare flare;
  auto a = flare.burst_flare(64);
  auto b = flare.burst_flare(64);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(flare.computations(), 1);
  auto c = flare.burst_flare(32);
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(flare.computations(), 2);
  ASSERT_EQ(a->format->format, SDL_PIXELFORMAT_ARGB8888);
  SDL_BlendMode mode;
  SDL_GetSurfaceBlendMode(a.get(), &mode);
  EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
  // The surface holds the pixels, straight alpha.
  const auto px = flare_pixels(64);
  EXPECT_EQ(gfx::pixel(a.get(), 32, 32), flare_at(*px, 64, 32, 32));
  // x 40, y 20 is row 20, column 40. Unlike the centre, this point would reveal swapped axes.
  EXPECT_EQ(gfx::pixel(a.get(), 40, 20), flare_at(*px, 64, 20, 40));
  EXPECT_EQ(gfx::pixel(a.get(), 32, 32), (Rgba{225, 238, 255, 255}));
}

TEST(FlareService, TheWarmUpComputesAheadAndIsNotRepeated) {
  Flare flare;
  flare.warm_flare(128);
  EXPECT_EQ(flare.warm_ups(), 1);
  // The flash made at once waits for the warm-up instead of computing again.
  auto s = flare.burst_flare(128);
  ASSERT_TRUE(s);
  // One computation in total, whether the warm-up had finished or was still running when the flash
  // asked.
  EXPECT_EQ(flare.computations(), 1);
  EXPECT_TRUE(flare.has_pixels(128));
  flare.warm_flare(128);  // already there: no thread
  EXPECT_EQ(flare.warm_ups(), 1);
  EXPECT_EQ(flare.computations(), 1);
}

TEST(FlareService, ConcurrentCallersShareOneComputation) {
  Flare flare;
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> got(4);
  {
    // The vector of threads ends with this block, and each jthread joins as it is destroyed, so
    // the slots are fully written before they are compared. Each thread writes only its own slot,
    // and got is never resized.
    std::vector<std::jthread> callers;
    for (auto& slot : got) callers.emplace_back([&flare, &slot] { slot = flare._flare_rgba(96); });
  }
  for (const auto& g : got) EXPECT_EQ(g.get(), got[0].get());
  EXPECT_EQ(flare.computations(), 1);
}

TEST(FlareService, DestroyingTheServiceStopsAWarmUpStillAtWork) {
  const auto start = std::chrono::steady_clock::now();
  {
    Flare flare;
    flare.warm_flare(MAX_FLARE_SIZE);  // far longer than the test waits
    // Gives the warm-up thread time to get going, so that the destructor at the end of the block
    // meets work in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(FlareService, ABadSizeEndsTheWarmUpAloneAndTheFlashSeesTheError) {
  Flare flare;
  // The error must be caught on the warm-up's own thread: an exception leaving a thread function
  // ends the whole process. The flash then raises it afresh for its caller, and the failed size is
  // not kept as pixels.
  flare.warm_flare(0);  // logged on its thread; nothing else happens
  EXPECT_THROW(flare.burst_flare(0), core::ValueError);
  EXPECT_FALSE(flare.has_pixels(0));
}

TEST(FlareService, TheShellsFlashTakesTheStarburst) {
  test::ShellRig rig;
  auto services = rig.services();
  // The service has to be in place before services is moved into the app.
  services.flare = std::make_shared<Flare>();
  App with_flare({}, std::move(services));
  FlashTransition flash(with_flare, std::make_shared<Screen>(), std::make_shared<Screen>());
  EXPECT_TRUE(flash.has_flare());
}

}  // namespace
}  // namespace ks2::client::screens::effects
