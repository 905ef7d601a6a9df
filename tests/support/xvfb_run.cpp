#include "tests/support/xvfb_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/files.h"
#include "tests/support/build_paths.h"

namespace ks2::test {

namespace fs = std::filesystem;

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

PortLock::PortLock(int port) {
  const fs::path lock = fs::temp_directory_path() / ("ks2-port-" + std::to_string(port) + ".lock");
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

PortLock::~PortLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

WalkSlot::WalkSlot() {
  for (;;) {
    for (int i = 0; i < SLOTS; ++i) {
      const fs::path lock = fs::temp_directory_path() / ("ks2-walk-slot-" + std::to_string(i) + ".lock");
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return;  // no lock to be had: the walk runs unguarded
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return;
      }
      ::close(fd);
    }
    ::usleep(200'000);
  }
}

WalkSlot::~WalkSlot() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> xvfb_missing(const fs::path& binary) {
  if (!fs::exists(binary)) return "the ks2 program is not built: " + binary.string();
  for (const char* tool : {"xvfb-run", "xdotool"}) {
    if (!on_path(tool)) return std::string(tool) + " is not installed (scripts/setup installs it)";
  }
  return std::nullopt;
}

std::set<fs::path> pictures(const fs::path& dir) {
  std::set<fs::path> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("CAP") && name.ends_with(".png")) out.insert(it->path());
  }
  return out;
}

std::vector<fs::path> DevPictures::made() const {
  const std::set<fs::path> all = pictures(folder());
  return {all.begin(), all.end()};
}

std::string leak_check_env() {
  return "LSAN_OPTIONS=suppressions='" + (fs::path(KS2_SOURCE_ROOT) / "tests" / "lsan.supp").string() + "'";
}

namespace {

// The player's own files (settings, log) of the programs one test runs: kept from one of its
// runs to the next, never seen by another test nor left in the developer's folder.
const TempDir& test_user_dir() {
  static const TempDir dir;
  return dir;
}

}  // namespace

int run_in_xvfb(const fs::path& script, const std::vector<std::string>& args, const fs::path& out) {
  // In a sanitizer build the program's leaks are checked, less what the system's
  // libraries keep past exit.
  const char* named = std::getenv("KS2_USER_DIR");
  const std::string user =
      named != nullptr && *named != '\0' ? "" : " KS2_USER_DIR='" + test_user_dir().path().string() + "'";
  std::string cmd = leak_check_env() + user +
                    " SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 timeout 120 xvfb-run -a -s "
                    "'-screen 0 1280x1024x24' bash '" +
                    script.string() + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " > '" + out.string() + "' 2>&1";
  return std::system(cmd.c_str());
}

int run_self_in_xvfb(const std::string& flag, const std::string& filter, int display_from, std::string& out) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const TempDir scratch;
  const fs::path log = scratch / "out.txt";
  const std::string cmd = leak_check_env() + " " + flag +
                          "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a -n " +
                          std::to_string(display_from + ::getpid() % 5000) +
                          " -s '-screen 0 1280x1024x24 -noreset' '" + self.string() + "' --gtest_filter='" +
                          filter + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  out = core::try_read_file(log).value_or("");
  return status;
}

namespace {

// A word for the shell, single-quoted.
std::string shell_quoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string find_window_function() {
  return R"SH(find_window() {
  local found="" until=$((SECONDS + 20))
  while [ -z "$found" ] && [ "$SECONDS" -lt "$until" ] && kill -0 "$1" 2>/dev/null; do
    found=$(timeout $((until - SECONDS + 1)) xdotool search --sync --onlyvisible --name "Kestrun II Thessil" 2>/dev/null | head -n 1)
    [ -n "$found" ] || sleep 0.3
  done
  echo "$found"
}
)SH";
}

std::string walk_script(const std::string& steps, const WalkEnv& env, const std::vector<std::string>& args) {
  // The variables as shell assignments before the program, the arguments after it.
  std::string assignments;
  for (const auto& [name, value] : env) assignments += name + "=" + shell_quoted(value) + " ";
  std::string arguments;
  for (const std::string& a : args) arguments += " " + shell_quoted(a);
  // Each shot waits for its picture before the next step, so a slow machine only runs longer.
  return R"SH(set -u
ks2="$1"; shots="$2"; n="$3"
)SH" + find_window_function() +
         assignments + R"SH(KS2_SCREENSHOT_DIR="$shots" "$ks2")SH" + arguments + R"SH( & pid=$!
wid=$(find_window $pid)
[ -n "$wid" ] || { echo "no window"; kill $pid; exit 2; }
shot() {
  sleep "$1"
  xdotool key F8
  n=$((n + 1))
  for i in $(seq 100); do
    [ "$(ls "$shots"/CAP*.png 2>/dev/null | wc -l)" -ge "$n" ] && return 0
    sleep 0.1
  done
  echo "no picture $n"; kill $pid; exit 3
}
drag() {
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove --window "$wid" $(($1 - 20)) $(($2 - 10))
  sleep 0.2
  xdotool mousemove --window "$wid" "$3" "$4"
  sleep 0.2
  xdotool mouseup 1
  sleep 0.3
}
sleep 1.5
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
)SH" + steps +
         R"SH(
kill -0 $pid || { echo "ks2 ended early"; exit 4; }
kill -TERM $pid
wait $pid
echo "ks2 exit $?"
)SH";
}

int run_walk(const std::filesystem::path& scratch, const std::filesystem::path& binary,
             const DevPictures& shots, const std::string& steps, std::string& out, const WalkEnv& env,
             const std::vector<std::string>& args) {
  const std::filesystem::path script = scratch / "walk.sh";
  core::write_atomic(script, walk_script(steps, env, args));
  const int status =
      run_in_xvfb(script, {binary.string(), shots.folder().string(), std::to_string(shots.count_before())},
                  scratch / "out.txt");
  out = core::try_read_file(scratch / "out.txt").value_or("");
  return status;
}

}  // namespace ks2::test
