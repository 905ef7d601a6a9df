#include "client/screens/intro.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "client/shell/app.h"
#include "rules/install/movie.h"
#include "tests/support/front_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/media_maker.h"

namespace ks2::test {
namespace {

using client::screens::intro::IntroScreen;
namespace intro = client::screens::intro;
using Clock = std::chrono::steady_clock;

class IntroTest : public ::testing::Test {
 protected:
  IntroTest() {
    client::Services s = rig.services();
    s.audio = [this] {
      auto made = std::make_unique<IntroAudio>();
      audio = made.get();
      return made;
    };
    app = std::make_unique<client::App>(client::AppOptions{}, std::move(s));
  }

  std::filesystem::path movie() const {
    return rig.user.tree() / "KS2 Installation" / "system" / "title.avi";
  }
  void place_movie() const {
    std::filesystem::create_directories(movie().parent_path());
    std::ofstream(movie()) << "not really a movie";
  }
  std::shared_ptr<IntroScreen> enter(std::function<void(IntroScreen&)> tune = {}) {
    auto s = std::make_shared<IntroScreen>(*app);
    if (tune) tune(*s);
    app->set_screen(s);
    return s;
  }
  int menus() const { return rig.probe->built[ScreenKind::Menu]; }
  // Updates with `dt` until the intro has finished (at most five seconds).
  static void play_out(IntroScreen& s, double dt) {
    const auto start = Clock::now();
    while (!s._finished && Clock::now() - start < std::chrono::seconds(5)) {
      s.update(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  ShellRig rig;
  IntroAudio* audio = nullptr;
  std::unique_ptr<client::App> app;
  TempDir bin;
  ScopedEnv path{"PATH", bin.path().string()};
};

TEST_F(IntroTest, WithoutDecoderOrMovieTheMenuFollowsAndSaysWhy) {
  struct Case {
    bool ffmpeg;
    bool movie;
    const char* reason;
  };
  for (const Case& c :
       {Case{false, false, "intro skipped (no ffmpeg)"}, Case{false, true, "intro skipped (no ffmpeg)"},
        Case{true, false, "intro skipped (no title.avi)"}}) {
    SCOPED_TRACE(c.reason);
    std::filesystem::remove_all(bin.path() / "ffmpeg");
    std::filesystem::remove_all(movie());
    if (c.ffmpeg) write_fake_ffmpeg(bin.path(), "exit 0");
    if (c.movie) place_movie();
    LogCapture log;
    const int before = menus();
    auto s = enter();
    EXPECT_TRUE(log.contains(c.reason, "client.intro"));
    EXPECT_TRUE(s->_finished);
    EXPECT_FALSE(s->_proc);
    s->update(0.016);
    EXPECT_EQ(menus(), before + 1);
    app->transition.reset();
  }
}

TEST_F(IntroTest, ADecoderThatCannotStartGoesStraightToTheMenu) {
  const auto fake = write_fake_ffmpeg(bin.path(), "exit 0");
  std::ofstream(fake) << "#!/no/such/interpreter\n";
  place_movie();
  LogCapture log;
  auto s = enter();
  EXPECT_TRUE(log.contains("intro video failed to start: ", "client.intro"));
  EXPECT_TRUE(s->_finished);
  s->update(0.016);
  EXPECT_EQ(menus(), 1);
}

TEST_F(IntroTest, AnIntroThatEndsWhileEnteringStillLeavesTheMenuMusicPlaying) {
  // The shell's own first screen, with nothing to play.
  client::Services s = rig.services();
  IntroAudio* heard = nullptr;
  s.audio = [&heard] {
    auto made = std::make_unique<IntroAudio>();
    heard = made.get();
    return made;
  };
  s.screens.intro = [](client::App& a) { return std::make_shared<IntroScreen>(a); };
  client::App shell(client::AppOptions{}, std::move(s));
  ASSERT_EQ(heard->changes, (std::vector<ScreenKind>{ScreenKind::Intro}));
  shell.frame(1.0 / 60);
  ASSERT_FALSE(heard->changes.empty());
  EXPECT_EQ(heard->changes.back(), ScreenKind::Menu);
  EXPECT_GE(heard->stops, 1);
}

TEST_F(IntroTest, StartsTheDecodersWithTheirExactArgumentLists) {
  TempDir frames;
  frames.write("v.raw", raw_frames(2));
  write_fake_ffmpeg(bin.path(), "case \"$*\" in *-vn*) printf 'abcd';; *) exec /bin/cat '" +
                                    (frames / "v.raw").string() + "';; esac");
  place_movie();
  audio->format = std::pair{44100, 2};
  auto s = enter();
  play_out(*s, 0.04);
  EXPECT_TRUE(s->_finished);
  const std::string exe = (bin.path() / "ffmpeg").string();
  const std::string m = movie().string();
  // The sound is decoded on its own thread, so the two decoders start in either order.
  EXPECT_THAT(fake_ffmpeg_calls(bin.path()),
              ::testing::UnorderedElementsAre(
                  std::vector<std::string>{exe, "-v", "error", "-i", m, "-f", "rawvideo", "-pix_fmt", "rgb24",
                                           "pipe:1"},
                  std::vector<std::string>{exe, "-v", "error", "-i", m, "-vn", "-f", "s16le", "-ar", "44100",
                                           "-ac", "2", "pipe:1"}));
  ASSERT_EQ(audio->intro.size(), 1u);
  EXPECT_EQ(std::string(audio->intro[0].begin(), audio->intro[0].end()), "abcd");
}

TEST_F(IntroTest, ReadsEveryDueFrameShowsTheLastAndDropsAPartialOne) {
  TempDir frames;
  frames.write("v.raw", raw_frames(20, 1000));  // 20 frames and the start of a 21st
  write_fake_ffmpeg(bin.path(), "exec /bin/cat '" + (frames / "v.raw").string() + "'");
  place_movie();
  // A loaded machine may be slow to start the decoder; the bounded wait is tested below.
  auto s = enter([](IntroScreen& i) { i.read_wait = std::chrono::seconds(20); });
  EXPECT_EQ(s->_fidx, -1);
  s->update(0.5);  // frames 0 to 12 are due
  EXPECT_EQ(s->_fidx, 12);
  auto layer = ui_layer();
  s->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 400, 300), (client::gfx::Rgba{120, 100, 200, 255}));
  s->update(0.04);  // frame 13
  EXPECT_EQ(s->_fidx, 13);
  EXPECT_EQ(menus(), 0);
  s->update(1.0);  // past the end: frames 14 to 19, then the partial frame ends it
  EXPECT_EQ(s->_fidx, 19);
  EXPECT_TRUE(s->_finished);
  EXPECT_EQ(menus(), 1);
  s->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 10, 10), (client::gfx::Rgba{190, 100, 200, 255}));
}

TEST_F(IntroTest, AKeyOrButtonSkipsOnceAndTheFirstPictureIsBlack) {
  write_fake_ffmpeg(bin.path(), "exec /bin/sleep 30");
  place_movie();
  auto s = enter();
  ASSERT_TRUE(s->_proc);
  const pid_t pid = s->_proc->pid();
  s->handle_event(key_down(SDLK_SPACE));
  EXPECT_TRUE(s->_finished);
  EXPECT_FALSE(s->_proc);
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
  EXPECT_EQ(menus(), 1);
  EXPECT_EQ(audio->stops, 1);
  s->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {5, 5}));
  s->update(0.1);
  EXPECT_EQ(menus(), 1);
  EXPECT_EQ(audio->stops, 1);
  auto layer = ui_layer();
  s->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 0, 0), (client::gfx::Rgba{0, 0, 0, 255}));
}

