/*
 * Plays whole skill casts from small sheets and scripts written to a temporary folder, and checks
 * their timing, sound cues, placement and drawn pixels. The fixture writes the shared art, and its
 * `make` lays a test's fields over the default record before building an effect. A test then
 * advances the effect's clock with `update` and draws it onto a plain surface, reading back pixels
 * or the effect's own state. Name lookups and log-once notes are kept between calls, so the
 * fixture resets them around each test, and a test that adds a script resets the name index before
 * using it.
 */
#include "client/world/battle/skill_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/assets/decoders.h"
#include "tests/support/ani_writer.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::world::battle::skill_fx {
namespace {

// A picture of w x h in a diagonal band of palette entries from `base`, anchored at (ax, ay).
std::string block(int w, int h, int ax, int ay, int base) {
  // The colour runs through 24 palette entries along the diagonal, so a shifted or mirrored
  // picture differs from the right one. The index is cut to a byte: a base of 268 wraps to entry
  // 12.
  test::BlockSpec b;
  b.width = static_cast<std::uint16_t>(w);
  b.height = static_cast<std::uint16_t>(h);
  b.anchor_x = static_cast<std::int16_t>(ax);
  b.anchor_y = static_cast<std::int16_t>(ay);
  std::vector<test::Pixel> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.push_back(test::Pixel{{static_cast<std::uint8_t>(base + (x + 2 * y) % 24), 255}});
  b.stream = test::encode_stream(w, h, px);
  return test::image_block(b);
}

// A sheet of `count` pictures (picture i a little wider than the one before) and `waves` clips.
std::string sheet(int count, int w, int h, int base, int waves = 0) {
  // Each picture is anchored at its own middle, so the growing widths stay centred on one point.
  // Clips differ in their first sample.
  test::SheetWriter s;
  for (int i = 0; i < count; ++i)
    s.add("f" + std::to_string(i), block(w + 2 * i, h, (w + 2 * i) / 2, h / 2, base + 8 * i));
  for (int k = 0; k < waves; ++k)
    s.add("snd" + std::to_string(k), test::wav_bytes({static_cast<std::int16_t>(k), 1, 2}));
  return s.bytes();
}

struct Lay {
  // `sheet_id` counts from 1, as `script` numbers its sheets i + 1, while `frame` counts pictures
  // from 0.
  int sheet_id, frame, order, x, y, depth = 0;
};
std::string script(const std::vector<std::string>& sheets, const std::vector<std::vector<Lay>>& frames,
                   int frame_ms = 50, int anchor_x = 100) {
  test::AniSpec spec;
  // This header field is the time per frame in milliseconds: 50 here is read back as 0.05 s by
  // `frame_seconds`.
  spec.head[2] = frame_ms;
  for (std::size_t i = 0; i < sheets.size(); ++i)
    spec.sheets.push_back({sheets[i], static_cast<std::int32_t>(i + 1)});
  for (const auto& f : frames) {
    test::AniFrameSpec fs{.x = anchor_x, .y = 100};
    for (const Lay& l : f)
      fs.layers.push_back(
          {.sheet_id = l.sheet_id, .frame = l.frame, .order = l.order, .x = l.x, .y = l.y, .depth = l.depth});
    spec.maxlayers = std::max<std::int32_t>(spec.maxlayers, static_cast<std::int32_t>(f.size()));
    spec.frames.push_back(fs);
  }
  return test::ani_bytes(spec);
}

class SkillEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_all();
    // The tuning file named here is not written by the fixture, so the records come from what
    // `make` passes in.
    set_fx_file(dir.path() / "no_tuning.json");
    // 300: one column, four frames. 301: a bare sheet. 302: two columns, rightward file
    // only, its art right of its anchor. 303: two cells far apart.
    dir.write("ani/fxa.MDA", sheet(4, 12, 16, 40, 2));
    dir.write("ani/fxb.MDA", sheet(3, 20, 8, 120));
    // The script spells the sheet `FXA.mda` while the file is `fxa.MDA`, so every use of bank 300
    // also relies on a lookup that ignores case.
    dir.write(
        "ani/skl300R.ani",
        script({"FXA.mda"},
               {{{1, 0, 0, 100, 100}}, {{1, 1, 0, 100, 100}}, {{1, 2, 0, 100, 100}}, {{1, 3, 0, 100, 100}}}));
    dir.write("ani/skl301.MDA", sheet(12, 10, 10, 180, 3));
    dir.write("ani/skl302R.ani",
              script({"fxa.MDA", "fxb.MDA"},
                     {{{1, 0, 0, 110, 100}, {2, 0, 1, 150, 90}}, {{1, 1, 0, 110, 100}, {2, 1, 1, 150, 90}}},
                     50, 60));
    // Slots 0 and 1 lie 4 pixels apart and form one cell; slot 2, 100 pixels away, forms the
    // other. Frame 0 draws the first cell, frame 1 both and frame 2 the second, which the snapping
    // and anchor checks count on.
    dir.write("ani/skl303L.ani", script({"fxa.MDA", "fxb.MDA"}, {{{1, 0, 0, 60, 100}, {2, 0, 1, 64, 104}},
                                                                 {{1, 1, 0, 60, 100}, {1, 0, 2, 160, 100}},
                                                                 {{1, 2, 2, 160, 100}}}));
  }
  void TearDown() override { testing::reset_all(); }

  std::unique_ptr<SkillEffect> make(std::int64_t bank, FxPoint caster, std::vector<FxPoint> target,
                                    Json fields = {}, EffectOptions options = {}) {
    // Fields replace whole top-level values, so a given `cells` or `layers` is not merged with the
    // default one. A call without fields passes a null value, which the object check skips. Any
    // `tune` already in the options is overwritten.
    Json rec = DEFAULTS();
    if (fields.is_object())
      for (const auto& [k, v] : fields.items()) rec[k] = v;
    options.tune = rec;
    return std::make_unique<SkillEffect>(store, bank, caster, std::move(target), options);
  }
  gfx::Surface ground() {
    gfx::Surface s = gfx::make_surface({160, 120}, false);
    gfx::fill(s.get(), {16, 20, 40, 255});
    return s;
  }

  // `dir` must stay above `store`: members are built in this order, and the store's initialiser
  // reads the folder's path. They are destroyed in reverse, so the store goes before its folder.
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(SkillEffectTest, ConstructionFindsItsArtAndTarget) {
  auto e = make(300, {10, 10}, {{100, 200}, {140, 260}});
  // Several targets are averaged, (100 + 140) / 2 and (200 + 260) / 2; with none the cast lands on
  // its caster. A pace of 0 is raised to 0.05, which keeps the time per frame finite.
  EXPECT_EQ(e->target, (FxPoint{120.0, 230.0}));
  EXPECT_FALSE(e->done());
  EXPECT_EQ(e->_sheets, std::vector<std::string>{"ani/fxa.MDA"}) << "the folder's own spelling";
  EXPECT_EQ(e->_len, std::vector<int>{4});
  EXPECT_EQ(e->_waves[0].size(), 2u);
  EXPECT_EQ(make(300, {10, 10}, {})->target, (FxPoint{10.0, 10.0}));
  EXPECT_EQ(make(300, {0, 0}, {{0, 0}}, {}, {.pace = 0.0})->pace, 0.05);

  test::LogCapture log;
  auto none = make(999, {0, 0}, {{1, 1}});
  make(999, {0, 0}, {{1, 1}});
  std::size_t said = 0;
  for (const auto& line : log.lines()) said += line.text.find("bank 999") != std::string::npos;
  EXPECT_EQ(said, 1u) << "a bank without art is named once";
  EXPECT_TRUE(none->done());
  EXPECT_FALSE(none->ani);
  EXPECT_TRUE(none->parts.empty());
  EXPECT_FALSE(none->update(0.1));

  // A sheet without a script shows its pictures in turn at 15 a second, so twelve of them last 12
  // / 15 = 0.8 s.
  auto bare = make(301, {0, 0}, {{1, 1}});
  EXPECT_TRUE(bare->sheet_only);
  EXPECT_EQ(bare->_frames, 12);
  EXPECT_DOUBLE_EQ(bare->frame_seconds(), 1.0 / 15.0);
  EXPECT_NEAR(bare->own_duration(), 0.8, 1e-12);
}

