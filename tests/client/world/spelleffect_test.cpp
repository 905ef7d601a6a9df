// One-shot spell effects: the sound a sheet's frame table carries, the frames played
// once, the heal and level-up makers, and the fireworks with their caps and the show's
// schedule.
#include "client/world/spelleffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/assets/audio.h"
#include "client/assets/decoders.h"
#include "client/world/fireshow.h"
#include "core/bytes.h"
#include "tests/support/audio_fake_mixer.h"
#include "tests/support/battle_art.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace ks2::client::world::spelleffect {
namespace {

std::string riff(std::uint32_t claimed, std::string_view body, std::string_view form = "WAVE") {
  std::string out = "RIFF";
  for (int i = 0; i < 4; ++i) out += static_cast<char>((claimed >> (8 * i)) & 0xFF);
  out += form;
  out += body;
  return out;
}

int said(const test::LogCapture& log, const std::string& fragment) {
  int n = 0;
  for (const auto& line : log.lines()) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

TEST(WaveBlob, FromTheFrameTableOnly) {
  const std::string fmt = "fmt 0123456789";  // 14 bytes after WAVE
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::optional<std::pair<std::string, std::string>> want;
  };
  const std::string exact = riff(4 + 14, fmt);
  const Case cases[] = {
      {"exact", {{"pic", test::picture(2, 2)}, {"snd", exact}}, std::pair{"snd", exact}},
      {"padded", {{"snd", exact + std::string(9, '\0')}}, std::pair{"snd", exact}},
      {"cut to the entry", {{"snd", riff(4000, fmt)}}, std::pair{"snd", riff(4000, fmt)}},
      {"tiny", {{"snd", std::string("RIFF\x04\0\0\0WAV", 11)}}, std::nullopt},
      {"no WAVE", {{"snd", riff(18, fmt, "AVI ")}, {"late", exact}}, std::pair{"late", exact}},
      {"doubled", {{"one", exact}, {"two", riff(4 + 3, "abc")}}, std::pair{"one", exact}},
      {"none", {{"pic", test::picture(2, 2)}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const assets::vexa::MDAFile mda(test::records_sheet(c.entries));
    EXPECT_EQ(_wave_blob(mda), c.want) << c.name;
  }
}

TEST(WaveBlob, SignaturesInsidePicturesAreNotSounds) {
  // A picture whose label and bytes hold "RIFF...WAVE" further in is no sound entry.
  const std::string inside = test::picture(2, 2) + riff(18, "fmt 0123456789");
  const assets::vexa::MDAFile mda(test::records_sheet({{"pic", inside}}));
  EXPECT_EQ(_wave_blob(mda), std::nullopt);
}

class EffectRig : public ::testing::Test {
 protected:
  EffectRig() {
    testing::reset();
    audio = std::make_unique<audio::Audio>(assets::vfs::ArtPath(dir.path()), test::fake_mixer(mix));
  }
  ~EffectRig() override { testing::reset(); }
  void sheet(const std::string& rel, int pictures, bool sound = true) {
    test::WorldSheet s;
    s.run("p", pictures, 1, 4, 4, 2, 3);
    if (sound) s.frame("boom", devkit::tone(0.02, 440));
    dir.write(rel, s.bytes());
  }
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  test::FakeMixerState mix;
  std::unique_ptr<audio::Audio> audio;
};

TEST_F(EffectRig, PlaysEachPictureOnceThenFinishes) {
  sheet("ani/skl001.MDA", 28);
  SpellEffect fx(store, audio.get(), "ani/skl001.MDA", 10, 20);
  EXPECT_EQ(fx.frames.size(), 28u);
  ASSERT_TRUE(fx._sound);
  EXPECT_EQ(fx._sound->first, "boom");
  EXPECT_TRUE(mix.plays.empty());  // building plays nothing
  const std::pair<double, std::size_t> times[] = {{0.0, 0}, {1.0 / 15.0, 1}, {1.5, 22}, {1.86, 27}};
  for (const auto& [t, want] : times) {
    fx.t = t;
    EXPECT_EQ(fx.index(), want) << t;
    EXPECT_FALSE(fx.finished()) << t;
  }
  fx.t = 28 * FRAME_SECONDS;
  EXPECT_TRUE(fx.finished());
}

TEST_F(EffectRig, IndicesSkipTheSoundAndThePastTheEnd) {
  sheet("system/Icon.MDA", 12);
  SpellEffect fx(store, nullptr, "system/Icon.MDA", 0, 0, std::vector<int>{3, 12, 40, 1});
  EXPECT_EQ(fx.frames.size(), 2u);
  auto lvl = level_up(store, 5, 5);
  ASSERT_NE(lvl, nullptr);
  EXPECT_EQ(lvl->frames.size(), 10u);
  EXPECT_TRUE(mix.plays.empty());  // the level-up stays silent
}

TEST_F(EffectRig, HealPlaysItsSoundOnceAndAMissingSheetShowsNothing) {
  test::LogCapture log;
  EXPECT_EQ(heal(store, audio.get(), 0, 0), nullptr);
  EXPECT_EQ(heal(store, audio.get(), 0, 0), nullptr);
  EXPECT_EQ(said(log, "ani/skl001.MDA cannot be read"), 1);
  sheet("ani/skl001.MDA", 28);
  auto fx = heal(store, audio.get(), 0, 0);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(mix.plays.size(), 1u);
}

TEST_F(EffectRig, DrawsAddedLightAnchoredOnThePoint) {
  sheet("ani/skl001.MDA", 2, false);
  SpellEffect fx(store, nullptr, "ani/skl001.MDA", 12.9, 10.2);
  gfx::Surface field = gfx::make_surface({20, 20}, true);
  gfx::fill(field.get(), {10, 10, 10, 255});
  fx.draw(field.get(), 2, 0);
  // The 4x4 frame's anchor (2, 3) lands on (12 - 2, 10): its top-left at (8, 7).
  EXPECT_NE(gfx::pixel(field.get(), 8, 7), (gfx::Rgba{10, 10, 10, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 7, 7), (gfx::Rgba{10, 10, 10, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 12, 7), (gfx::Rgba{10, 10, 10, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 8, 7).a, 255);
}

TEST(FireworkShow, TheFirstShellsWorkedSchedule) {
  const auto& shots = FireworkShow::_shots();
  ASSERT_EQ(shots.size(), std::size(fireshow::SHOTS));
  EXPECT_EQ(&shots, &FireworkShow::_shots());
  const Shot& s = shots[0];
  EXPECT_NEAR(s.rise, 0.495, 1e-9);
  EXPECT_NEAR(s.dx, -6.81, 0.01);
  EXPECT_NEAR(s.dy, -194.88, 0.01);
  EXPECT_NEAR(s.bow, 1.50, 0.01);
  EXPECT_EQ(s.first, 4);
  EXPECT_EQ(s.frames, 17);
  // A vertical shell climbs straight.
  const Shot& down = shots[12];  // heading -90
  EXPECT_NEAR(down.dx, 0.0, 1e-9);
  EXPECT_NEAR(down.bow, 0.0, 1e-9);
  EXPECT_GT(down.dy, 0.0);
  // Every clip, played at the clips' own pace, ends before the show does.
  for (const Shot& shot : shots)
    EXPECT_LT(shot.t0 + shot.rise + static_cast<double>(shot.frames) / fireshow::FPS, fireshow::SECONDS);
}

TEST_F(EffectRig, ShowsAreCappedAtThreeLiveAndTwoSounding) {
  struct Step {
    double now;
    bool admitted;
    bool sounds;
  };
  // Three within 5 s: the third is silent, a fourth refused; once the first lapses (an
  // entry equal to now has lapsed) a new one is admitted, silent with two others live.
  const Step steps[] = {{100.0, true, true},   {101.0, true, true},  {102.0, true, false},
                        {103.0, false, false}, {105.0, true, false}, {107.0, true, true}};
  for (const Step& s : steps) {
    const bool in = FireworkShow::admit(s.now);
    EXPECT_EQ(in, s.admitted) << s.now;
    if (in) {
      EXPECT_EQ(FireworkShow::may_sound(), s.sounds) << s.now;
    }
  }
}

TEST_F(EffectRig, SheetFireworksAreCappedAtEightLiveAndTwoSounding) {
  sheet("ani/skl286c.MDA", 15);  // one second
  int made = 0;
  for (int i = 0; i < 10; ++i) {
    if (firework(store, audio.get(), 286, 0, 0, 50.0)) ++made;
  }
  EXPECT_EQ(made, 8);
  EXPECT_EQ(mix.plays.size(), 2u);
  EXPECT_NE(firework(store, audio.get(), 286, 0, 0, 51.0), nullptr);  // the first have ended
  EXPECT_EQ(firework(store, audio.get(), 12345, 0, 0, 51.0), nullptr);
  // A missing sheet shows nothing and is said once.
  test::LogCapture log;
  EXPECT_EQ(firework(store, audio.get(), 269, 0, 0, 51.0), nullptr);
  EXPECT_EQ(firework(store, audio.get(), 269, 0, 0, 51.0), nullptr);
  EXPECT_EQ(said(log, "ani/skl269.MDA cannot be read"), 1);
}

// A sheet firework refused by the cap builds nothing: no frame of its sheet is decoded.
TEST_F(EffectRig, ARefusedSheetFireworkBuildsNothing) {
  sheet("ani/skl286c.MDA", 15);
  for (int i = 0; i < 8; ++i) ASSERT_NE(firework(store, audio.get(), 286, 0, 0, 50.0), nullptr);
  assets::loader::AssetStore fresh{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  EXPECT_EQ(firework(fresh, audio.get(), 286, 0, 0, 50.5), nullptr);
  EXPECT_EQ(fresh.surface_count(), 0u);
  EXPECT_NE(firework(fresh, audio.get(), 286, 0, 0, 51.0), nullptr);  // the first have ended
  EXPECT_GT(fresh.surface_count(), 0u);
}

TEST_F(EffectRig, TheShowDrawsItsSparksAndAMissingSheetEndsIt) {
  test::LogCapture log;
  auto show = firework(store, audio.get(), fireshow::BANK, 100, 100, 10.0);
  ASSERT_NE(show, nullptr);
  gfx::Surface field = gfx::make_surface({200, 200}, true);
  show->draw(field.get(), 0, 0);  // no sheet: nothing drawn, the show ends
  EXPECT_TRUE(show->finished());
  EXPECT_EQ(said(log, "ani/skl900.MDA cannot be read"), 1);
}

// A point that no map reaches (the wire's u32 of 2^31 and more) draws nothing, whatever
// the camera: it never goes through an int it does not fit (that cast would put the
// frame on the field from a camera at the int's far end).
TEST_F(EffectRig, APointBeyondAnyMapDrawsNothing) {
  sheet("ani/skl001.MDA", 2, false);
  sheet(std::string(fireshow::SHEET), 400, false);
  const gfx::Rgba ground{10, 10, 10, 255};
  const auto untouched = [&](SDL_Surface* field) {
    for (int y = 0; y < field->h; ++y) {
      for (int x = 0; x < field->w; ++x) {
        if (gfx::pixel(field, x, y) != ground) return false;
      }
    }
    return true;
  };
  double now = 100.0;
  for (const double far : {4294967295.0, 5e9, 2147483648.0, std::nan("")}) {
    SCOPED_TRACE(far);
    now += 10.0;
    gfx::Surface field = gfx::make_surface({20, 20}, true);
    gfx::fill(field.get(), ground);
    SpellEffect fx(store, nullptr, "ani/skl001.MDA", far, 10.0);
    fx.draw(field.get(), std::numeric_limits<int>::min(), 0);
    fx.draw(field.get(), 0, 0);
    auto show = firework(store, nullptr, fireshow::BANK, far, far, now);
    ASSERT_NE(show, nullptr);
    for (const double dt : {0.1, 0.4, 1.0}) {
      show->update(dt);
      show->draw(field.get(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
      show->draw(field.get(), 0, 0);
    }
    EXPECT_FALSE(show->finished());  // the sheet was read: nothing was refused
    EXPECT_TRUE(untouched(field.get()));
  }
}

}  // namespace
}  // namespace ks2::client::world::spelleffect
