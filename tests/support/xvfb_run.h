// Running the real program under a virtual X server for tests: the tools it needs, the
// pictures it saves, and a shell script run under an X server of its own, so that any
// number of these runs go side by side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ks2::test {

// Whether `tool` is on the search path.
bool on_path(const std::string& tool);
// Whether a walk that cannot run here fails instead of skipping: under continuous
// integration (CI set and not empty) a missing tool is a fault of the machine, not a reason
// to pass over the walk.
bool walks_must_run();
// Why a run of `binary` under a virtual X server cannot be made here (the program is not
// built, Xvfb or xdotool is missing); nothing when it can.
std::optional<std::string> xvfb_missing(const std::filesystem::path& binary);
// The CAP*.png pictures in `dir`, in name order (which is time order).
std::set<std::filesystem::path> pictures(const std::filesystem::path& dir);

// The pictures of one test's run of the program: a folder of the test's own (removed with
// everything in it when the test ends), which the program is told through
// KS2_SCREENSHOT_DIR, so that neither the tree's screenshots folder nor a test run beside
// this one is ever read or touched.
class DevPictures {
 public:
  const std::filesystem::path& folder() const { return dir_.path(); }
  // Always 0: the folder starts empty (kept for the scripts that count from it).
  std::size_t count_before() const { return 0; }
  // The pictures made, in name order (CAP<epoch> names sort in time order).
  std::vector<std::filesystem::path> made() const;

 private:
  TempDir dir_;
};
// A shell function for the scripts run under a virtual X server: `find_window PID` prints
// the id of the game's visible window once it is up (empty when none came within about
// 20 s, or the program PID ended). A search can die on an X error when a window it lists
// goes away under it (the program's short-lived windows at start), so it is tried again.
std::string find_window_function();
// A walk: a script for run_in_xvfb, run with the arguments (program, pictures folder,
// pictures there before). The head starts the program saving its pictures into that
// folder (KS2_SCREENSHOT_DIR), waits for its window, gives it the focus, skips the title
// movie with a key when the install has one (the steps begin at the menu) and defines
//   shot SECONDS          wait, press F8, wait for the picture;
//   drag X Y TO_X TO_Y    the left button pressed at one point of the window, moved past
//                         the drag threshold and over to the other, and released there;
//   logged WORDS          whether this test process has logged WORDS since the walk began
//                         (the lines of a server it runs in-process, which run_walk writes
//                         to process.log beside the script);
//   said WORDS            whether the program has said WORDS on the walk's output;
//   until_logged WORDS [SECONDS]   waits (60 s unless told) until WORDS are logged;
//   press_until KEY CHECK WORDS [SECONDS [TIMES]]   presses KEY again and again until
//                         `CHECK WORDS` holds within SECONDS of a press (3 unless told), at
//                         most TIMES times (10 unless told): a press the program takes while
//                         it changes screens is lost, and a busy machine slows the change.
// The steps come next; the tail checks that the program is still up, ends it with TERM
// and prints "ks2 exit" and its status. `env` holds variables the program is started with
// (name, value), `args` its arguments (such as "--world").
using WalkEnv = std::vector<std::pair<std::string, std::string>>;
std::string walk_script(const std::string& steps, const WalkEnv& env = {},
                        const std::vector<std::string>& args = {});
// Runs walk_script(steps, env, args) under a virtual X server, from `scratch` (the script,
// its output and process.log, the lines this process logs meanwhile); the exit status, the
// script's output in `out`.
int run_walk(const std::filesystem::path& scratch, const std::filesystem::path& binary,
             const DevPictures& shots, const std::string& steps, std::string& out, const WalkEnv& env = {},
             const std::vector<std::string>& args = {});

// The leak checker's settings for a program a test starts, as a shell assignment: the
// tree's one suppression file (tests/lsan.supp), which ctest gives the test programs too.
std::string leak_check_env();

// Runs this test program again under a virtual X server of its own (own_display_script()),
// with only the tests `filter` names: the x11 video driver, the dummy audio driver, the
// leak checker's settings, and `flag`=1 in its environment so that its tests know they are
// the child. The child's exit status; its output in `out`.
int run_self_in_xvfb(const std::string& flag, const std::string& filter, std::string& out);

// A shell script that starts a virtual X server of its own (Xvfb: a 1280 x 1024 screen,
// or the WxHxDEPTH screen KS2_WALK_SCREEN names; no TCP, kept from resetting when the
// last client goes), runs its arguments as a command with DISPLAY naming that server,
// and ends the server with the command, whose status it exits with. The server picks a
// free display number itself and says which (-displayfd), so that any number of runs
// start side by side without racing for one; a server that does not come up within 20
// seconds ends the script with status 125 and the server's own words.
std::string own_display_script();

// Runs `bash script args...` under a virtual X server of its own (own_display_script():
// the x11 video driver, the dummy audio driver, leak_check_env(), 240 seconds at most),
// its output to `out`; the exit status as std::system gives it.
int run_in_xvfb(const std::filesystem::path& script, const std::vector<std::string>& args,
                const std::filesystem::path& out);

}  // namespace ks2::test

// In a walk's test body, in place of GTEST_SKIP(): the walk cannot run here (a tool is
// missing, its server would not start). It skips, saying why, or under continuous
// integration (walks_must_run()) fails, saying why.
//   if (const auto why = xvfb_missing(binary)) WALK_CANNOT_RUN() << *why;
#define WALK_CANNOT_RUN()                                                                                 \
  return ::testing::internal::AssertHelper(                                                               \
             ::ks2::test::walks_must_run() ? ::testing::TestPartResult::kFatalFailure                     \
                                           : ::testing::TestPartResult::kSkip,                            \
             __FILE__, __LINE__,                                                                          \
             ::ks2::test::walks_must_run() ? "CI is set, so this walk fails instead of skipping:" : "") = \
             ::testing::Message()