TEST_F(SkillEffectTest, TheInstalledMakerGivesArtOnlyForBanksThatHaveIt) {
  // The maker is one shared slot, cleared first to show that `install` fills it and again at the
  // end so that no later test inherits it. For a bank without art it returns null, where building
  // the effect directly gives one that is already done.
  cast_art_maker() = nullptr;
  install();
  ASSERT_TRUE(cast_art_maker());
  auto art =
      cast_art_maker()(store, CastRequest{.bank = 300, .caster = {0, 0}, .target = {{50, 50}, {70, 50}}});
  ASSERT_TRUE(art);
  EXPECT_GT(art->duration(), 0.0);
  EXPECT_FALSE(art->cues().empty());
  EXPECT_FALSE(cast_art_maker()(store, CastRequest{.bank = 999}));
  cast_art_maker() = nullptr;
}

TEST_F(SkillEffectTest, LayersAndCellsComeFromTheRecordBounded) {
  // Of the six layer entries three become parts; a missing, unreadable or artless bank must not
  // spoil the rest. Pace shortens the delay too: 300 ms / 1.5 = 0.2 s. Offsets are kept just for
  // cell 0, since key 7 is beyond the two cells, `x` is no number, and the unreadable dx of cell 1
  // leaves it at the default.
  auto e = make(
      303, {0, 0}, {{100, 0}},
      {{"layers",
        {Json{{"bank", 301}, {"delay_ms", 300}}, Json{{"gain", 2}}, Json{{"bank", "301"}},
         Json{{"bank", 301.9}}, Json{{"bank", "301.9"}}, Json{{"bank", 999}}}},
       {"cells", {{"0", {{"dx", 12}}}, {"7", {{"dy", -4}}}, {"x", Json::object()}, {"1", {{"dx", "abc"}}}}}},
      {.pace = 1.5});
  ASSERT_EQ(e->parts.size(), 3u);
  EXPECT_NEAR(e->parts[0]->delay, 0.2, 1e-12);
  EXPECT_TRUE(e->parts[0]->parts.empty());
  EXPECT_EQ(e->cell_count, 2);
  EXPECT_EQ(e->_cells, (std::map<int, CellOffset>{{0, {12.0, 0.0, 1.0}}}));
  EXPECT_EQ(e->cell_offsets(1), CellOffset{});

  // Values from a server's copy are held to their bounds; the wrong kind keeps the default.
  auto wild = make(300, {0, 0}, {{1, 1}},
                   {{"gain", 100},
                    {"sprite_scale", 0},
                    {"speed", "fast"},
                    {"delay_ms", 1e300},
                    {"trim", nullptr},
                    {"hold_ms", 1e12}});
  EXPECT_EQ(wild->gain, MAX_GAIN);
  EXPECT_EQ(wild->sprite_scale, MIN_SPRITE_SCALE);
  EXPECT_EQ(wild->speed, 1.0);
  EXPECT_EQ(wild->delay, MAX_DELAY_SECONDS);
  // A null here reads as off and does not restore the default, which is to trim.
  EXPECT_FALSE(wild->trim);
  EXPECT_EQ(scene_value(wild->tuning(), "hold_ms"), 10000.0);
  Json many = Json::array();
  for (int i = 0; i < 40; ++i) many.push_back(Json{{"bank", 301}});
  EXPECT_EQ(make(300, {0, 0}, {{1, 1}}, {{"layers", many}})->parts.size(), MAX_LAYERS);
}

