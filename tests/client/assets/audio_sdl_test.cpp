// The audio layer over the real SDL_mixer, with sounds made by ffmpeg: the dummy driver
// for the plays themselves, the disk driver to hear that a sound really comes out.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/assets/audio.h"
#include "tests/support/media_maker.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::audio {
namespace {

namespace vfs = assets::vfs;

// The folder is declared first because the constructor makes the tones inside it. The bytes of
// both tones are kept as well, so that tests can put them into packs or play them directly.
struct MadeArt {
  test::TempDir dir;
  std::string mp3, wav;
  MadeArt() {
    mp3 = test::file_bytes(test::make_tone(dir / "music" / "Menu01.mp3"));
    wav = test::file_bytes(test::make_tone(dir / "efc" / "Back044.wav", 0.3, 880));
    dir.write("music/Broken.mp3", "this is no mp3 at all");
    dir.write("system/Button.mda", test::SheetWriter().add("hover", wav).add("click", wav).bytes());
  }
};

TEST(AudioSdl, PlaysMusicEffectsAndIntroOnTheDummyDriver) {
  // The driver must be chosen before Audio is built, since opening the device reads the variable.
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  MadeArt art;
  Audio audio(vfs::ArtPath(art.dir.path()));
  ASSERT_TRUE(audio.ok);
  // A negative count only asks how many channels there are; it changes nothing.
  EXPECT_EQ(Mix_AllocateChannels(-1), 64);

  audio.play_music("Menu01");
  EXPECT_EQ(audio.music_key(), "Menu01");
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // SDL_mixer's full volume is 128, and 0.8 x 128 = 102.4 is cut to 102.
  EXPECT_EQ(Mix_VolumeMusic(-1), 102);  // 0.8 of full
  audio.set_focused(false);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  audio.set_focused(true);

  audio.play_effect("ItemObtained");
  audio.play_effect("ButtonHover");
  audio.play_effect("ButtonClick");
  audio.play_wave("sheet#0", core::as_bytes(art.wav));
  EXPECT_EQ(Mix_Playing(-1), 4);
  // Four sounds are playing but three are counted, because play_wave keeps its decoded sounds in a
  // cache of its own.
  EXPECT_EQ(audio.cached_sounds(), 3u);

  // At a distance of 425 the loop's level is 1 - (425 - 150) / 550 = 0.5, and 0.5 x 0.8 x 128 =
  // 51.2 is cut to 51.
  audio.enter_zone("Menu01", {{"Back044", 0, 425}});
  audio.update_listener(0, 0);
  ASSERT_EQ(audio.ambient_channels().size(), 1u);
  EXPECT_EQ(Mix_Volume(audio.ambient_channels()[0].channel, -1), 51);  // 0.5 x 0.8 of full

  const auto format = audio.output_format();
  ASSERT_TRUE(format);
  // A tenth of a second of two-byte samples in the device's own rate and channel count. Dividing
  // before multiplying keeps the size a whole number of frames, which play_intro requires.
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(format->first / 10) * format->second * 2, 0x10);
  audio.play_intro(pcm);
  EXPECT_TRUE(audio.intro_playing());
  audio.stop_intro();

  // A broken track leaves no music at all.
  audio.play_music("Broken");
  EXPECT_EQ(audio.music_key(), std::nullopt);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST(AudioSdl, PackedTracksStreamFromMemory) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  MadeArt art;
  test::TempDir packs;
  test::PackWriter()
      .add("music/Menu01.mp3", art.mp3)
      .add("music/Menu02.mp3", art.mp3)
      .write(packs / "Music.pak");
  auto fs = std::make_shared<vfs::PackFS>(packs.path());
  Audio audio{vfs::ArtPath(vfs::PackNode(fs))};
  ASSERT_TRUE(audio.ok);
  audio.play_music("Menu01");
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  // Switching tracks replaces the memory the first one was streaming from, while the real mixer's
  // audio thread is running.
  audio.play_music("Menu02");
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the mixer stream a little
  audio.play_music("Absent");
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST(AudioSdl, NoDeviceLeavesTheLayerSilent) {
  // SDL refuses a driver name it does not know, so opening fails in the same way on every machine;
  // the constructor must log that and not throw.
  test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  test::LogCapture log;
  MadeArt art;
  Audio audio(vfs::ArtPath(art.dir.path()));
  EXPECT_FALSE(audio.ok);
  EXPECT_TRUE(log.contains("audio disabled", "client.audio"));
  audio.play_music("Menu01");
  audio.play_effect("ItemObtained");
  EXPECT_EQ(audio.music_key(), std::nullopt);
}

TEST(AudioSdl, ASoundReallyPlaysOnTheDiskDriver) {
  test::TempDir out;
  const auto file = out / "played.raw";
  // The disk driver writes the mixed output to the named file instead of a device, and a delay of
  // 0 removes its pause between buffers.
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv target("SDL_DISKAUDIOFILE", file.string());
  test::ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
  MadeArt art;
  {
    // The block ends the Audio before the file is read, so the driver has closed the file and what
    // was written is complete.
    Audio audio(vfs::ArtPath(art.dir.path()));
    ASSERT_TRUE(audio.ok);
    audio.play_effect("ItemObtained");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  const std::string played = test::file_bytes(file);
  ASSERT_FALSE(played.empty());
  // Silence in signed samples is zero bytes, so one non-zero byte proves that sound was mixed in.
  EXPECT_NE(played.find_first_not_of('\0'), std::string::npos) << "only silence was written";
}

}  // namespace
}  // namespace ks2::client::audio
