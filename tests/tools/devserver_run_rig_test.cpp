// What the walks stand on: walks started together each get an X server of their own; a
// walk that cannot run skips, or under continuous integration fails; and the world the
// ctest fixture wrote is read only when this program's generator wrote it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;

// Six runs started at once, each asking its server for the screen: every run is served, each
// by a server of its own (one display number a run), with the walks' screen size.
TEST(WalkRig, RunsStartedTogetherEachHaveAnXServerOfTheirOwn) {
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!on_path(tool)) WALK_CANNOT_RUN() << tool << " is not installed (scripts/setup installs it)";
  }
  constexpr int RUNS = 6;
  const TempDir scratch;
  const fs::path script = scratch.write("display.sh", R"SH(set -u
echo "display $DISPLAY"
xdotool getdisplaygeometry
sleep 1
)SH");
  std::vector<std::future<int>> runs;
  for (int i = 0; i < RUNS; ++i) {
    runs.push_back(std::async(std::launch::async, [&, i] {
      return run_in_xvfb(script, {}, scratch / ("out" + std::to_string(i) + ".txt"));
    }));
  }
  std::set<std::string> displays;
  for (int i = 0; i < RUNS; ++i) {
    const int status = runs[static_cast<std::size_t>(i)].get();
    const std::string out = core::try_read_file(scratch / ("out" + std::to_string(i) + ".txt")).value_or("");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("1280 1024"), std::string::npos) << out;
    const auto at = out.find("display :");
    ASSERT_NE(at, std::string::npos) << out;
    displays.insert(out.substr(at, out.find('\n', at) - at));
  }
  EXPECT_EQ(displays.size(), static_cast<std::size_t>(RUNS));
}

// The child's half of the next test: a walk whose tools are not on the search path. Disabled,
// so that only its parent runs it (and no run lists it as skipped).
TEST(WalkRig, DISABLED_AWalkWithoutItsTools) {
  if (std::getenv("KS2_TEST_WALK_CHILD") == nullptr) GTEST_SKIP() << "runs only as a child";
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) WALK_CANNOT_RUN() << *why;
  FAIL() << "the tools were found on an empty search path";
}

TEST(WalkRig, AWalkWithoutItsToolsSkipsOrUnderCIFails) {
  if (std::getenv("KS2_TEST_WALK_CHILD") != nullptr) GTEST_SKIP() << "already the child";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const TempDir scratch;
  struct Case {
    const char* ci;  // the value of CI; nothing: unset
    int status;      // the child's exit status
    const char* says;
  };
  for (const Case& c :
       {Case{nullptr, 0, "Xvfb is not installed"}, Case{"", 0, "[  SKIPPED ] WalkRig."},
        Case{"true", 1, "CI is set, so this walk fails instead of skipping:\nXvfb is not installed"}}) {
    const fs::path log = scratch / "out.txt";
    const std::string ci = c.ci ? "CI='" + std::string(c.ci) + "'" : "unset CI;";
    const std::string cmd =
        ci + " KS2_TEST_WALK_CHILD=1 PATH=/nonexistent '" + self.string() +
        "' --gtest_also_run_disabled_tests --gtest_filter=WalkRig.DISABLED_AWalkWithoutItsTools > '" +
        log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string out = core::try_read_file(log).value_or("");
    EXPECT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << "CI=" << (c.ci ? c.ci : "(unset)") << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << "CI=" << (c.ci ? c.ci : "(unset)") << "\n" << out;
  }
}

// The folder KS2_WALK_WORLD names is the walks' world only when its stamp is this program's
// generator's, written last: a folder of another version, or one whose writing did not end,
// is passed over for a world of the program's own.
TEST(WalkWorld, TheFixtureFolderIsReadOnlyWithThisGeneratorsStamp) {
  const TempDir dir;
  const std::string version(devkit::world::VERSION);
  struct Case {
    std::optional<std::string> stamp;  // nothing: no stamp file
    bool taken;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"devworld 0\n", false},
                        Case{version, false}, Case{version + "\n", true}}) {
    fs::remove(dir / devkit::world::STAMP_FILE);
    if (c.stamp) core::write_atomic(dir / devkit::world::STAMP_FILE, *c.stamp);
    const ScopedEnv named("KS2_WALK_WORLD", dir.path().string());
    const auto found = fixture_world();
    EXPECT_EQ(found.has_value(), c.taken) << "stamp " << c.stamp.value_or("(none)");
    if (found) {
      EXPECT_EQ(*found, dir.path());
    }
  }
  const ScopedEnv unset("KS2_WALK_WORLD", std::nullopt);
  EXPECT_FALSE(fixture_world().has_value());
}

}  // namespace
}  // namespace ks2::test
