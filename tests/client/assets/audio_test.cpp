/*
 * Tests the audio layer's decisions against a fake mixer that records loads, decodes, plays and
 * channel levels, so no sound device is needed. Most tests build a Rig, which joins an art folder
 * of tiny made-up sounds, the fake's state and an Audio on top of both, then call the Audio and
 * read the result from its accessors or from the fake. Ambient sound needs two steps: enter_zone
 * stores the emitters, and update_listener starts, levels and stops their loops. Every sound is
 * recognised by its bytes, which is why each made-up sound carries its own number.
 */
#include "client/assets/audio.h"

#include <gtest/gtest.h>

#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "core/files.h"
#include "tests/support/audio_fake_mixer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::audio {
namespace {

namespace vfs = assets::vfs;
using namespace std::string_literals;

// The two tracks differ only in their filler, which is enough to tell which one is being streamed.
// The fake takes data with this prefix as music and refuses the plain text used for the broken
// tracks.
const std::string MP3_A = "ID3\x03" + std::string(40, 'a');
const std::string MP3_B = "ID3\x03" + std::string(40, 'b');

// The tag is the sample value, so two sounds with different tags have different bytes and a
// recorded play can be compared directly.
std::string wave(std::int16_t tag) {
  return test::wav_bytes({tag, tag});
}

// The interface sheet: a RIFF that is not WAVE (skipped), then the two WAVE blobs as
// frames among pictures.
std::string button_sheet(int blobs = 2) {
  test::BlockSpec b;
  b.width = 1;
  b.height = 1;
  test::SheetWriter w;
  // The s suffix keeps the zero bytes of the size field; as a plain C string the text would end at
  // the first one.
  w.add("pic", test::image_block(b)).add("avi", "RIFF\x04\0\0\0AVI junk"s);
  // The tags 100 and 101 mark the blobs: the hover sound is blob 0, the click sound blob 1. A
  // sheet made with one blob therefore lacks only the click.
  for (int i = 0; i < blobs; ++i) w.add("snd" + std::to_string(i), wave(static_cast<std::int16_t>(100 + i)));
  return w.bytes();
}

// An art folder with music, effect sounds and the interface sheet.
struct Art {
  test::TempDir dir;
  Art() {
    dir.write("music/Menu01.mp3", MP3_A);
    dir.write("music/Menu02.mp3", MP3_B);
    dir.write("music/Mus025.mp3", MP3_B);
    dir.write("music/Broken.mp3", "not music");
    dir.write("efc/Back044.wav", wave(44));
    // The upper-case suffix checks that an effect's file is found whatever its letter case.
    dir.write("efc/money.WAV", wave(7));
    dir.write("efc/wind.wav", wave(1));
    dir.write("efc/fire.wav", wave(2));
    dir.write("efc/bad.wav", "RIFF but not really");
    dir.write("system/Button.mda", button_sheet());
  }
  vfs::ArtPath root() const { return vfs::ArtPath(dir.path()); }
};

// The order of the members matters: audio is declared last and so destroyed first, while the fake
// state it still calls into exists.
struct Rig {
  Art art;
  test::FakeMixerState mix;
  std::unique_ptr<Audio> audio;
  explicit Rig(std::optional<std::string> open_error = std::nullopt) {
    // Must be set before the Audio is built, because its constructor opens the mixer.
    mix.open_error = std::move(open_error);
    audio = std::make_unique<Audio>(art.root(), test::fake_mixer(mix));
  }
  // Each recorded play is a pair of channel and sound bytes; this gives the bytes of the latest,
  // or an empty string when nothing was played.
  std::string last_played() const { return mix.plays.empty() ? "" : mix.plays.back().second; }
};

TEST(Audio, WithoutAMixerEverythingIsSilentButStateIsKept) {
  test::LogCapture log;
  Rig r("no device");
  EXPECT_FALSE(r.audio->ok);
  EXPECT_TRUE(log.contains("mixer unavailable (no device) \u2014 audio disabled", "client.audio"));
  // Settings, focus and emitters are still stored without a mixer, but the music key is not: it
  // names a track that is really playing.
  r.audio->apply_settings({{"flags", {{"music", false}}}, {"volume", 3}});
  r.audio->set_focused(false);
  EXPECT_FALSE(r.audio->music_enabled);
  EXPECT_EQ(r.audio->volume, 3);
  EXPECT_FALSE(r.audio->focused);
  r.audio->set_focused(true);
  r.audio->play_music("Menu01");
  r.audio->play_effect("money");
  r.audio->play_wave("k", core::as_bytes(wave(1)));
  r.audio->play_intro(core::as_bytes(std::string(8, '\0')));
  r.audio->enter_zone("Menu02", {{"wind", 0, 0}});
  r.audio->update_listener(0, 0);
  EXPECT_EQ(r.audio->emitters().size(), 1u);
  EXPECT_EQ(r.audio->music_key(), std::nullopt);
  EXPECT_EQ(r.audio->output_format(), std::nullopt);
  // The counters show that the calls stop before any decoding or loading, not merely before the
  // play.
  EXPECT_EQ(r.mix.decodes, 0);
  EXPECT_TRUE(r.mix.plays.empty());
  EXPECT_EQ(r.mix.music_loads, 0);
}

TEST(Audio, SettingsAndVolume) {
  Rig r;
  EXPECT_TRUE(r.audio->ok);
  EXPECT_EQ(r.mix.channels, 64);
  EXPECT_EQ(r.audio->volume, 8);
  // Volumes are cut to whole numbers and held to 0 to 10, so 7.9 gives 7, 15 gives 10 and -3 gives
  // 0. The 1e300 case needs the limit applied before the conversion to int, which is undefined for
  // a value that large. Flags go by truthiness: 0 is off and "yes" is on. A volume that is not a
  // number, true and null included, leaves the old one.
  struct Case {
    core::Json values;
    bool music, effects;
    int volume;
  } cases[] = {
      {core::Json::object(), true, true, 8},
      {{{"flags", {{"music", false}, {"effects", 0}}}, {"volume", 4}}, false, false, 4},
      {{{"flags", {{"music", "yes"}}}, {"volume", 7.9}}, true, true, 7},
      {{{"volume", 15}}, true, true, 10},
      {{{"volume", -3}}, true, true, 0},
      {{{"flags", "not an object"}, {"volume", "loud"}}, true, true, 8},  // not a number: nothing saved
      {{{"volume", nullptr}}, true, true, 8},
      {{{"volume", true}}, true, true, 8},
      {{{"volume", 1e300}}, true, true, 10},
      {core::Json::array(), true, true, 8},
  };
  for (const auto& c : cases) {
    // A new Audio for each case, because an ignored value leaves the previous setting in place and
    // would otherwise show the result of the case before.
    Rig fresh;
    fresh.audio->apply_settings(c.values);
    EXPECT_EQ(fresh.audio->music_enabled, c.music) << c.values.dump();
    EXPECT_EQ(fresh.audio->effects_enabled, c.effects) << c.values.dump();
    EXPECT_EQ(fresh.audio->volume, c.volume) << c.values.dump();
  }
  r.audio->set_volume(7.9);
  EXPECT_EQ(r.audio->volume, 7);
  // NaN passes through any comparison with the limits as false, so it has to be refused
  // separately; the old volume stays.
  r.audio->set_volume(std::nan(""));
  EXPECT_EQ(r.audio->volume, 7);
}

TEST(Audio, SavedSettingsFile) {
  test::TempDir dir;
  // Points the settings path into the temporary folder. The override is global to the process, so
  // it is undone right after the load, before the checks.
  paths::testing::set({.player_build = false, .repo = dir / "tree"});
  std::filesystem::create_directories(settings::path().parent_path());
  core::write_atomic(settings::path(), R"({"flags": {"music": false, "effects": true}, "volume": "loud"})");
  Rig r;
  // 6 differs from the default 8, so the last check can tell a volume left alone from one set back
  // to the default.
  r.audio->set_volume(6);
  r.audio->apply_settings(settings::load());
  paths::testing::reset();
  EXPECT_FALSE(r.audio->music_enabled);
  EXPECT_TRUE(r.audio->effects_enabled);
  EXPECT_EQ(r.audio->volume, 6);  // a hand-edited volume that is no number: nothing saved
}

TEST(Audio, GainsFollowSettingsFocusAndTrim) {
  Rig r;
  EXPECT_EQ(r.audio->_music_gain(), 0.8);
  EXPECT_EQ(r.audio->_effect_gain(), 0.8);
  r.audio->play_music("Mus025");
  // This track has a trim of 0.35, so the gain is 0.8 x 0.35 = 0.28. The expected value is written
  // as the same sequence of operations because the comparison is exact, without a tolerance for
  // rounding.
  EXPECT_EQ(r.audio->_music_gain(), 8 / 10.0 * 0.35);
  EXPECT_EQ(r.mix.music_volume, 8 / 10.0 * 0.35);
  r.audio->set_focused(false);
  EXPECT_EQ(r.mix.music_volume, 0.0);
  EXPECT_TRUE(r.mix.music_playing);  // silenced, not stopped
  // Losing the focus zeroes both gains but keeps the stored volume and switches, so regaining it
  // needs no other call.
  EXPECT_EQ(r.audio->_effect_gain(), 0.0);
  r.audio->set_focused(true);
  r.audio->set_music_enabled(false);
  EXPECT_EQ(r.mix.music_volume, 0.0);
  r.audio->set_music_enabled(true);
  r.audio->set_volume(5);
  EXPECT_EQ(r.mix.music_volume, 5 / 10.0 * 0.35);
  r.audio->set_effects_enabled(false);
  EXPECT_EQ(r.audio->_effect_gain(), 0.0);
  // The effects switch does not reach the music gain, which stays at 0.5 x 0.35.
  EXPECT_EQ(r.audio->_music_gain(), 5 / 10.0 * 0.35);
}

TEST(Audio, MusicSwitching) {
  test::LogCapture log;
  Rig r;
  r.audio->play_music(std::nullopt);  // nothing playing: nothing to do
  EXPECT_EQ(r.mix.music_frees, 0);
  r.audio->play_music("Menu01");
  EXPECT_EQ(r.audio->music_key(), "Menu01");
  EXPECT_EQ(r.mix.music_source, "file:Menu01.mp3");
  EXPECT_TRUE(r.mix.music_playing);
  EXPECT_EQ(r.mix.music_volume, 0.8);
  r.audio->play_music("Menu01");  // the current track: no restart
  // The load counter includes failed attempts, so it shows both that a repeated track is not
  // loaded again and, below, that a broken one is.
  EXPECT_EQ(r.mix.music_loads, 1);

  // A failed switch stops and lets go of the old track first; the key is forgotten so
  // the next call tries again.
  r.audio->play_music("Broken");
  EXPECT_FALSE(r.mix.music_loaded);
  EXPECT_FALSE(r.mix.music_playing);
  EXPECT_EQ(r.audio->music_key(), std::nullopt);
  EXPECT_TRUE(log.contains("music Broken.mp3 failed: Unrecognized audio format", "client.audio"));
  r.audio->play_music("Broken");
  // One load for Menu01 and two for the broken track: a failure is not remembered for music,
  // unlike for effects.
  EXPECT_EQ(r.mix.music_loads, 3);
  r.audio->play_music("Absent");
  EXPECT_TRUE(log.contains("music Absent.mp3 failed:", "client.audio"));
  r.audio->play_music("Menu02");
  EXPECT_EQ(r.mix.music_source, "file:Menu02.mp3");
  r.audio->play_music(std::nullopt);
  EXPECT_FALSE(r.mix.music_playing);
  EXPECT_EQ(r.audio->music_key(), std::nullopt);
  // The art folder's names are matched without regard to letter case, tracks too.
  r.art.dir.write("music/mus016.MP3", MP3_A);
  // The file was added after the folder had already been searched for other tracks, and it is
  // still found.
  r.audio->play_music("Mus016");
  EXPECT_EQ(r.audio->music_key(), "Mus016");
  EXPECT_EQ(r.mix.music_source, "file:mus016.MP3");
}

TEST(Audio, MusicFromPacksStreamsFromMemory) {
  test::TempDir dir;
  test::PackWriter()
      .add("music/Menu01.mp3", MP3_A)
      .add("music/Broken.mp3", "junk")
      .add("music/Menu02.mp3", MP3_B)
      .write(dir / "Music.pak");
  auto fs = std::make_shared<vfs::PackFS>(dir.path());
  test::FakeMixerState mix;
  {
    Audio audio(vfs::ArtPath(vfs::PackNode(fs)), test::fake_mixer(mix));
    audio.play_music("Menu01");
    // A packed track has no file of its own to open, so the mixer is given its bytes, and the
    // Audio has to keep that buffer for as long as the stream lives.
    EXPECT_EQ(mix.music_source, "memory:" + MP3_A);
    // The switch to a broken track frees the stream before its buffer is replaced (the
    // fake mixer reads the whole buffer on every stream operation).
    audio.play_music("Broken");
    EXPECT_FALSE(mix.music_loaded);
    audio.play_music("Menu02");
    EXPECT_EQ(mix.music_source, "memory:" + MP3_B);
  }
  EXPECT_FALSE(mix.music_loaded);  // let go of before the buffer went
}

TEST(Audio, NamedEffects) {
  test::LogCapture log;
  Rig r;
  // This name is not a file name: it maps to Back044.wav. Names without a mapping, such as
  // "money", are looked up as files, and the two button names come from the interface sheet.
  r.audio->play_effect("ItemObtained");
  EXPECT_EQ(r.last_played(), wave(44));
  r.audio->play_effect("money");  // the upper-case suffix
  EXPECT_EQ(r.last_played(), wave(7));
  r.audio->play_effect("ButtonHover");
  EXPECT_EQ(r.last_played(), wave(100));
  r.audio->play_effect("ButtonClick");
  EXPECT_EQ(r.last_played(), wave(101));
  // One-shots take the effect gain as their channel volume when they start.
  EXPECT_EQ(r.mix.chan[static_cast<std::size_t>(r.mix.plays.back().first)].volume, 0.8);
  EXPECT_FALSE(r.mix.chan[0].loop);

  const int decodes = r.mix.decodes;
  r.audio->play_effect("money");
  EXPECT_EQ(r.mix.decodes, decodes);  // decoded once

  r.audio->play_effect("nothing-like-it");
  r.audio->play_effect("bad");
  r.audio->play_effect("bad");
  // ItemObtained, the two plays of money and the two button sounds make five; the absent and the
  // undecodable effect add none.
  EXPECT_EQ(r.mix.plays.size(), 5u);
  // An effect without a file is passed over without a log line, while one that fails to decode is
  // logged once and its failure remembered.
  EXPECT_FALSE(log.contains("nothing-like-it"));
  const auto lines = log.lines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const auto& l) { return l.text.find("effect bad.wav failed:") != std::string::npos; }),
      1);

  // Silent states neither decode nor cache.
  for (auto silence : {+[](Audio& a) { a.set_volume(0); }, +[](Audio& a) { a.set_effects_enabled(false); },
                       +[](Audio& a) { a.set_focused(false); }}) {
    // A new Rig for each way of being silent, so one setting cannot hide the effect of another and
    // the caches start empty.
    Rig q;
    silence(*q.audio);
    q.audio->play_effect("money");
    q.audio->play_wave("k", core::as_bytes(wave(3)));
    EXPECT_EQ(q.mix.decodes, 0);
    EXPECT_EQ(q.audio->cached_sounds(), 0u);
    EXPECT_EQ(q.audio->cached_sheet_sounds(), 0u);
  }
}

