// The real program under a virtual X server: it starts offline in the world, stays up,
// and F8 pressed through the X server saves an 800 x 600 picture.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "client/gfx/surface.h"
#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"

namespace ks2::client {
namespace {

using test::run_in_xvfb;
using test::xvfb_missing;

namespace fs = std::filesystem;

// The script uses a separate exit code for each early failure: 2 for no window, 3 for a program
// that ended before the key press, 4 for one that ended after it. Its last command is an echo, so
// a bad exit of the program itself leaves the script's status at 0 and shows only in the "ks2
// exit" text.
TEST(AppSmoke, WorldStartStaysUpAndF8SavesAn800x600Picture) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  // The returned value holds the reason the run is impossible, so a machine without the needed
  // tools reports that reason instead of a failed check.
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  // The run saves into a folder of the test's own, never the tree's screenshots folder.
  const test::DevPictures shots;

  test::TempDir scratch;
  // The program's own objects are leak-checked by the tests that build and drop the
  // application object in-process.
  const fs::path script = scratch.write("smoke.sh", R"(set -u
ks2="$1"; shots="$2"; n_before="$3"
)" + test::find_window_function() + R"(KS2_SCREENSHOT_DIR="$shots" "$ks2" --world & pid=$!
wid=$(find_window $pid)
[ -n "$wid" ] || { echo "no window"; kill $pid; exit 2; }
sleep 1.5
kill -0 $pid || { echo "ks2 ended early"; exit 3; }
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
xdotool key F8
for i in $(seq 100); do
  n=$(ls "$shots"/CAP*.png 2>/dev/null | wc -l)
  [ "$n" -gt "$n_before" ] && break
  sleep 0.1
done
kill -0 $pid || { echo "ks2 ended after F8"; exit 4; }
kill -TERM $pid
wait $pid
echo "ks2 exit $?"
)");
  // The three arguments become $1, $2 and $3 in the script. The count taken before the run lets
  // the loop wait for one more CAP*.png than was there, for up to 100 x 0.1 s, about ten seconds.
  const int status =
      run_in_xvfb(script, {binary.string(), shots.folder().string(), std::to_string(shots.count_before())},
                  scratch / "out.txt");
  const std::string out = core::try_read_file(scratch / "out.txt").value_or("");

  const std::vector<fs::path> made = shots.made();
  // Stays empty unless exactly one picture was made and it loads, so a missing or unreadable
  // picture fails the size comparison at the end.
  std::optional<gfx::Size> size;
  if (made.size() == 1) {
    if (SDL_Surface* s = IMG_Load(made.begin()->c_str())) {
      size = gfx::Size{s->w, s->h};
      SDL_FreeSurface(s);
    }
  }

  EXPECT_EQ(status, 0) << out;
  // An exit code of 0 after SIGTERM means the program handled the signal and ended normally; a
  // process killed by it would be reported as 143.
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(made.size(), 1u) << out;
  EXPECT_EQ(size, (gfx::Size{800, 600}));
}

// A player's first runs: --help, no display, and pack folders that do not mount.
TEST(AppSmoke, HelpNoDisplayAndPackFoldersThatDoNotMount) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  test::TempDir scratch;
  // Two of the three pack folders are made here: one without any pack, and one whose pack begins
  // with the zip signature but holds plain text. The third, "missing", is deliberately not
  // created.
  scratch.write("empty/readme.txt", "no packs");
  scratch.write("damaged/Interface.pak", "PK\x03\x04 this is not really a zip archive");
  const fs::path script = scratch.write("first.sh", R"(set -u
ks2="$1"; tmp="$2"
)" + test::find_window_function() + R"(
"$ks2" --help > "$tmp/help.txt"; echo "help exit $?"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$ks2" --world > "$tmp/nodisplay.txt" 2>&1 &
pid=$!
for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "no display: still running"; kill $pid; else wait $pid; echo "no display exit $?"; fi
for packs in missing empty damaged; do
  KS2_PACK_DIR="$tmp/$packs" "$ks2" --world 2> "$tmp/$packs.txt" & pid=$!
  wid=$(find_window $pid)
  [ -n "$wid" ] && echo "$packs: window" || echo "$packs: no window"
  sleep 0.5
  kill -0 $pid && echo "$packs: up"
  kill -TERM $pid; wait $pid; echo "$packs: exit $?"
done
)");
  // The run without a display is polled for about ten seconds before the script gives up on it, so
  // a hang is printed as "still running" and does not block the wait.
  const int status = run_in_xvfb(script, {binary.string(), scratch.path().string()}, scratch / "out.txt");
  const std::string out = core::try_read_file(scratch / "out.txt").value_or("");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("help exit 0"), std::string::npos) << out;
  EXPECT_NE(core::try_read_file(scratch / "help.txt").value_or("").find("Usage: ks2"), std::string::npos);
  EXPECT_NE(out.find("no display exit 1"), std::string::npos) << out;
  EXPECT_NE(core::try_read_file(scratch / "nodisplay.txt").value_or("").find("no display"),
            std::string::npos);
  // The colon is part of the searched text: "empty: no window" does not contain "empty: window",
  // so the two outcomes cannot be confused.
  for (const std::string packs : {"missing", "empty", "damaged"}) {
    EXPECT_NE(out.find(packs + ": window"), std::string::npos) << out;
    EXPECT_NE(out.find(packs + ": up"), std::string::npos) << out;
    EXPECT_NE(out.find(packs + ": exit 0"), std::string::npos) << out;
    const std::string said = core::try_read_file(scratch / (packs + ".txt")).value_or("");
    EXPECT_NE(said.find("running without art"), std::string::npos) << packs << ": " << said;
  }
}

}  // namespace
}  // namespace ks2::client