TEST_F(SkillEffectTest, ClockTimesFramesAndEnds) {
  struct Case {
    double speed, pace, frame_seconds;
  };
  // Frame time is 0.05 s divided by speed and pace. A speed of zero or below gives one second per
  // frame, so the division never meets zero and the clock never runs backwards.
  for (const Case& c : {Case{1.0, 1.0, 0.05}, Case{2.0, 1.0, 0.025}, Case{0.0, 1.0, 1.0},
                        Case{-1.0, 1.0, 1.0}, Case{1.0, 1.3, 0.05 / 1.3}}) {
    EXPECT_DOUBLE_EQ(make(300, {0, 0}, {{1, 1}}, {{"speed", c.speed}}, {.pace = c.pace})->frame_seconds(),
                     c.frame_seconds)
        << c.speed << " " << c.pace;
  }
  auto e = make(300, {0, 0}, {{1, 1}});
  e->_lead = 0;
  struct At {
    double t;
    int frame;
  };
  // 0.16 / 0.05 = 3.2 shows frame 3, and long after the end the last frame is held rather than an
  // index past it.
  for (const At& a : {At{0.0, 0}, At{0.049, 0}, At{0.05, 1}, At{0.16, 3}, At{5.0, 3}}) {
    e->t = a.t;
    EXPECT_EQ(e->frame_index(), a.frame) << a.t;
  }
  // A composition lasts as long as its last file: 0.2 s of primary, a bare sheet of 0.8 s
  // starting 0.3 s in.
  auto cast = make(300, {0, 0}, {{1, 1}}, {{"layers", {Json{{"bank", 301}, {"delay_ms", 300}}}}});
  EXPECT_NEAR(cast->duration(), 1.1, 1e-12);
  // The primary's 0.2 s are over, but the cast goes on for its layer, whose own clock stays at 0
  // until the delay of 0.3 s has passed. At 0.7 s in all, the layer stands at 0.4.
  EXPECT_TRUE(cast->update(0.2));
  EXPECT_EQ(cast->parts[0]->t, 0.0);
  EXPECT_TRUE(cast->update(0.5));
  EXPECT_NEAR(cast->parts[0]->t, 0.4, 1e-12);
  EXPECT_FALSE(cast->update(1.0));
  EXPECT_TRUE(cast->done());
  // The clock keeps the overshoot, 0.2 + 0.5 + 1.0, and is not cut back to the duration of 1.1.
  // Once done, further updates leave it alone.
  EXPECT_NEAR(cast->t, 1.7, 1e-12);
  EXPECT_FALSE(cast->update(1.0));
  EXPECT_NEAR(cast->t, 1.7, 1e-12);
  dir.write("ani/skl311R.ani", script({"fxa.MDA"}, {{{1, 0, 0, 100, 100}}}, 0));
  // The earlier effects have already caused the folder to be listed, so the new script would not
  // be found without this.
  testing::reset_index();
  auto stopped = make(311, {0, 0}, {{1, 1}});
  EXPECT_FALSE(stopped->update(0.0)) << "a cast of no length ends at its first update";
}