TEST(Audio, InterfaceSheetFailures) {
  // The three stages at which a button sound can fail: the sheet cannot be read, it holds too few
  // WAVE blobs, or the blob is found but does not decode. In the last case the size field, 16,
  // matches "WAVE" and the 12 bytes of junk, so the search accepts it and the decoder refuses it.
  struct Case {
    std::optional<std::string> sheet;
    const char* name;
    const char* message;
  } cases[] = {
      {std::nullopt, "ButtonHover", "mda Button.mda unreadable:"},
      {button_sheet(1), "ButtonClick", "mda Button.mda has no WAVE blob 1"},
      {"RIFF\x10\0\0\0WAVEjunkjunkjunk"s, "ButtonHover", "mda Button.mda WAVE blob 0 failed:"},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    Rig r;
    // The Rig has already written a good sheet, which must go before the case's own is put in
    // place or left missing.
    std::filesystem::remove(r.art.dir / "system" / "Button.mda");
    if (c.sheet) r.art.dir.write("system/Button.mda", *c.sheet);
    r.audio->play_effect(c.name);
    // The second call must add no log line, which shows that the failure is remembered.
    r.audio->play_effect(c.name);
    EXPECT_TRUE(r.mix.plays.empty());
    EXPECT_EQ(log.lines().size(), 1u) << c.message;
    EXPECT_TRUE(log.contains(c.message, "client.audio")) << c.message;
  }
}

