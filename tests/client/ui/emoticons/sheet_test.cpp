/*
 * Checks how the face sheet becomes a list of faces: labels give frame keys, rising keys give
 * runs, and a run's frames give its box and decoded surfaces. The label tests need no sheet, the
 * fixture tests use a generated one, and the last test uses a source that fails at first. Runs
 * hold zero-based frame indexes with both ends included, while faces count from 1, so face n is
 * runs()[n - 1]. The list and the decoded frames are kept between calls, which is why tests reset
 * that state around their own source.
 */
#include "client/ui/emoticons/sheet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"
#include "tests/support/face_sheet.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::ui::emoticons {
namespace {

namespace faces = test::faces;
using FaceRun = Run;

class FaceSheet : public ::testing::Test {
 protected:
  FaceSheet() {
    testing::reset();
    testing::set_sheet_source([] { return faces::sheet(); });
  }
  ~FaceSheet() override { testing::reset(); }
};

TEST(FaceSheetLabels, KeysAndRunsFollowTheCounters) {
  struct KeyCase {
    const char* label;
    std::optional<FrameKey> key;
  };
  // A key holds the letters in lower case, the number of digits and the digits themselves, with
  // the part from the dot on left out. Digits are kept as text, so leading zeros still count:
  // "001" has three. A label that does not end in digits before its dot has no key.
  const std::vector<KeyCase> keys{
      {"10001.1", FrameKey{"", 5, "10001"}},
      {"win0001", FrameKey{"win", 4, "0001"}},
      {"LOOK0001.7", FrameKey{"look", 4, "0001"}},
      {"001", FrameKey{"", 3, "001"}},
      {"abc", std::nullopt},
      {"a1b", std::nullopt},
      {"", std::nullopt},
      {".5", std::nullopt},
  };
  for (const auto& k : keys) EXPECT_EQ(frame_key(k.label), k.key) << k.label;

  struct RunCase {
    const char* what;
    std::vector<std::string> labels;
    std::vector<FaceRun> runs;
  };
  // A run goes on while letters and digit count agree and the counter rises, by any step. It takes
  // at least two frames to make a face, so the lone "win001" before "win0002" is dropped.
  const std::vector<RunCase> cases{
      {"a rising counter", {"10001.1", "10002.2", "10003.3"}, {{0, 2}}},
      {"a restart starts a face", {"10001.1", "10002.2", "10003.3", "10001.4", "10002.5"}, {{0, 2}, {3, 4}}},
      {"letters compare folded", {"win0001", "WIN0002"}, {{0, 1}}},
      {"digit counts must agree", {"win001", "win0002", "win0003"}, {{1, 2}}},
      {"any rise counts", {"10001", "10005"}, {{0, 1}}},
      {"a repeat ends a run", {"10002", "10002", "10003"}, {{1, 2}}},
      {"frames without a key are never faces", {"abc", "a1b", "10001", "10002"}, {{2, 3}}},
      {"one frame", {"10001"}, {}},
      {"no keys at all", {"x", "y", "z"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_runs(c.labels), c.runs) << c.what;

  // SPLITS: face 49 of 31 frames keeps 25 and the other six become the last face; one of
  // exactly 25 frames is not cut; with fewer than 49 faces nothing is.
  std::vector<std::string> labels;
  // Faces 1 to 48 take two frames each, indexes 0 to 95, so face 49 covers 96 to 126. Every face
  // restarts its counter at 10000, which is what ends the run before it.
  for (int face = 1; face <= 49; ++face) {
    const int n = face == 49 ? 31 : 2;
    for (int j = 0; j < n; ++j) labels.push_back(std::to_string(10000 + j));
  }
  auto runs = cut_runs(labels);
  ASSERT_EQ(runs.size(), 50u);
  // The first 25 frames from 96 end at 120, and the remaining six are 121 to 126.
  EXPECT_EQ(runs[48], (FaceRun{96, 120}));
  EXPECT_EQ(runs[49], (FaceRun{121, 126}));
  // Takes the six tail frames off, leaving face 49 with exactly 25.
  labels.resize(labels.size() - 6);
  EXPECT_EQ(cut_runs(labels).size(), 49u);
  EXPECT_EQ(cut_runs({"1", "2", "3"}).size(), 1u);
}

TEST_F(FaceSheet, TheGeneratedSheetGivesEightyTwoFacesWithTheTailLast) {
  const auto& r = runs();
  ASSERT_EQ(r.size(), 82u);
  EXPECT_EQ(count(), 82);
  // Comparing addresses shows that the list is not rebuilt or moved between calls.
  EXPECT_EQ(&runs(), &r);  // the same list every time
  EXPECT_EQ(frame_count(1), 2);
  EXPECT_EQ(frame_count(49), 25);
  EXPECT_EQ(frame_count(82), 6);
  EXPECT_EQ(frame_count(62), 8);
  // The tail is last in the list but not in the sheet: its frames sit right after face 49's, so
  // list order and frame order differ here.
  EXPECT_EQ(r[81].first, r[48].last + 1);  // the tail follows face 49's own frames
  for (int outside : {0, -1, 83}) EXPECT_EQ(frame_count(outside), 0) << outside;
}

TEST_F(FaceSheet, BoxesAreTheUnionOfTheLaidFramesWithRoomForTheBob) {
  struct Case {
    int face;
    Box box;
  };
  // Box positions are relative to the anchor, hence negative: a 20x20 frame anchored at (10, 20)
  // starts at (-10, -20). Faces out of range give an empty box.
  const std::vector<Case> cases{
      {1, {-10, -20, 20, 20}},
      {faces::SIZED_FACE, {-15, -40, 30, 40}},   // 20x10 at (10,10) inside 30x40 at (15,40)
      {62, {-10, -23, 20, 23}},                  // 3 pixels taller, 3 higher
      {faces::BROKEN_FACE, {-10, -20, 20, 20}},  // made of the frame that decodes
      {0, {}},
      {-3, {}},
      {83, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(box(c.face), c.box) << "face " << c.face;
}

TEST_F(FaceSheet, FramesDecodeOnceUnderTheInterfaceHueWithTheKeyColourRepainted) {
  const int keyed_first = runs()[faces::KEYED_FACE - 1].first;
  const auto f = _native(keyed_first);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->anchor_x, 2);
  EXPECT_EQ(f->anchor_y, 4);
  // A pixel that decodes as exactly (0, 244, 240) is drawn as (240, 244, 240); every other
  // pixel, alpha included, stays as decoded.
  assets::vexa::MDAFile mda(faces::sheet());
  // Decodes the same frame directly with the same hue rotation, as a reference for what _native
  // shows before its repainting.
  const auto raw = mda.decode(keyed_first, assets::vexa::UI_HUE_ROTATION);
  int repainted = 0, kept = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Four bytes per pixel, row by row, in a frame four pixels wide: x 2, y 1 starts at byte (4
      // + 2) * 4 = 24.
      const std::size_t k = (static_cast<std::size_t>(y) * 4 + x) * 4;
      const gfx::Rgba decoded{
          static_cast<std::uint8_t>(raw.rgba[k]), static_cast<std::uint8_t>(raw.rgba[k + 1]),
          static_cast<std::uint8_t>(raw.rgba[k + 2]), static_cast<std::uint8_t>(raw.rgba[k + 3])};
      const gfx::Rgba shown = gfx::pixel(f->surface.get(), x, y);
      if (decoded == gfx::Rgba{0, 244, 240, 255}) {
        EXPECT_EQ(shown, (gfx::Rgba{240, 244, 240, 255}));
        ++repainted;
      } else {
        EXPECT_EQ(shown, decoded);
        // The one pixel left alone differs from the key colour by 1 in red, which shows that the
        // match is exact and has no tolerance.
        EXPECT_EQ(decoded, (gfx::Rgba{1, 244, 240, 255}));
        ++kept;
      }
    }
  }
  EXPECT_EQ(repainted, 15);
  EXPECT_EQ(kept, 1);

  // The second frame of the broken face cannot be decoded. It gives an empty result, as an index
  // outside the sheet does, and does not throw.
  const int broken = runs()[faces::BROKEN_FACE - 1].first + 1;
  EXPECT_FALSE(_native(broken).has_value());
  EXPECT_FALSE(_native(-1).has_value());
  EXPECT_FALSE(_native(100000).has_value());
  EXPECT_EQ(_native(0)->surface, _native(0)->surface);  // decoded once
}

TEST(FaceSheetFailure, AFailedReadIsTriedAgainAndNothingIsKeptFromIt) {
  testing::reset();
  test::LogCapture log;
  bool readable = false;
  // The flag is captured by reference, so setting it later makes this same source succeed without
  // installing a new one, which keeps the read counter and the retry state going.
  testing::set_sheet_source([&]() -> std::string {
    if (!readable) throw std::runtime_error("the packs are not there yet");
    return faces::sheet();
  });
  // These calls also give the failed state a chance to be cached: an empty list, no box, no frame.
  // The end of the test shows that none of it sticks.
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(count(), COUNT_FALLBACK);
  EXPECT_EQ(frame_count(1), 0);
  EXPECT_EQ(box(1), Box{});
  EXPECT_FALSE(_native(0).has_value());
  // Within the retry wait nothing reads again; a later failure is not logged again.
  const int reads = testing::sheet_reads();
  EXPECT_EQ(count(), COUNT_FALLBACK);
  EXPECT_EQ(testing::sheet_reads(), reads);
  // Ends the wait, so the next call reads once more and fails again.
  testing::retry_now();
  EXPECT_EQ(count(), COUNT_FALLBACK);
  EXPECT_EQ(testing::sheet_reads(), reads + 1);
  int logged = 0;
  for (const auto& line : log.lines())
    logged += line.text.find("face sheet system/phiz.mda cannot be read") != std::string::npos;
  // The source has failed more than once by now, yet the message appears a single time.
  EXPECT_EQ(logged, 1);
  // Once the sheet reads, the faces come, and the misses of the failed start are not kept.
  readable = true;
  // Needed even though the source now works, because within the wait the earlier failure would
  // still be the answer.
  testing::retry_now();
  EXPECT_EQ(count(), 82);
  EXPECT_EQ(box(1), (Box{-10, -20, 20, 20}));
  EXPECT_TRUE(_native(0).has_value());
  const int after = testing::sheet_reads();
  EXPECT_EQ(count(), 82);
  EXPECT_EQ(testing::sheet_reads(), after);  // read once, then kept
  testing::reset();
}

}  // namespace
}  // namespace ks2::client::ui::emoticons