TEST_F(SkillEffectTest, SpanAndCuesFollowTheCopiesThatStart) {
  // Frames 0-9 empty, 10-31 drawing (18-20 empty), 40 in all; five copies of fxa start.
  std::vector<std::vector<Lay>> frames(40);
  // Picture 0 falls on frames 10, 14, 18, 22, 26 and 30, but 18 is in the gap, which leaves five
  // starts. Frame 21 resumes with picture 3 and so brings no cue.
  for (int i = 10; i < 32; ++i)
    if (i < 18 || i > 20) frames[static_cast<std::size_t>(i)] = {{1, (i - 10) % 4, 0, 100, 100}};
  dir.write("ani/skl310R.ani", script({"fxa.MDA"}, frames));
  testing::reset_index();
  auto e = make(310, {0, 0}, {{1, 1}});
  EXPECT_EQ(e->_lead, 10);
  EXPECT_EQ(e->_frames, 22);
  std::vector<std::pair<double, std::string>> got;
  for (const auto& c : e->cues()) got.emplace_back(c.at, c.key);
  // Times count from the first drawn frame, 10, so the start at frame 22 is at 12 * 0.05 s. The
  // sheet's two clips take turns from one start to the next.
  const std::vector<std::pair<double, std::string>> want{{0.0, "ani/fxa.MDA#wave0"},
                                                         {4 * 0.05, "ani/fxa.MDA#wave1"},
                                                         {12 * 0.05, "ani/fxa.MDA#wave0"},
                                                         {16 * 0.05, "ani/fxa.MDA#wave1"},
                                                         {20 * 0.05, "ani/fxa.MDA#wave0"}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-12);
    EXPECT_EQ(got[i].second, want[i].second);
  }
  auto whole = make(310, {0, 0}, {{1, 1}}, {{"trim", false}});
  EXPECT_EQ(whole->_lead, 0);
  EXPECT_EQ(whole->_frames, 40);

  // The record's sound replaces the derived cues, in frame order; unknown clips are skipped.
  auto told = make(310, {0, 0}, {{1, 1}},
                   {{"sound",
                     {Json{{"sheet", "FXA.mda"}, {"frame", 22}, {"wave", 1}},
                      Json{{"sheet", "fxa"}, {"frame", 4}}, Json{{"sheet", "fxa"}, {"wave", 2}},
                      Json{{"sheet", "ani/fxa"}}, Json{{"sheet", "fxa"}, {"wave", "x"}}}}});
  ASSERT_EQ(told->cues().size(), 2u);
  EXPECT_EQ(told->cues()[0].at, 0.0);
  EXPECT_EQ(told->cues()[0].key, "ani/fxa.MDA#wave0");
  EXPECT_NEAR(told->cues()[1].at, 12 * 0.05, 1e-12);

  auto bare = make(301, {0, 0}, {{1, 1}});
  // The clips of a bare sheet are spread from its first picture to its last, so the third of three
  // starts with picture 11, at 11 / 15 s.
  ASSERT_EQ(bare->cues().size(), 3u);
  EXPECT_EQ(bare->cues()[0].at, 0.0);
  EXPECT_NEAR(bare->cues()[2].at, 11.0 / 15.0, 1e-12);
  EXPECT_EQ(bare->cues()[2].key, "ani/skl301.MDA#wave2");
}