TEST(Audio, SheetBlobsDecodeOncePerKey) {
  test::LogCapture log;
  Rig r;
  r.audio->play_wave("battle/a.mda#3", core::as_bytes(wave(5)));
  // The key alone decides: a known key plays its stored sound and the new bytes are not looked at.
  r.audio->play_wave("battle/a.mda#3", core::as_bytes(std::string("ignored")));
  EXPECT_EQ(r.mix.decodes, 1);
  ASSERT_EQ(r.mix.plays.size(), 2u);
  EXPECT_EQ(r.mix.plays[1].second, wave(5));
  r.audio->play_wave("bad", core::as_bytes(std::string("RIFF....")));
  // A failed key is remembered too, so even good bytes under it stay silent.
  r.audio->play_wave("bad", core::as_bytes(wave(6)));
  EXPECT_EQ(r.mix.plays.size(), 2u);
  EXPECT_TRUE(log.contains("wave bad failed: Unrecognized audio format", "client.audio"));
}

// The decoded sounds of sheets are bounded: past the bound they go and decode again.
TEST(Audio, SheetSoundsAreKeptWithinABound) {
  Rig r;
  // Distinct keys fill the cache even though the bytes are the same, because nothing is shared
  // between keys.
  for (std::size_t i = 0; i < SHEET_SOUNDS_MAX; ++i) {
    r.audio->play_wave("battle/m.mda#" + std::to_string(i), core::as_bytes(wave(5)));
  }
  EXPECT_EQ(r.audio->cached_sheet_sounds(), SHEET_SOUNDS_MAX);
  r.audio->play_wave("battle/m.mda#0", core::as_bytes(wave(5)));  // kept: no new decode
  EXPECT_EQ(r.mix.decodes, static_cast<int>(SHEET_SOUNDS_MAX));
  r.audio->play_wave("battle/n.mda#0", core::as_bytes(wave(6)));  // one past: the rest go
  // The whole cache is emptied when a new key would pass the bound, rather than only its oldest
  // entry, so the newcomer is alone.
  EXPECT_EQ(r.audio->cached_sheet_sounds(), 1u);
  r.audio->play_wave("battle/m.mda#0", core::as_bytes(wave(5)));
  // The two extra decodes are the newcomer and the first sound, which had to be decoded again
  // after the emptying.
  EXPECT_EQ(r.mix.decodes, static_cast<int>(SHEET_SOUNDS_MAX) + 2);
}

