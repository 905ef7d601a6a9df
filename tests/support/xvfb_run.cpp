#include "tests/support/xvfb_run.h"

#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/files.h"
#include "core/log.h"
#include "tests/support/build_paths.h"

namespace ks2::test {

namespace fs = std::filesystem;

bool on_path(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool walks_must_run() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

std::optional<std::string> xvfb_missing(const fs::path& binary) {
  if (!fs::exists(binary)) return "the ks2 program is not built: " + binary.string();
  for (const char* tool : {"Xvfb", "xdotool"}) {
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

// A word for the shell, single-quoted.
std::string shell_quoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int run_in_xvfb(const fs::path& script, const std::vector<std::string>& args, const fs::path& out) {
  // In a sanitizer build the program's leaks are checked, less what the system's
  // libraries keep past exit.
  const char* named = std::getenv("KS2_USER_DIR");
  const std::string user = named != nullptr && *named != '\0'
                               ? ""
                               : " KS2_USER_DIR=" + shell_quoted(test_user_dir().path().string());
  // A walk's own waits (a fight's end up to 150 s) fit inside its bound, with room for a
  // machine loaded by the other walks beside it; ctest's own limit is 300 s.
  std::string cmd = leak_check_env() + user +
                    " SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 timeout 240 bash -c " +
                    shell_quoted(own_display_script()) + " own-display bash " + shell_quoted(script.string());
  for (const std::string& a : args) cmd += " " + shell_quoted(a);
  cmd += " > " + shell_quoted(out.string()) + " 2>&1";
  return std::system(cmd.c_str());
}

int run_self_in_xvfb(const std::string& flag, const std::string& filter, std::string& out) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const TempDir scratch;
  const fs::path log = scratch / "out.txt";
  const std::string cmd =
      leak_check_env() + " " + flag + "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 120 bash -c " +
      shell_quoted(own_display_script()) + " own-display " + shell_quoted(self.string()) + " " +
      shell_quoted("--gtest_filter=" + filter) + " > " + shell_quoted(log.string()) + " 2>&1";
  const int status = std::system(cmd.c_str());
  out = core::try_read_file(log).value_or("");
  return status;
}

std::string own_display_script() {
  // The server writes its display number and a new line to the descriptor once it takes
  // connections. It runs in the background of this shell, in its process group, so that
  // the timeout that ends the shell's group ends the server too.
  return R"SH(set -u
here=$(mktemp -d "${TMPDIR:-/tmp}/ks2-display-XXXXXX") || exit 125
Xvfb -displayfd 3 -screen 0 "${KS2_WALK_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$here/display" >"$here/xvfb.log" 2>&1 </dev/null &
xvfb=$!
stop_display() {
  kill -TERM "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$here"
}
trap stop_display EXIT
trap 'exit 143' TERM INT
for _ in $(seq 200); do
  grep -q '^[0-9][0-9]*$' "$here/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
number=$(grep -m 1 '^[0-9][0-9]*$' "$here/display" 2>/dev/null)
if [ -z "$number" ]; then
  echo "the virtual X server did not start within 20 s:"
  cat "$here/xvfb.log"
  exit 125
fi
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
)SH";
}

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
logged() { grep -qF -- "$1" "$(dirname "$0")/process.log" 2>/dev/null; }
said() { grep -qF -- "$1" /proc/$$/fd/1 2>/dev/null; }
until_logged() {
  local i
  for i in $(seq $((${2:-60} * 10))); do
    logged "$1" && return 0
    sleep 0.1
  done
  echo "not logged within ${2:-60} s: $1"
}
said_count() { grep -cF -- "$1" /proc/$$/fd/1 2>/dev/null || true; }
# Clicks at ($1, $2) in the window and waits (up to $4 s, 60 by default) until the program
# says $3 once more than it had before the click: a page opened, a window shown.
click_until_said() {
  local before i
  before=$(said_count "$3")
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  for i in $(seq $((${4:-60} * 10))); do
    [ "$(said_count "$3")" -gt "$before" ] && return 0
    sleep 0.1
  done
  echo "not said within ${4:-60} s of the click at $1, $2: $3"
}
logged_count() { grep -cF -- "$1" "$(dirname "$0")/process.log" 2>/dev/null || true; }
# Clicks at ($1, $2) in the window until this process has logged $3 once more than it had
# before the first click: again after each $4 s (2 by default) without it, up to $5 times
# (15 by default), for a button that takes no click while a dissolve still runs.
click_until_logged() {
  local before try i
  before=$(logged_count "$3")
  for try in $(seq "${5:-15}"); do
    xdotool mousemove --window "$wid" "$1" "$2" click 1
    for i in $(seq $((${4:-2} * 10))); do
      [ "$(logged_count "$3")" -gt "$before" ] && return 0
      sleep 0.1
    done
  done
  echo "not logged after ${5:-15} clicks at $1, $2: $3"
}
press_until() {
  local try i
  for try in $(seq "${5:-10}"); do
    xdotool key "$1"
    for i in $(seq $((${4:-3} * 10))); do
      "$2" "$3" && return 0
      sleep 0.1
    done
  done
  echo "not $2 after $1 was pressed ${5:-10} times: $3"
}
sleep 1.5
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
# An install with the title movie plays it first: skipped with a key, as a player would, and
# the fade into the menu let run, so that the steps begin where they always do.
if said 'intro plays'; then
  xdotool key --window "$wid" space
  sleep 1.0
fi
)SH" + steps +
         R"SH(
kill -0 $pid || { echo "ks2 ended early"; exit 4; }
kill -TERM $pid
wait $pid
echo "ks2 exit $?"
)SH";
}

namespace {

// Every line this process logs, written out at once, one a line, into a file while it is
// added to the loggers.
class LineFile final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LineFile(const fs::path& file) : out_(file, std::ios::trunc) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    out_ << '[' << std::string_view(msg.logger_name.data(), msg.logger_name.size()) << "] "
         << std::string_view(msg.payload.data(), msg.payload.size()) << '\n';
    out_.flush();
  }
  void flush_() override { out_.flush(); }

 private:
  std::ofstream out_;
};

// Writes the lines this process logs into `file` while it lives (until_logged reads them).
class LinesToFile {
 public:
  explicit LinesToFile(const fs::path& file) : sink_(std::make_shared<LineFile>(file)) {
    core::log::add_sink(sink_);
  }
  ~LinesToFile() { core::log::remove_sink(sink_); }
  LinesToFile(const LinesToFile&) = delete;
  LinesToFile& operator=(const LinesToFile&) = delete;

 private:
  spdlog::sink_ptr sink_;
};

}  // namespace

int run_walk(const std::filesystem::path& scratch, const std::filesystem::path& binary,
             const DevPictures& shots, const std::string& steps, std::string& out, const WalkEnv& env,
             const std::vector<std::string>& args) {
  const std::filesystem::path script = scratch / "walk.sh";
  core::write_atomic(script, walk_script(steps, env, args));
  const LinesToFile lines(scratch / "process.log");
  const int status =
      run_in_xvfb(script, {binary.string(), shots.folder().string(), std::to_string(shots.count_before())},
                  scratch / "out.txt");
  out = core::try_read_file(scratch / "out.txt").value_or("");
  return status;
}

}  // namespace ks2::test