TEST_F(IntroTest, AStalledDecoderNeverHoldsAPassAndEndsTheIntro) {
  TempDir frames;
  frames.write("v.raw", raw_frames(1, 5000));
  write_fake_ffmpeg(bin.path(), "/bin/cat '" + (frames / "v.raw").string() + "'; exec /bin/sleep 30");
  place_movie();
  auto s = enter([](IntroScreen& i) {
    i.read_wait = std::chrono::milliseconds(20);
    i.stall_limit = 0.3;
  });
  const auto start = Clock::now();
  Clock::duration longest{};
  // The decoder sleeps 30 s after its one frame: a pass it held, or an intro that waited for
  // it, would take that long; the bounds below are far under it and far over a busy machine.
  while (!s->_finished && Clock::now() - start < std::chrono::seconds(25)) {
    const auto t0 = Clock::now();
    s->update(0.04);
    longest = std::max(longest, Clock::now() - t0);
  }
  EXPECT_TRUE(s->_finished);
  EXPECT_EQ(s->_fidx, 0);
  EXPECT_LT(longest, std::chrono::seconds(10));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(menus(), 1);
}

TEST_F(IntroTest, ASlowDecoderDoesNotSlowTheClockOrHoldAPass) {
  write_fake_ffmpeg(
      bin.path(),
      "i=0; while [ $i -lt 8 ]; do /usr/bin/head -c 1440000 /dev/zero; /bin/sleep 0.08; i=$((i + 1)); "
      "done");
  place_movie();
  auto s = enter([](IntroScreen& i) { i.read_wait = std::chrono::milliseconds(50); });
  // The decoder's first frame is read before the clock moves (a loaded machine may be
  // slow to start it): the pass below then finds one frame in hand and 24 more due.
  for (const auto start = Clock::now(); s->_fidx < 0 && Clock::now() - start < std::chrono::seconds(60);)
    s->update(0.0);
  s->update(1.0);  // 25 frames due; the decoder has about one
  // The pass took what was there and waited for no more (else it would stand near 24).
  EXPECT_GE(s->_fidx, 0);
  EXPECT_LT(s->_fidx, 5);
  EXPECT_FALSE(s->_finished);
  EXPECT_DOUBLE_EQ(s->t, 1.0);
  play_out(*s, 0.04);
  EXPECT_EQ(s->_fidx, 7);
  EXPECT_EQ(menus(), 1);
}