TEST(Audio, AmbientLevelsByDistance) {
  // The level is 1 up to a distance of 150, falls in a straight line and reaches nothing at 700.
  // At (300, 400) the distance is 500, so it is 1 - 350 / 550, about 0.364. Emitters of the same
  // name share one loop and the nearest sets its level: with distances of 300 and 100 it is full.
  struct Case {
    std::vector<Emitter> emitters;
    std::optional<double> level;  // of the "wind" loop
  } cases[] = {
      {{{"wind", 100, 0}, {"wind", 300, 0}}, 1.0},
      {{{"wind", 300, 0}, {"wind", 0, 100}}, 1.0},
      {{{"wind", 150, 0}}, 1.0},
      {{{"wind", 0, 425}}, 0.5},
      {{{"wind", 700, 0}}, std::nullopt},
      {{{"wind", 420, 560}}, std::nullopt},  // 700 away
      {{{"wind", 300, 400}}, 1.0 - (500.0 - 150.0) / 550.0},
  };
  for (const auto& c : cases) {
    Rig r;
    r.audio->enter_zone(std::nullopt, c.emitters);
    r.audio->update_listener(0, 0);
    if (!c.level) {
      // At 700 no channel is taken at all, instead of a loop running at level 0.
      EXPECT_TRUE(r.audio->ambient_channels().empty());
      continue;
    }
    ASSERT_EQ(r.audio->ambient_channels().size(), 1u);
    const int ch = r.audio->ambient_channels()[0].channel;
    EXPECT_TRUE(r.mix.chan[static_cast<std::size_t>(ch)].loop);
    // What is heard is the distance level times the effect gain, 0.8 at the default volume.
    EXPECT_DOUBLE_EQ(r.mix.level(ch), *c.level * 0.8);
  }
}

