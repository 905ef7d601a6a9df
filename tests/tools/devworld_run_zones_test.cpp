// The real program under a virtual X server on the development world, offline: the
// character walks from the spawn through the gate to Harrowgate, down its road into the
// Smithy, and out of the Smithy again on foot by its door.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"
#include "tests/tools/walk_world.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;

// How many times `what` appears in `text`.
int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DevWorldRun, TheSmithyIsEnteredAndLeftOnFoot) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const fs::path& world = walk_world();
  // Every click lies on the field above the bottom bar. Harrowgate's arrival from the
  // gate is about (104, 300) under a view at (0, 0); each click down the road moves the
  // character 220 pixels south while the view follows it, until the view stops at the
  // map's foot (y 1200); then the road in front of the Smithy, its door; in the Smithy
  // (a single screen) the door at (400, 508).
  const std::string steps = R"SH(sleep 2.0
xdotool mousemove --window "$wid" 564 300 click 1
sleep 5.0
xdotool mousemove --window "$wid" 200 500 click 1
sleep 3.0
xdotool mousemove --window "$wid" 200 520 click 1
sleep 3.0
xdotool mousemove --window "$wid" 200 520 click 1
sleep 3.0
xdotool mousemove --window "$wid" 200 520 click 1
sleep 3.0
xdotool mousemove --window "$wid" 200 520 click 1
sleep 3.0
shot 0
xdotool mousemove --window "$wid" 320 325 click 1
sleep 2.0
xdotool mousemove --window "$wid" 376 276 click 1
sleep 4.0
shot 0
xdotool mousemove --window "$wid" 400 508 click 1
shot 4.0)SH";
  const DevPictures shots;
  TempDir scratch;
  std::string out;
  const int status = run_walk(scratch.path(), binary, shots, steps, out,
                              {{"KS2_PACK_DIR", (world / "Data").string()},
                               {"KS2_MAP_DIR", (world / "map").string()},
                               {"KS2_DATA_DIR", (world / "data").string()},
                               {"KS2_UNPACK_DIR", "off"}},
                              {"--world"});
  if (const char* keep = std::getenv("KS2_KEEP_PICTURES")) {
    for (const fs::path& p : shots.made())
      fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(count_of(out, "entered Smithy (Map038)"), 1) << out;
  EXPECT_EQ(count_of(out, "entered Harrowgate (Map002)"), 2) << out;
  EXPECT_LT(out.find("entered Smithy (Map038)"), out.rfind("entered Harrowgate (Map002)")) << out;
}

}  // namespace
}  // namespace ks2::test
