// The battle sheets' timing rules on their worked figures: played tables, the swing and
// stance stretches, the frame at a moment, cue retiming and the steady stance body.
#include "client/world/battle/sprite_timing.h"

#include <gtest/gtest.h>

#include "client/world/battle/clocks.h"

namespace ks2::client::world::battle {
namespace {

const Holds STANCE{4, 2, 4, 7, 4, 4};

TEST(SpriteTiming, PlayedTables) {
  struct Case {
    std::int64_t file;
    const char* pose;
    bool even;
  };
  const Case cases[] = {
      {101, "cast", true}, {101, "item", true}, {101, "attack", false}, {3, "cast", false},
      {3, "item", false},  {6, "cast", true},   {204, "cast", true},    {6, "item", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plays_even(c.file, c.pose), c.even) << c.file << " " << c.pose;
  EXPECT_EQ(median_holds(STANCE), (Holds{4, 4, 4, 4, 4, 4}));
  EXPECT_EQ(median_holds({1, 9}), (Holds{9, 9}));  // the upper middle of an even count
  EXPECT_TRUE(median_holds({}).empty());
}

TEST(SpriteTiming, SwingStretch) {
  struct Case {
    double length;
    std::int64_t file;
    int side;
    const char* pose;
    double stretch;
  };
  const Case cases[] = {
      {0.32, 101, 1, "attack", 1.875},       // a short monster swing slowed to 0.6 s
      {1.24, 101, 1, "attack", 1.0 / 1.24},  // a long one hurried to 1.0 s
      {1.24, 3, 0, "attack", 1.0},           // a player on the player's pace: unbounded
      {1.24, 3, 1, "attack", 1.0 / 1.24},    // on the enemy's pace: capped
      {1.24, 3, 1, "cast", 1.0},             // a player's cast never is
      {0.2, 101, 0, "item", 1.5},            // a monster's item use within 0.3 .. 0.6 s
      {0.8, 101, 0, "item", 0.75},
      {0.45, 101, 0, "item", 1.0},
      {0.32, 3, 0, "attack", 1.0},  // a player's short swing stays short
      {0.0, 101, 1, "attack", 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(swing_stretch(c.length, c.file, c.side, c.pose), c.stretch) << c.length << " " << c.file;
  }
  EXPECT_DOUBLE_EQ(frame_time(101, 1), 0.04);
  EXPECT_DOUBLE_EQ(frame_time(223, 1), 0.02);
}

TEST(SpriteTiming, StanceStretch) {
  // 25 ticks: 1.0 s needs no floor; the world's ceiling speeds the enemy's stand by 1.25.
  EXPECT_NEAR(stance_stretch(STANCE, 101, 1, 1.25) * 25 * ANIM_FRAME_T, 0.8, 1e-12);
  EXPECT_NEAR(stance_stretch(STANCE, 101, 0, 1.25) * 25 * ANIM_FRAME_T, 1.0, 1e-12);  // as a pet
  // Six 2-tick frames (0.48 s) are floored to a 1.0 s cycle on the enemy's pace ...
  EXPECT_NEAR(stance_stretch(Holds(6, 2), 101, 1, 1.0), 1.0 / 0.48, 1e-12);
  // ... to 0.6 s as a pet, to the sheet's own 0.64 s for sheet 211, and 219 idles as a pet.
  EXPECT_NEAR(stance_stretch(Holds(6, 2), 101, 0, 1.0), 0.6 / 0.48, 1e-12);
  EXPECT_NEAR(stance_stretch(Holds(6, 2), 211, 1, 1.0), 0.64 / 0.48, 1e-12);
  EXPECT_NEAR(stance_stretch(Holds(6, 2), 219, 1, 2.0), 0.6 / 0.48, 1e-12);
  EXPECT_DOUBLE_EQ(stance_stretch({}, 101, 1, 1.0), 1.0);
}

TEST(SpriteTiming, FrameAtAMoment) {
  struct Case {
    double t;
    bool once;
    int index;
  };
  const Case cases[] = {
      {1.1, false, 0},                                     // 27.5 ticks: 2.5 after the 25-tick wrap
      {0.3, false, 2},                                     // 7.5 ticks
      {0.0, false, 0}, {0.999, false, 5}, {1.1, true, 5},  // a once pose past its end holds its last frame
      {0.3, true, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(held_index(c.t, c.once, STANCE, ANIM_FRAME_T), c.index) << c.t;
}

TEST(SpriteTiming, DurationsAndFrameStarts) {
  EXPECT_DOUBLE_EQ(bank_duration(STANCE, 0.04), 1.0);
  EXPECT_DOUBLE_EQ(frame_start(STANCE, 0, 0.04), 0.0);
  EXPECT_DOUBLE_EQ(frame_start(STANCE, -3, 0.04), 0.0);
  EXPECT_DOUBLE_EQ(frame_start(STANCE, 3, 0.04), 10 * 0.04);
  EXPECT_DOUBLE_EQ(frame_start(STANCE, 6, 0.04), bank_duration(STANCE, 0.04));
  EXPECT_DOUBLE_EQ(frame_start(STANCE, 60, 0.04), bank_duration(STANCE, 0.04));
}

TEST(SpriteTiming, CueRetiming) {
  const Holds authored{3, 1, 2};
  const Holds played{1, 1, 1};
  EXPECT_NEAR(retime_cue(0.1, authored, played, 0.05), 0.05 * 2.0 / 3.0, 1e-12);  // two thirds into the first
  EXPECT_NEAR(retime_cue(0.4, authored, played, 0.05), 0.25, 1e-12);              // two ticks past both ends
  EXPECT_DOUBLE_EQ(retime_cue(0.4, authored, authored, 0.05), 0.4);
}

TEST(SpriteTiming, StanceBody) {
  EXPECT_EQ(stance_body({}), (BodyBox{0, 0, 1, 1}));
  // Two frames: each edge the mean of the two, a half rounded to even (-85.5 -> -86).
  EXPECT_EQ(stance_body({{-20, -85, 20, 0}, {-21, -86, 21, 0}}), (BodyBox{-20, -86, 41, 86}));
  // Three frames: the middle edge, so one flare does not swell the box.
  EXPECT_EQ(stance_body({{-20, -80, 20, 0}, {-60, -140, 60, 0}, {-22, -82, 22, 2}}),
            (BodyBox{-22, -82, 44, 82}));
  EXPECT_EQ(stance_body({{3, 3, 3, 3}}), (BodyBox{3, 3, 1, 1}));  // never narrower than a pixel
}

}  // namespace
}  // namespace ks2::client::world::battle