TEST(Audio, AmbientLoopsStartStopAndRestart) {
  Rig r;
  // The emitter "missing" is in range but has no sound file. It must take no channel and must not
  // keep the others from starting.
  r.audio->enter_zone("Menu02", {{"wind", 0, 0}, {"fire", 2000, 0}, {"missing", 0, 0}});
  EXPECT_EQ(r.audio->music_key(), "Menu02");
  EXPECT_TRUE(r.audio->ambient_channels().empty());  // nothing until the first update
  r.audio->update_listener(0, 0);
  ASSERT_EQ(r.audio->ambient_channels().size(), 1u);
  const int wind = r.audio->ambient_channels()[0].channel;

  // Moving levels the loop without restarting it.
  r.audio->update_listener(425, 0);
  // The play counter shows that the loop kept running; only its level changed.
  EXPECT_EQ(r.mix.plays.size(), 1u);
  EXPECT_DOUBLE_EQ(r.mix.level(wind), 0.5 * 0.8);

  // Out of range for wind, into range for fire.
  r.audio->update_listener(2000, 0);
  ASSERT_EQ(r.audio->ambient_channels().size(), 1u);
  EXPECT_EQ(r.audio->ambient_channels()[0].name, "fire");
  EXPECT_EQ(r.mix.active_count(), 1);
  EXPECT_EQ(r.mix.plays.back().second, wave(2));

  // A loop whose channel went quiet starts again.
  const int fire = r.audio->ambient_channels()[0].channel;
  // Ends the play in the fake as if the channel had stopped by itself, behind the Audio's back.
  // The next update has to ask the mixer whether the loop still runs.
  r.mix.finish(fire);
  r.audio->update_listener(2000, 0);
  EXPECT_EQ(r.mix.active_count(), 1);

  // Effects off stops every loop at once; on again, they start on the next update.
  r.audio->set_effects_enabled(false);
  EXPECT_EQ(r.mix.active_count(), 0);
  EXPECT_TRUE(r.audio->ambient_channels().empty());
  r.audio->set_effects_enabled(true);
  r.audio->update_listener(2000, 0);
  EXPECT_EQ(r.mix.active_count(), 1);

  // Losing the focus stops them on the next update; they come back afterwards.
  r.audio->set_focused(false);
  r.audio->update_listener(2000, 0);
  EXPECT_EQ(r.mix.active_count(), 0);
  r.audio->set_focused(true);
  r.audio->update_listener(2000, 0);
  EXPECT_EQ(r.mix.active_count(), 1);

  // Volume 0 stops them as well.
  r.audio->set_volume(0);
  r.audio->update_listener(2000, 0);
  EXPECT_EQ(r.mix.active_count(), 0);
}

