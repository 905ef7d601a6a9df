#include "client/ui/emoticons/frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "tests/support/face_sheet.h"

namespace ks2::client::ui::emoticons {
namespace {

namespace faces = test::faces;

class FaceFrames : public ::testing::Test {
 protected:
  FaceFrames() {
    testing::reset();
    testing::set_sheet_source([] { return faces::sheet(); });
    clock::set_source([this] { return now; });
  }
  ~FaceFrames() override {
    testing::reset();
    clock::set_source(nullptr);
  }
  std::uint64_t now = 0;
};

TEST(FaceClock, OneFrameEveryHundredMillisecondsFromTheLayersStart) {
  struct Case {
    std::uint64_t ticks;
    int frames, position;
  };
  const std::vector<Case> cases{{0, 2, 0},    {99, 2, 0},   {100, 2, 1},
                                {200, 2, 0},  {650, 6, 0},  {749, 6, 1},
                                {5000, 1, 0}, {5000, 0, 0}, {1'000'000'000'123, 7, 5}};
  for (const auto& c : cases) EXPECT_EQ(frame_position(c.ticks, c.frames), c.position) << c.ticks;
}

TEST_F(FaceFrames, SizesScaleTheWholeBoxHalfToEvenAndNeverBelowOnePixel) {
  struct Case {
    const char* what;
    int face;
    std::optional<int> size;
    int w, h;
  };
  const std::vector<Case> cases{
      {"own pixels", 1, std::nullopt, 20, 20},
      {"size 0 is own pixels", 1, 0, 20, 20},
      {"the longer side already", 1, 20, 20, 20},
      {"a tall box at 20", faces::SIZED_FACE, 20, 15, 20},
      {"2.5 rounds to the even 2", faces::WIDE_FACE, 25, 25, 2},
      {"3.5 rounds to the even 4", faces::WIDE_FACE, 35, 35, 4},
      {"never below 1", faces::WIDE_FACE, 1, 1, 1},
      {"the bobbing face's box", 62, std::nullopt, 20, 23},
  };
  for (const auto& c : cases) {
    for (std::uint64_t t : {0u, 100u}) {  // every frame of a face comes out the same size
      const auto s = frame_at(c.face, c.size, t);
      ASSERT_TRUE(s) << c.what;
      EXPECT_EQ(gfx::size_of(s.get()), (gfx::Size{c.w, c.h})) << c.what << " at " << t;
    }
  }
  EXPECT_EQ(size_of(faces::SIZED_FACE), (std::pair{30, 40}));
  for (int outside : {0, 83, -1}) {
    EXPECT_EQ(size_of(outside), (std::pair{0, 0}));
    EXPECT_FALSE(frame_at(outside, std::nullopt, 0));
    EXPECT_FALSE(cell(outside));
    EXPECT_FALSE(frame_scaled(outside, 1.5, 0));
    EXPECT_EQ(body(outside), (std::pair{0.0, 0.0}));
  }
}

TEST_F(FaceFrames, FramesFollowTheClockAndAreMadeOnce) {
  EXPECT_EQ(frame_at(1, std::nullopt, 0), frame_at(1, std::nullopt, 99));
  EXPECT_NE(frame_at(1, std::nullopt, 0), frame_at(1, std::nullopt, 100));
  EXPECT_EQ(frame_at(1, std::nullopt, 0), frame_at(1, 0, 0));
  now = 150;
  EXPECT_EQ(icon(1), frame_at(1, std::nullopt, 100));
  EXPECT_EQ(cell(1), frame_at(1, std::nullopt, 0));  // the still is always the first frame
  // The broken frame of its face lays as nothing while the clock stands on it.
  EXPECT_TRUE(frame_at(faces::BROKEN_FACE, std::nullopt, 0));
  EXPECT_FALSE(frame_at(faces::BROKEN_FACE, std::nullopt, 100));
}

TEST_F(FaceFrames, TheBobbingFaceRisesThreePixelsOnItsFourthAndSixthFrames) {
  for (int j = 0; j < 8; ++j) {
    const auto s = _composed(62, j, std::nullopt);
    ASSERT_TRUE(s);
    const bool raised = j == 4 || j == 6;
    // A raised frame fills the top rows and leaves the bottom three clear; a resting one
    // the other way round: never cut off.
    EXPECT_EQ(gfx::pixel(s.get(), 5, 0).a, raised ? 255 : 0) << j;
    EXPECT_EQ(gfx::pixel(s.get(), 5, 22).a, raised ? 0 : 255) << j;
  }
}

TEST_F(FaceFrames, FactorsAreKeyedToThreePlaces) {
  const auto own = frame_at(1, std::nullopt, 0);
  EXPECT_EQ(frame_scaled(1, 1.0005, 0), own);  // within 0.001 of 1: the own surface itself
  const auto big = frame_scaled(1, 1.5, 0);
  ASSERT_TRUE(big);
  EXPECT_EQ(gfx::size_of(big.get()), (gfx::Size{30, 30}));
  EXPECT_EQ(frame_scaled(1, 1.4996, 0), big);
  EXPECT_EQ(frame_scaled(1, 1.5004, 0), big);
  EXPECT_EQ(gfx::size_of(frame_scaled(faces::WIDE_FACE, 0.25, 0).get()), (gfx::Size{25, 2}));
  EXPECT_EQ(gfx::size_of(frame_scaled(faces::WIDE_FACE, 0.001, 0).get()), (gfx::Size{1, 1}));
}

TEST_F(FaceFrames, AFrameNotAskedForInAWholeRoundIsLetGo) {
  const std::weak_ptr<SDL_Surface> idle = frame_scaled(1, 1.5, 0);
  const std::weak_ptr<SDL_Surface> busy = frame_scaled(1, 2.0, 0);
  next_round();  // both were asked for in the round that ended
  EXPECT_FALSE(idle.expired());
  EXPECT_FALSE(busy.expired());
  EXPECT_EQ(frame_scaled(1, 2.0, 0), busy.lock());  // still the kept one
  next_round();
  EXPECT_TRUE(idle.expired());
  EXPECT_FALSE(busy.expired());
  // Let go is not lost: asked for again, the frame is made anew, the same size.
  EXPECT_EQ(gfx::size_of(frame_scaled(1, 1.5, 0).get()), (gfx::Size{30, 30}));
}

TEST_F(FaceFrames, TheBodyIsTheMedianOfTheSolidFrames) {
  EXPECT_EQ(body(1), (std::pair{20.0, 20.0}));
  EXPECT_EQ(body(faces::SIZED_FACE), (std::pair{30.0, 40.0}));  // index 1 of 2: the upper middle
  EXPECT_EQ(body(faces::WIDE_FACE), (std::pair{100.0, 10.0}));
}

TEST(FaceFramesWithoutSheet, DrawNothing) {
  testing::reset();
  testing::set_sheet_source([]() -> std::string { throw std::runtime_error("missing"); });
  EXPECT_FALSE(frame_at(1, std::nullopt, 0));
  EXPECT_EQ(size_of(1), (std::pair{0, 0}));
  EXPECT_EQ(body(1), (std::pair{0.0, 0.0}));
  testing::reset();
}

}  // namespace
}  // namespace ks2::client::ui::emoticons
