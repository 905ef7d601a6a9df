/*
 * Checks the path of a screenshot from the key that asks for it to the file on disk and the line
 * in the chat. is_key picks the events, directory the folder, next_path and claim_path the name,
 * and take does the saving and reporting. The naming tests work on temporary folders alone, while
 * those of take also need SDL's video subsystem and a filled surface to save.
 */
#include "client/shell/screenshot.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "client/gfx/surface.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::screenshot {
namespace {

using test::key_down;
using test::key_up;

// Each key answers to one half of its stroke, so pressing and releasing it asks for one picture,
// not two.
TEST(Screenshot, KeysAreF8PressedAndPrintScreenReleased) {
  EXPECT_TRUE(is_key(key_down(SDLK_F8)));
  EXPECT_FALSE(is_key(key_up(SDLK_F8)));
  EXPECT_TRUE(is_key(key_up(SDLK_PRINTSCREEN)));
  EXPECT_FALSE(is_key(key_down(SDLK_PRINTSCREEN)));
  EXPECT_FALSE(is_key(key_down(SDLK_F7)));
  EXPECT_FALSE(is_key(test::text_input("x")));
}

TEST(Screenshot, FolderOfTheKindOfRun) {
  test::IsolatedUser user;
  EXPECT_EQ(directory(), user.tree() / "screenshots");
  // The same call now gives another folder, so directory must follow the current paths settings
  // and not keep its first answer.
  paths::testing::set({.player_build = true, .repo = user.tree()});
  EXPECT_EQ(directory(), user.home() / "Pictures" / "Kestrun II Thessil");
}

// The time is cut to whole seconds, 12.9 to 12, not rounded to 13. The first name has no counter
// and the next is _2; a gap is filled before going higher, so with the plain name and _3 taken the
// answer is _2.
TEST(Screenshot, NamesTakeTheFirstFreeCounterInTheSecond) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> existing;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "CAP12.png"},
      {{"CAP12.png"}, "CAP12_2.png"},
      {{"CAP12.png", "CAP12_2.png"}, "CAP12_3.png"},
      {{"CAP12_2.png"}, "CAP12.png"},
      {{"CAP12.png", "CAP12_3.png"}, "CAP12_2.png"},
  };
  for (const Case& c : cases) {
    // Each case needs an empty folder, because the name claimed by the one before stays taken.
    test::TempDir folder;
    for (const auto& name : c.existing) folder.write(name, "x");
    EXPECT_EQ(next_path(folder.path(), 12.9), folder / c.want);
    EXPECT_FALSE(fs::exists(folder / c.want));  // only looked up
    // Claiming comes after the lookup because it creates the file, and a lookup afterwards would
    // move on to the next counter.
    EXPECT_EQ(claim_path(folder.path(), 12.9), folder / c.want);
    EXPECT_TRUE(fs::exists(folder / c.want));  // claimed
  }
  fs::create_directory(dir / "CAP5.png");  // a folder of that name counts as taken
  EXPECT_EQ(next_path(dir.path(), 5.0), dir / "CAP5_2.png");
  EXPECT_EQ(claim_path(dir.path(), 5.0), dir / "CAP5_2.png");
}

TEST(Screenshot, ClientsTakingPicturesAtOnceNeverShareAName) {
  test::TempDir dir;
  constexpr int kThreads = 8, kEach = 25;
  // Sized before the threads start and written by each thread only at its own index, so the lists
  // need no lock.
  std::vector<std::vector<fs::path>> got(kThreads);
  std::atomic<bool> go{false};
  {
    // The threads wait for go so that they all claim at once, and jthread joins at the end of this
    // block, before the lists are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) got[t].push_back(claim_path(dir.path(), 1457468008.5));
      });
    }
    go = true;
  }
  std::set<fs::path> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  // 8 threads times 25 names make 200 different ones, from the plain name up to counter 200.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(all.count(dir / "CAP1457468008.png"));
  EXPECT_TRUE(all.count(dir / ("CAP1457468008_" + std::to_string(kThreads * kEach) + ".png")));
}

// The surface is released by hand in TearDown because the member itself is destroyed only later,
// after the video subsystem has been shut down.
class TakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    surface = gfx::make_surface({1024, 768}, false);
    gfx::fill(surface.get(), {12, 34, 56, 255});
  }
  void TearDown() override {
    surface.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  gfx::Surface surface;
  test::TempDir dir;
};

TEST_F(TakeTest, SavesAPngOfTheFrameAndTellsTheChat) {
  test::RecordingSession session;
  const fs::path folder = dir / "a" / "b";  // made with the folders above it
  auto first = take(surface.get(), &session, folder);
  auto second = take(surface.get(), &session, folder);
  ASSERT_TRUE(first && second);
  // Both pictures may fall in the same second, and the counter then keeps the second from
  // replacing the first.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), folder);
  gfx::Surface read(IMG_Load(first->c_str()));
  ASSERT_TRUE(read);
  EXPECT_EQ(gfx::size_of(read.get()), (gfx::Size{1024, 768}));
  gfx::Surface argb = gfx::copy_surface(read.get());
  // The last pixel of the frame, so a picture cut short or of the wrong size would not pass.
  EXPECT_EQ(gfx::pixel(argb.get(), 1023, 767), (gfx::Rgba{12, 34, 56, 255}));

  ASSERT_EQ(session.log.chat_lines.size(), 2u);
  const ChatLine& line = session.log.chat_lines[0];
  EXPECT_EQ(line.channel, 9);
  EXPECT_EQ(line.from_id, 0);
  EXPECT_EQ(line.from_name, "");
  EXPECT_EQ(line.flags, 0);
  EXPECT_EQ(line.text, "Save pictures:" + first->string());
  // The stamp is in whole seconds of wall time, and the clock may tick between saving and this
  // check.
  EXPECT_NEAR(static_cast<double>(line.stamp), static_cast<double>(std::time(nullptr)), 2);
  EXPECT_EQ(session.log.chat_version, 2u);  // none before: 1, then 2
}

// Two ways to have no chat: a session that keeps none, and no session at all.
TEST_F(TakeTest, WithoutAChatThePictureIsStillSaved) {
  test::RecordingSession session;
  session.keeps_chat = false;
  EXPECT_TRUE(take(surface.get(), &session, dir.path()));
  EXPECT_TRUE(take(surface.get(), nullptr, dir.path()));
}

TEST_F(TakeTest, AFolderThatCannotBeWrittenIsLoggedAndAddsNothing) {
  test::RecordingSession session;
  // A folder cannot be made below a regular file whatever rights the user has, so the failure does
  // not depend on permissions.
  const fs::path blocker = dir.write("file", "x");  // a file where the folder should be
  test::LogCapture logs;
  EXPECT_EQ(take(surface.get(), &session, blocker / "shots"), std::nullopt);
  EXPECT_TRUE(logs.contains("screenshot not saved", "ks2.client.screenshot"));
  EXPECT_TRUE(session.log.chat_lines.empty());
  EXPECT_EQ(session.log.chat_version, 0u);
}

}  // namespace
}  // namespace ks2::client::screenshot