TEST(Audio, AmbientWaitsForAFreeChannel) {
  Rig r;
  // The fake's plays last until finish is called, so 64 effects fill the 64 channels.
  for (int i = 0; i < 64; ++i) r.audio->play_effect("money");
  EXPECT_EQ(r.mix.active_count(), 64);
  r.audio->play_effect("money");  // dropped
  EXPECT_EQ(r.mix.plays.size(), 64u);
  r.audio->enter_zone(std::nullopt, {{"wind", 0, 0}});
  r.audio->update_listener(0, 0);
  EXPECT_TRUE(r.audio->ambient_channels().empty());
  r.mix.finish(17);
  // The emitter was kept while no channel was free, so a later update starts the loop without
  // entering the zone again. Channel 17 is the only one it can get.
  r.audio->update_listener(0, 0);
  ASSERT_EQ(r.audio->ambient_channels().size(), 1u);
  EXPECT_EQ(r.audio->ambient_channels()[0].channel, 17);
}

TEST(Audio, OneShotLevelsNeverReachAnAmbientLoop) {
  Rig r;
  r.audio->enter_zone(std::nullopt, {{"wind", 0, 425}});
  r.audio->update_listener(0, 0);
  const int loop = r.audio->ambient_channels()[0].channel;
  // Half level for a distance of 425, times the gain of 0.8.
  EXPECT_DOUBLE_EQ(r.mix.level(loop), 0.4);
  // No update follows, so the running loop keeps the level it was given; a change on it below
  // could only come from the one-shot.
  r.audio->set_volume(10);
  r.audio->play_effect("wind");  // the same sound as a one-shot at the effect gain
  const int shot = r.mix.plays.back().first;
  EXPECT_NE(shot, loop);
  EXPECT_DOUBLE_EQ(r.mix.level(shot), 1.0);
  EXPECT_DOUBLE_EQ(r.mix.level(loop), 0.4);
  // And a loop's channel level is not inherited by a one-shot that lands on it later.
  r.audio->update_listener(5000, 0);  // the loop stops; its channel is free
  r.audio->set_volume(3);
  r.audio->play_effect("fire");
  // The check needs the one-shot to land on the loop's old channel, which works because the
  // earlier one-shot still holds its own.
  EXPECT_EQ(r.mix.plays.back().first, loop);
  // If the loop's 0.5 were left on the channel, this would be 0.15.
  EXPECT_DOUBLE_EQ(r.mix.level(loop), 0.3);
}