// A record's `sound` list is read only as far as MAX_SOUND_ENTRIES, as a server's file
// may list any number (said once per bank).
TEST_F(SkillEffectTest, TheSoundListIsCapped) {
  test::LogCapture log;
  for (const std::size_t listed :
       {std::size_t{3}, MAX_SOUND_ENTRIES, MAX_SOUND_ENTRIES + 1, std::size_t{25000}}) {
    Json sound = Json::array();
    // The remainders keep each entry within the sheet's 12 pictures and 3 clips, so nothing but
    // the cap can shorten the list.
    for (std::size_t i = 0; i < listed; ++i)
      sound.push_back(
          Json{{"sheet", "skl301"}, {"frame", static_cast<int>(i % 12)}, {"wave", static_cast<int>(i % 3)}});
    auto bare = make(301, {0, 0}, {{1, 1}}, {{"sound", sound}});
    EXPECT_EQ(bare->cues().size(), std::min(listed, MAX_SOUND_ENTRIES)) << listed;
  }
  // Two of the four lists exceed the cap, yet one line is expected.
  int said = 0;
  for (const auto& line : log.lines()) said += line.text.find("bank 301 lists") != std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST_F(SkillEffectTest, RetuneChangesAPlayingCastInPlace) {
  std::vector<std::vector<Lay>> frames(12);
  for (int i = 4; i < 8; ++i) frames[static_cast<std::size_t>(i)] = {{1, i - 4, 0, 100, 100}};
  dir.write("ani/skl312R.ani", script({"fxa.MDA"}, frames));
  testing::reset_index();
  auto e = make(312, {0, 0}, {{80, 60}}, {{"gain", 1.25}, {"cells", {{"0", {{"dx", 3}}}}}});
  EXPECT_EQ(e->_lead, 4);
  // This replaces the recorded dx of 3 until the retune below.
  e->snap_cells({{10, 10}});
  e->update(0.11);
  gfx::Surface s = ground();
  e->draw(s.get(), {0, 0});
  EXPECT_GT(e->dim_entries(), 0u);
  // The new values are laid over the old record: `cells` is not mentioned, yet its dx of 3 still
  // applies afterwards. The clock is kept, so with the four leading frames back in the span, 0.11
  // s now means frame 2, and the sound moves to frame 4, at 0.2 s.
  e->retune(Json{{"trim", false}, {"gain", 1.5}});
  EXPECT_EQ(e->_lead, 0);
  EXPECT_EQ(e->_frames, 12);
  EXPECT_NEAR(e->t, 0.11, 1e-12);
  EXPECT_EQ(e->frame_index(), 2);
  EXPECT_EQ(e->dim_entries(), 0u) << "no copy dimmed for the old gain is drawn again";
  EXPECT_EQ(e->cell_offsets(0), (CellOffset{3, 0, 1})) << "the snapped offset is dropped";
  EXPECT_EQ(e->cues().size(), 1u);
  EXPECT_NEAR(e->cues()[0].at, 0.2, 1e-12);
}

// The additive blit realises the gain as whole passes and one dimmed pass.
TEST_F(SkillEffectTest, TheGainIsWholePassesAndOneDimmedPass) {
  const auto red_after = [&](double gain) {
    auto e = make(301, {0, 0}, {{40, 40}}, {{"gain", gain}});
    gfx::Surface s = gfx::make_surface({80, 80}, false);
    gfx::fill(s.get(), {0, 0, 0, 255});
    e->draw(s.get(), {0, 0});
    return static_cast<int>(gfx::pixel(s.get(), 40, 40).r);
  };
  const int once = red_after(1.0);
  // Zero would make the comparisons below empty, and from 128 up a doubled red would hit 255 and
  // no longer equal 2 * once.
  ASSERT_GT(once, 0);
  ASSERT_LT(once, 128);
  // The fraction of the gain becomes a factor out of 255: 0.5 gives 128, and adding 127 before
  // dividing rounds the product. A gain of 0.004 gives a factor of 1, too little to leave any red,
  // and a negative gain draws nothing.
  const struct {
    double gain;
    int red;
  } cases[] = {
      {0.5, (once * 128 + 127) / 255},
      {1.5, once + (once * 128 + 127) / 255},
      {2.0, 2 * once},
      {0.004, 0},
      {-2.0, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(red_after(c.gain), c.red, 1) << c.gain;
}

TEST_F(SkillEffectTest, SnapsSingleLayerCellsNearestFirst) {
  // Two single-layer cells at (100, 100) and (200, 100) on the field.
  dir.write("ani/skl320R.ani", script({"fxa.MDA"}, {{{1, 0, 1, 100, 100}, {1, 0, 2, 200, 100}}}));
  testing::reset_index();
  auto e = make(320, {0, 0}, {{150, 100}});
  // The script's centre lies on the target, so script and field positions agree. The first list is
  // served first: its point is 50 from either cell and cell 0 takes it. Cell 1 is left for the
  // second list and picks (210, 100), 10 away, over (100, 90).
  EXPECT_EQ(e->snap_cells({{150, 100}}, {{100, 90}, {210, 100}}), 2);
  EXPECT_EQ(e->cell_offsets(0), (CellOffset{50, 0, 1.0}));
  EXPECT_EQ(e->cell_offsets(1), (CellOffset{10, 0, 1.0}));
  EXPECT_EQ(make(301, {0, 0}, {{1, 1}})->snap_cells({{1, 1}}), 0);
  EXPECT_EQ(make(303, {0, 0}, {{1, 1}})->snap_cells({{1, 1}}), 1) << "only the cell of one slot moves";
}

TEST_F(SkillEffectTest, AddsLightOntoTheFieldKeepingItsAlpha) {
  auto e = make(301, {0, 0}, {{20, 20}}, {{"gain", 2.0}});
  gfx::Surface s = gfx::make_surface({40, 40}, false);
  gfx::fill(s.get(), {200, 0, 0, 77});
  e->draw(s.get(), {0, 0});
  const SDL_Surface* f = store.frame("ani/skl301.MDA", 0, HUE);
  // Picture 0 is 10 x 10 with its anchor at (5, 5), so that source pixel lands on the target at
  // (20, 20). A gain of 2 adds it twice, and each channel stops at 255.
  const gfx::Rgba src = gfx::pixel(f, 5, 5), got = gfx::pixel(s.get(), 20, 20);
  EXPECT_EQ(got.r, std::min(255, 200 + 2 * src.r));
  EXPECT_EQ(got.g, std::min(255, 2 * src.g));
  EXPECT_EQ(got.a, 77);
  EXPECT_GT(e->light, 0.0);
  EXPECT_EQ(gfx::pixel(s.get(), 0, 0), (gfx::Rgba{200, 0, 0, 77}));
  EXPECT_EQ(e->dim_entries(), 0u) << "a whole gain makes no dimmed copy";
  // Past its end a cast must draw nothing and also set `light` back to 0, or the last drawn
  // frame's figure would linger.
  e->update(10.0);
  gfx::Surface after = gfx::make_surface({40, 40}, false);
  e->draw(after.get(), {0, 0});
  EXPECT_EQ(gfx::pixel(after.get(), 20, 20), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(e->light, 0.0);
}

TEST_F(SkillEffectTest, AScaledSpriteStaysBounded) {
  dir.write("ani/wide.MDA", [] {
    test::SheetWriter s;
    s.add("f", block(200, 2, 100, 1, 60));
    return s.bytes();
  }());
  dir.write("ani/skl330R.ani", script({"wide.MDA"}, {{{1, 0, 0, 100, 100}}}));
  testing::reset_index();
  // The record's scale and the cell's multiply, 8 * 8 = 64, which would make the picture 12800
  // wide. Aiming at x 1000 keeps the bounded width inside the 2000 pixels that are counted.
  auto e = make(330, {0, 0}, {{1000, 10}}, {{"sprite_scale", 8}, {"cells", {{"0", {{"scale", 8}}}}}});
  gfx::Surface s = gfx::make_surface({2000, 20}, false);
  e->draw(s.get(), {0, 0});
  int lit = 0;
  for (int x = 0; x < 2000; ++x) lit += gfx::pixel(s.get(), x, 10) != gfx::Rgba{0, 0, 0, 255};
  EXPECT_EQ(lit, MAX_SCALED_SIDE) << "64 times 200 pixels are held to the bound";
}

TEST_F(SkillEffectTest, FrameLightIsLumaTimesArea) {
  dir.write("ani/white.MDA", [] {
    test::BlockSpec b;
    b.width = 100;
    b.height = 80;
    std::string pal = test::test_palette();
    b.palette = pal;
    b.stream = test::encode_stream(100, 80, std::vector<test::Pixel>(8000, test::Pixel{{0, 0}}));
    test::SheetWriter s;
    s.add("f", test::image_block(b));
    return s.bytes();
  }());
  // The picture has 8000 pixels and still gives 0, so area without brightness counts for nothing.
  // A missing sheet gives 0 as well instead of failing.
  EXPECT_EQ(frame_light(store, "ani/white.MDA", 0), 0.0) << "keyed pixels are black";
  EXPECT_EQ(frame_light(store, "ani/missing.MDA", 0), 0.0);
  EXPECT_EQ(frame_light(store, "ani/WHITE.mda", 0), 0.0);
  const double a = frame_light(store, "ani/fxa.MDA", 0);
  EXPECT_GT(a, 0.0);
  EXPECT_EQ(frame_light(store, "ani/FXA.mda", 0), a);
}

// Golden pictures of drawn effects over a dark ground.
TEST_F(SkillEffectTest, DrawsAsTheGoldenPictures) {
  struct Case {
    const char* name;
    std::int64_t bank;
    FxPoint caster;
    FxPoint target;
    Json fields;
    double t;
  };
  // Bank 302 has a rightward file only, so a caster at x 150 aiming at x 80 gets it mirrored. A
  // time of 0.06 s falls in frame 1, where both cells of bank 303 are drawn.
  const Case cases[] = {
      {"skill_fx_one_layer", 300, {0, 60}, {80, 60}, Json::object(), 0.1},
      {"skill_fx_layered", 300, {0, 60}, {80, 60}, {{"layers", {Json{{"bank", 301}, {"shift_x", 30}}}}}, 0.1},
      {"skill_fx_flipped", 302, {150, 60}, {80, 60}, Json::object(), 0.06},
      {"skill_fx_scaled", 302, {0, 60}, {80, 60}, {{"sprite_scale", 1.5}, {"layout_x", 1.5}}, 0.06},
      {"skill_fx_dimmed", 300, {0, 60}, {80, 60}, {{"gain", 1.5}}, 0.1},
      {"skill_fx_two_cells",
       303,
       {150, 60},
       {80, 60},
       {{"cells", {{"1", {{"dx", 4}, {"dy", 12}, {"scale", 0.5}}}}}},
       0.06},
  };
  for (const Case& c : cases) {
    auto e = make(c.bank, c.caster, {c.target}, c.fields);
    ASSERT_FALSE(e->done()) << c.name;
    e->update(c.t);
    gfx::Surface s = ground();
    e->draw(s.get(), {0, 0});
    // No differing pixel is tolerated, so a change of rounding or of drawing order where layers
    // overlap can fail these cases.
    EXPECT_TRUE(test::matches_golden(s.get(), c.name, {.channel = 0, .max_fraction = 0.0})) << c.name;
  }
  auto flipped = make(302, {150, 60}, {{80, 60}});
  EXPECT_TRUE(flipped->_flip);
  EXPECT_FALSE(make(302, {0, 60}, {{80, 60}})->_flip);
  // The editing tool's anchors: one per cell the current frame draws.
  auto two = make(303, {150, 60}, {{80, 60}});
  EXPECT_EQ(two->cell_anchors().size(), 1u);
  // Frame 0 draws one cell; 0.06 s moves on to frame 1, which draws both.
  two->update(0.06);
  EXPECT_EQ(two->cell_anchors().size(), 2u);
}

}  // namespace
}  // namespace ks2::client::world::battle::skill_fx