TEST_F(IntroTest, AStalledSoundDecodeLetsTheMoviePlaySilently) {
  TempDir frames;
  frames.write("v.raw", raw_frames(3));
  write_fake_ffmpeg(bin.path(), "case \"$*\" in *-vn*) exec /bin/sleep 30;; *) exec /bin/cat '" +
                                    (frames / "v.raw").string() + "';; esac");
  place_movie();
  audio->format = std::pair{22050, 1};
  LogCapture log;
  auto s = enter([](IntroScreen& i) { i.audio_wait = 0.2; });
  const auto start = Clock::now();
  s->update(0.04);
  EXPECT_EQ(s->_fidx, -1);  // waiting for the sound: the clock has not started
  while (!s->_finished && Clock::now() - start < std::chrono::seconds(25)) {
    s->update(0.04);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(s->_finished);
  EXPECT_EQ(s->_fidx, 2);
  EXPECT_TRUE(audio->intro.empty());
  EXPECT_TRUE(log.contains("intro audio decode failed", "client.intro"));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "not held by the sound's 30 s stall";
}

TEST(IntroAudioDecode, IsBoundedInTimeAndDrainsBothStreams) {
  TempDir dir;
  {
    LogCapture log;
    const auto start = Clock::now();
    const auto pcm = intro::decode_audio_run({"/bin/sh", "-c", "printf xy; exec /bin/sleep 30"}, 0.3);
    EXPECT_TRUE(pcm.empty());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "not held by the decoder's 30 s sleep";
    EXPECT_TRUE(log.contains("intro audio decode failed", "client.intro"));
  }
  // Much more on the error stream than a pipe holds, then the samples: nothing deadlocks.
  const auto pcm = intro::decode_audio_run(
      {"/bin/sh", "-c", "/usr/bin/head -c 300000 /dev/zero >&2; printf samples; exit 1"}, 10.0);
  EXPECT_EQ(std::string(pcm.begin(), pcm.end()), "samples");
  {
    LogCapture log;
    EXPECT_TRUE(intro::decode_audio_run({(dir / "missing").string()}, 1.0).empty());
    EXPECT_TRUE(log.contains("intro audio decode failed", "client.intro"));
  }
}

// An application whose audio layer keeps the intro's sound, its mixer open at 22050 Hz
// mono, for the movies ffmpeg really decodes.
struct MovieApp {
  MovieApp() { audio->format = std::pair{22050, 1}; }
  client::Services services() {
    client::Services s = rig.services();
    s.audio = [this] {
      auto made = std::make_unique<IntroAudio>();
      audio = made.get();
      return made;
    };
    return s;
  }
  // The intro entered and updated every 40 ms of movie time until it ends (20 s at most).
  std::shared_ptr<IntroScreen> play() {
    auto s = std::make_shared<IntroScreen>(app);
    app.set_screen(s);
    const auto start = Clock::now();
    while (s->_proc && !s->_finished && Clock::now() - start < std::chrono::seconds(20)) {
      s->update(0.04);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s;
  }

  ShellRig rig;
  IntroAudio* audio = nullptr;
  client::App app{client::AppOptions{}, services()};
};

// A real movie made by ffmpeg: test card and a tone, 0.4 seconds.
TEST(IntroMovie, PlaysARealMovieToItsEndWithItsSound) {
  MovieApp m;
  const auto movie = intro::TITLE_AVI();
  std::filesystem::create_directories(movie.parent_path());
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=800x600:rate=25:duration=0.4 "
      "-f lavfi -i sine=frequency=440:duration=0.4 -c:v mpeg4 -c:a libmp3lame -shortest '" +
      movie.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto intro_screen = m.play();
  EXPECT_TRUE(intro_screen->_finished);
  EXPECT_GE(intro_screen->_fidx, 8);
  EXPECT_LE(intro_screen->_fidx, 11);
  ASSERT_EQ(m.audio->intro.size(), 1u);
  EXPECT_GT(m.audio->intro[0].size(), 10000u);  // about 0.4 s of 16-bit mono at 22050 Hz
  EXPECT_EQ(m.rig.probe->built[ScreenKind::Menu], 1);
  auto layer = ui_layer();
  intro_screen->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 0, 0).a, 255);
}