TEST(Audio, ScreenChanges) {
  Rig r;
  // The intro screen starts no music and stops none.
  r.audio->screen_changed("IntroScreen");
  EXPECT_EQ(r.audio->music_key(), std::nullopt);
  for (const char* s : {"MenuScreen", "InfoScreen", "ServerScreen", "LoginScreen"}) {
    r.audio->screen_changed(s);
    EXPECT_EQ(r.audio->music_key(), "Menu01") << s;
  }
  // The four screens ask for the same track, so it plays on without a restart.
  EXPECT_EQ(r.mix.music_loads, 1);  // one track across the front screens
  r.audio->screen_changed("CharSelectScreen");
  EXPECT_EQ(r.audio->music_key(), "Menu02");
  r.audio->screen_changed("WorldScreen");  // the world sets its own music
  EXPECT_EQ(r.audio->music_key(), "Menu02");
  r.audio->enter_zone("Menu01", {{"wind", 0, 0}});
  r.audio->update_listener(0, 0);
  r.audio->screen_changed("IntroScreen");  // ambient state untouched
  EXPECT_EQ(r.audio->emitters().size(), 1u);
  EXPECT_EQ(r.mix.active_count(), 1);
  // Going back to a front screen drops the zone's emitters and stops their loops at once, without
  // waiting for an update. Otherwise the world's ambience would go on under the menu.
  r.audio->screen_changed("LoginScreen");
  EXPECT_TRUE(r.audio->emitters().empty());
  EXPECT_EQ(r.mix.active_count(), 0);
}

TEST(Audio, IntroSound) {
  test::LogCapture log;
  Rig r;
  r.audio->stop_intro();  // nothing started: nothing to do
  // Empty sound data is dropped before the mixer sees it, so there is neither a decode nor a log
  // line.
  r.audio->play_intro({});
  EXPECT_EQ(r.mix.decodes, 0);
  // Playing the trimmed track first shows that the intro takes the music gain, trim included: 0.8
  // x 0.35 = 0.28. Both the effect gain and an untrimmed music gain would give 0.8.
  r.audio->play_music("Mus025");
  r.audio->play_intro(core::as_bytes(std::string(16, '\x01')));
  ASSERT_TRUE(r.audio->intro_playing());
  const int ch = r.mix.plays.back().first;
  EXPECT_DOUBLE_EQ(r.mix.level(ch), 0.8 * 0.35);
  EXPECT_FALSE(r.mix.chan[static_cast<std::size_t>(ch)].loop);
  r.audio->set_focused(false);  // the intro keeps its level
  EXPECT_DOUBLE_EQ(r.mix.level(ch), 0.8 * 0.35);
  r.audio->stop_intro();
  EXPECT_FALSE(r.audio->intro_playing());
  EXPECT_FALSE(r.mix.chan[static_cast<std::size_t>(ch)].active);
  // Three bytes cannot be divided into two-byte samples. The raw data has no header to correct it
  // by, so it is refused with a log line.
  r.audio->play_intro(core::as_bytes(std::string(3, '\x01')));
  EXPECT_TRUE(log.contains("intro audio failed: raw samples do not fill whole frames", "client.audio"));
}

TEST(AudioBlobs, FindWaveBlob) {
  const std::string a = wave(1), b = wave(2);
  // The AVI block comes first, so blob 0 is right only if the index counts the RIFF blocks marked
  // "WAVE" and passes over others.
  const std::string data = "xxRIFF\x04\0\0\0AVI "s + a + "yy" + b;
  // The size is that of the whole blob, its eight leading bytes included, and the "yy" behind it
  // is left out.
  EXPECT_EQ(find_wave_blob(core::as_bytes(data), 0).value().size(), a.size());
  auto second = find_wave_blob(core::as_bytes(data), 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::string(core::as_chars(*second)), b);
  EXPECT_FALSE(find_wave_blob(core::as_bytes(data), 2));
  // A size field larger than the file: the bytes up to its end.
  std::string big = "RIFF\xFF\xFF\xFF\xFFWAVEdata";
  EXPECT_EQ(find_wave_blob(core::as_bytes(big), 0).value().size(), big.size());
  // "RIFF" inside a blob, followed by "WAVE" at +8, counts as another blob.
  const std::string nested = "RIFF\x20\0\0\0WAVE"s + "RIFF\x04\0\0\0WAVE"s;
  // The outer size, 32, runs past the end of the data, yet the search goes on inside that blob.
  // The inner one starts at byte 12 and its size field is 4, so it is 8 + 4 = 12 bytes long.
  EXPECT_EQ(find_wave_blob(core::as_bytes(nested), 1).value().size(), 12u);
  // "WAVE" cut short at the end is not a blob.
  EXPECT_FALSE(find_wave_blob(core::as_bytes(std::string("RIFF\0\0\0\0WAV", 11)), 0));
}

}  // namespace
}  // namespace ks2::client::audio