// The install in use, its packs' folder named by KS2_PACK_DIR as scripts/run names the
// development world's: the title movie the development world writes beside the packs is
// found and played to its end by a real decode, sound and all; without it the intro says so
// and goes on to the menu.
TEST(IntroMovie, PlaysTheMovieBesideThePacksInUse) {
  for (const bool written : {true, false}) {
    SCOPED_TRACE(written ? "the movie written" : "no movie");
    TempDir install;
    std::filesystem::create_directories(install.path() / "Data");
    ScopedEnv packs("KS2_PACK_DIR", (install.path() / "Data").string());
    if (written) devkit::make_title_movie(install.path() / rules::install::movie::TITLE_MOVIE, 1.0);
    MovieApp m;
    LogCapture log;
    const auto intro_screen = m.play();
    EXPECT_EQ(log.contains("intro skipped (no title.avi)", "client.intro"), !written);
    EXPECT_TRUE(intro_screen->_finished);
    if (written) {
      EXPECT_GE(intro_screen->_fidx, 23);  // a second at 25 frames a second
      ASSERT_EQ(m.audio->intro.size(), 1u);
      EXPECT_GT(m.audio->intro[0].size(), 30000u);  // about a second of 16-bit mono at 22050 Hz
    }
    intro_screen->update(0.016);
    EXPECT_EQ(m.rig.probe->built[ScreenKind::Menu], 1);
  }
}

}  // namespace
}  // namespace ks2::test
