// The client's own CPU as a player's machine pays it: the built program (ks2) in a window of
// the X server that DISPLAY names, against the built development server (tools/devserver)
// on the development world (tools/devworld writes it once into a scratch folder), each a
// process of its own. Run under a virtual X server whose screen holds 1920 x 1440:
//   xvfb-run -a -s "-screen 0 2048x1600x24" build/bench/bench/bench_client_cpu
// (scripts/bench does that itself when DISPLAY is not set). The client logs in to the
// development account at once and enters the world as its first character; once it has
// stood there a moment, its time on a processor is read over KS2_BENCH_CPU_SECONDS seconds
// (15 by default): its threads' own times in nanoseconds (/proc/<pid>/task/*/schedstat),
// or its user and system time in the clock's ticks (/proc/<pid>/stat) when a thread came
// or went meanwhile.
// - BM_IdleWorldCpu/online:0|1/width:800|1920: the character standing in the world, on the
//   development server (online:1) or offline (--world, online:0). Counters: cpu_percent
//   (the process's CPU over those seconds, in percent of one core), rss_mib (its resident
//   memory at the end) and first_frame_s (the seconds from the program's start to its first
//   frame shown, as its log says).
//   Beside it, running at the same time and read over the same seconds (twice
//   KS2_BENCH_CPU_SECONDS), a bare windowed loop of the same size (bench/baseline: 60 passes
//   a second, each taking the events and putting a pointer-sized patch on the window):
//   baseline_cpu_percent, and over_baseline, the client's over it. What slows the host
//   meanwhile slows both. The bare loop's resident memory and its first frame's seconds
//   after its start are the baselines of the client's: baseline_rss_mib, rss_over_baseline,
//   baseline_first_frame_s, first_frame_over_baseline.
// - BM_BusyBattleCpu/width:1920: side by side in one run, the idle world first
//   (idle_cpu_percent), then the guard's fight that shows every blow, asked for with the
//   pointer (xdotool), sampled while its rounds play (cpu_percent; the server plays a round
//   a second after its orders are due, and none are given), and `ratio`, the one over the
//   other; the bare loop read beside the fight over the same seconds (baseline_cpu_percent,
//   over_baseline).
// - BM_WalkingCpu/width:800|1920: the character walking on the development server, as a
//   player walks: a click on the field every 1.25 s, by turns below and above it on the
//   open road east of the entry, so that it is on its way nearly all the time and the field
//   scrolls under it (the clicks by xdotool, a process of its own). Counters as the idle
//   world's: cpu_percent, and the bare loop of the same size read beside it over the same
//   seconds (baseline_cpu_percent, over_baseline; the client's window raised over the bare
//   loop's, so that the clicks reach it).
// A run whose program could not start, enter the world or reach the fight reports an error
// and measures nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* PASSWORD = "amberfield";
constexpr const char* TITLE = "Kestrun II Thessil";
// How long the client stands in the world before it is sampled: its entry's pushes and
// first art are over by then.
constexpr double SETTLE_SECONDS = 4.0;

fs::path build_dir() {
  return fs::path(KS2_TEST_BINARY_DIR).parent_path();
}

double setting(const char* name, double fallback, double low, double high) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  try {
    const double d = std::stod(v);
    return d >= low && d <= high ? d : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void sleep_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A program started with its output (both streams) into a file and its input from another,
// ended with TERM (KILL after 10 s) when dropped.
class Child {
 public:
  Child(const fs::path& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env, const fs::path& out, const fs::path& in = "/dev/null")
      : out_(out) {
    std::vector<std::string> argv_s{program.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const auto eq = kv.find('=');
      if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> env_s;
    for (const auto& [k, v] : all) {
      std::string kv = k;
      kv += '=';
      kv += v;
      env_s.push_back(std::move(kv));
    }
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program.string());
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  std::string output() const { return read_file(out_); }
  // Waits up to `seconds` until the output holds `words`; false when it did not (or the
  // program ended first).
  bool until_said(const std::string& words, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
      if (output().find(words) != std::string::npos) return true;
      if (!running()) return output().find(words) != std::string::npos;
      sleep_for(0.1);
    }
    return false;
  }
  void stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (running() && Clock::now() < until) sleep_for(0.05);
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  fs::path out_;
};

// The process's user and system time so far, in seconds, in the clock's ticks
// (/proc/<pid>/stat; nothing once it is gone).
std::optional<double> cpu_ticks_seconds(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string f; rest >> f;) fields.push_back(f);
  // After the name: the state is the 3rd field, utime the 14th and stime the 15th.
  if (fields.size() < 13) return std::nullopt;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// The process's time on a processor so far, as the clock's ticks count it (`ticks`, in
// seconds) and as the sum of its threads' own times in nanoseconds
// (/proc/<pid>/task/*/schedstat, `threads`, in seconds), with the threads it was summed
// over. An idle program uses a few of its 10 ms ticks a second, so that one tick more or
// less in a sample moved a quotient of two such figures by a tenth.
struct CpuSample {
  std::optional<double> ticks;
  std::optional<double> threads;
  std::vector<std::string> tids;
};
CpuSample cpu_sample(pid_t pid) {
  CpuSample out{cpu_ticks_seconds(pid), std::nullopt, {}};
  std::error_code ec;
  double sum = 0.0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream line(read_file(task.path() / "schedstat"));
    double on_cpu = 0.0;
    if (!(line >> on_cpu)) return out;
    sum += on_cpu / 1e9;
    out.tids.push_back(task.path().filename().string());
  }
  if (ec || out.tids.empty()) return out;
  std::sort(out.tids.begin(), out.tids.end());
  out.threads = sum;
  return out;
}

// The process's resident memory in MiB.
double rss_mib(pid_t pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

// The share of one core a process used between two samples `wall` seconds apart, in percent.
std::optional<double> share_between(const CpuSample& from, const CpuSample& to, double wall) {
  if (wall <= 0) return std::nullopt;
  // The threads' own times while the same threads ran throughout (one that ends takes
  // its time out of the sum), else the ticks, which count the ended threads too.
  if (from.threads && to.threads && from.tids == to.tids) return 100.0 * (*to.threads - *from.threads) / wall;
  if (!from.ticks || !to.ticks) return std::nullopt;
  return 100.0 * (*to.ticks - *from.ticks) / wall;
}

// The share of one core the process used over the next `seconds`, in percent.
std::optional<double> cpu_percent(pid_t pid, double seconds) {
  const CpuSample from = cpu_sample(pid);
  const auto t0 = Clock::now();
  sleep_for(seconds);
  const CpuSample to = cpu_sample(pid);
  return share_between(from, to, std::chrono::duration<double>(Clock::now() - t0).count());
}

// The shares of one core two processes running side by side used over the same next
// `seconds`, both read at the same instants, in percent.
struct SideBySide {
  std::optional<double> first, second;
};
SideBySide cpu_percent_beside(pid_t first, pid_t second, double seconds) {
  const CpuSample from_first = cpu_sample(first), from_second = cpu_sample(second);
  const auto t0 = Clock::now();
  sleep_for(seconds);
  const CpuSample to_first = cpu_sample(first), to_second = cpu_sample(second);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  return {share_between(from_first, to_first, wall), share_between(from_second, to_second, wall)};
}

// The development world written into `dir`.
void write_world(const fs::path& dir) {
  const std::string cmd = "'" + (build_dir() / "tools" / "devworld").string() + "' '" + dir.string() +
                          "' >'" + (dir / "devworld.txt").string() + "' 2>&1";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("devworld could not write the development world");
}

// The development world, written once for the whole run.
const fs::path& world() {
  static ks2::test::TempDir dir;
  [[maybe_unused]] static const bool written = (write_world(dir.path()), true);
  return dir.path();
}

// The same world whose field zones meet no wild pack however far one walks (the walk between
// two rolls made longer than any run): a walk on Amberfield otherwise meets a fight every
// 500 to 900 map pixels, some three seconds of walking.
const fs::path& walking_world() {
  static ks2::test::TempDir dir;
  [[maybe_unused]] static const bool written = [] {
    write_world(dir.path());
    const fs::path table = dir.path() / "data" / "encounters.json";
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(read_file(table));
    for (auto& zone : j.at("zones")) zone["distance"] = {1e12, 1e12};
    std::ofstream(table, std::ios::binary | std::ios::trunc) << j.dump(1);
    return true;
  }();
  return dir.path();
}

// The seconds after its start a program's output says its first frame was shown at (the
// client's log and the bare loop both say "first frame shown S"), or nothing.
std::optional<double> first_frame_in(const std::string& said) {
  const std::string mark = "first frame shown ";
  const auto at = said.find(mark);
  if (at == std::string::npos) return std::nullopt;
  return std::atof(said.c_str() + at + mark.size());
}

// One run: the development server (when online) and the client at `width`, in the world.
struct Run {
  ks2::test::TempDir dir;
  std::optional<Child> server;
  std::optional<Child> client;
  std::string error;

  Run(int width, bool online, const fs::path& w = world()) {
    std::map<std::string, std::string> env{
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"KS2_PACK_DIR", (w / "Data").string()},
        {"KS2_MAP_DIR", (w / "map").string()},
        {"KS2_DATA_DIR", (w / "data").string()},
        {"KS2_USER_DIR", (dir.path() / "user").string()},
        {"KS2_SCREENSHOT_DIR", (dir.path() / "shots").string()},
    };
    std::vector<std::string> args{"--size", std::to_string(width) + "x" + std::to_string(width * 3 / 4)};
    if (online) {
      const fs::path state = dir.path() / "state";
      fs::create_directories(state);
      server.emplace(build_dir() / "tools" / "devserver",
                     std::vector<std::string>{"--world", w.string(), "--state", state.string(), "--port", "0",
                                              "--round-wait", "1"},
                     std::map<std::string, std::string>{}, dir.path() / "server.txt");
      if (!server->until_said("listening on 127.0.0.1:", 30)) {
        error = "the development server did not start: " + server->output();
        return;
      }
      const std::string said = server->output();
      const auto at = said.find("listening on 127.0.0.1:") + std::string("listening on 127.0.0.1:").size();
      const int port = std::atoi(said.c_str() + at);
      const fs::path servers =
          dir.write("servers.json",
                    R"({"servers": [{"key": "dev", "name": "Development", "host": "127.0.0.1", "port": )" +
                        std::to_string(port) + R"(}], "default": "dev"})");
      env["KS2_SERVERS_PATH"] = servers.string();
      env["KS2_TLS_CERT"] = (state / "server.crt").string();
      args.insert(args.end(), {"--server", "dev", "--account", "dev", "--password", "-", "--char", "1"});
    } else {
      args.push_back("--world");
    }
    const fs::path password = dir.write("password", std::string(PASSWORD) + "\n");
    client.emplace(build_dir() / "ks2", args, env, dir.path() / "client.txt", password);
    if (!client->until_said("entered ", 90)) {
      error = "the client did not enter the world: " + client->output().substr(0, 2000);
      return;
    }
    sleep_for(SETTLE_SECONDS);
  }

  // The first frame's seconds after the program's start, as the client logs them.
  std::optional<double> first_frame_s() const { return first_frame_in(client->output()); }

  // Runs `steps` with the game window's id in $wid (xdotool's search of DISPLAY).
  bool pointer(const std::string& steps) const {
    const fs::path script =
        dir.write("steps.sh", std::string("set -eu\nwid=$(xdotool search --onlyvisible --name '") + TITLE +
                                  "' | head -n 1)\n[ -n \"$wid\" ]\n" + steps);
    const std::string cmd =
        "bash '" + script.string() + "' >'" + (dir.path() / "steps.txt").string() + "' 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
};

fs::path baseline_program() {
  return build_dir() / "bench" / "cpu_baseline";
}

bool ready(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 2048x1600x24\"");
    return false;
  }
  for (const fs::path& p : {build_dir() / "ks2", build_dir() / "tools" / "devserver",
                            build_dir() / "tools" / "devworld", baseline_program()}) {
    if (!fs::exists(p)) {
      state.SkipWithError(("not built: " + p.string()).c_str());
      return false;
    }
  }
  return true;
}

double sample_seconds() {
  return setting("KS2_BENCH_CPU_SECONDS", 15.0, 2.0, 600.0);
}

// The idle world and the bare loop beside it are read together over this many samples'
// seconds: the iteration's time the two took one after the other, each figure over twice it.
constexpr double IDLE_PAIR_SAMPLES = 2.0;

// The bare loop in a window of `width` beside the client's (its window over the client's,
// which paces itself as before: measured 0.94 % of a core beside it against 0.95 and 0.96
// alone), up once it showed its first frame and a second more. One that does not start
// leaves its counters out, and their rows say so.
struct BareLoop {
  Child child;
  bool up = false;
  BareLoop(const Run& run, int width)
      : child(baseline_program(), {std::to_string(width) + "x" + std::to_string(width * 3 / 4)},
              {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}}, run.dir.path() / "baseline.txt") {
    up = child.until_said("frame loop baseline at", 30);
    if (up) {
      sleep_for(1.0);
    } else {
      std::fprintf(stderr, "the baseline program did not start: %s\n", child.output().c_str());
    }
  }
  // The client's and its shares of a core over the same next `seconds` (the client's alone
  // when it is not up).
  SideBySide beside(const Run& run, double seconds) {
    return up ? cpu_percent_beside(run.client->pid(), child.pid(), seconds)
              : SideBySide{cpu_percent(run.client->pid(), seconds), std::nullopt};
  }
  // Its first frame's seconds after its start, as it says them.
  std::optional<double> first_frame_s() const { return first_frame_in(child.output()); }
};

// The bare loop's share beside the client's `cpu` and the client's over it.
void bare_counters(benchmark::State& state, double cpu, std::optional<double> base) {
  if (!base || *base <= 0) return;
  state.counters["baseline_cpu_percent"] = *base;
  state.counters["over_baseline"] = cpu / *base;
}

void BM_IdleWorldCpu(benchmark::State& state) {
  if (!ready(state)) return;
  const bool online = state.range(0) != 0;
  const int width = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Run run(width, online);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    // The baseline program in a window of the same size, started beside the client and read
    // over the same seconds at the same instants, so that what the host does meanwhile
    // weighs on both figures alike (read one after the other, 15 s each, the bare loop's
    // figure moved with the host from 0.4 to 0.6 % of a core and the quotient with it).
    BareLoop bare(run, width);
    const double seconds = IDLE_PAIR_SAMPLES * sample_seconds();
    const SideBySide both = bare.beside(run, seconds);
    if (!both.first) {
      state.SkipWithError("the client ended while it was sampled");
      return;
    }
    state.counters["cpu_percent"] = *both.first;
    const double rss = rss_mib(run.client->pid());
    state.counters["rss_mib"] = rss;
    bare_counters(state, *both.first, both.second);
    // The bare loop's resident memory and first frame, the same libraries and window on
    // the same host in the same run, are the baselines of the client's (a log without the
    // line leaves its counter out: its row is then not measured).
    if (bare.up) {
      const double bare_rss = rss_mib(bare.child.pid());
      if (bare_rss > 0) {
        state.counters["baseline_rss_mib"] = bare_rss;
        state.counters["rss_over_baseline"] = rss / bare_rss;
      }
    }
    const auto first = run.first_frame_s();
    if (first) state.counters["first_frame_s"] = *first;
    if (const auto bare_first = bare.first_frame_s(); first && bare_first && *bare_first > 0) {
      state.counters["baseline_first_frame_s"] = *bare_first;
      state.counters["first_frame_over_baseline"] = *first / *bare_first;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_IdleWorldCpu)
    ->ArgNames({"online", "width"})
    ->Args({0, 800})
    ->Args({0, 1920})
    ->Args({1, 800})
    ->Args({1, 1920})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A player's walk on the development world's entry: a first click takes the character off
// the crowd of NPCs around its spot to the road south-east of it (at ROAD_CLICK, in the
// window; the lane straight east leads to the gate out of the zone),
// then a click every CLICK_EVERY seconds, by turns WALK_REACH map pixels below and above the
// character, on the open road where no NPC stands (the field is drawn at the window's own
// pixels, so the same reach at both sizes); the camera holds the character in the middle of
// the field there, and moves with it at both sizes. A walker covers 6.25 map pixels a
// movement tick of 0.03 s: the reach takes it about 0.96 s.
constexpr double CLICK_EVERY = 1.25;
constexpr int WALK_REACH = 200;
struct RoadClick {
  int width, x, y;
};
constexpr RoadClick ROAD_CLICK[] = {{800, 690, 500}, {1920, 1190, 920}};

void BM_WalkingCpu(benchmark::State& state) {
  if (!ready(state)) return;
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  const RoadClick* road = nullptr;
  for (const RoadClick& r : ROAD_CLICK) {
    if (r.width == width) road = &r;
  }
  if (!road) {
    state.SkipWithError("no way to the road known at this width");
    return;
  }
  for (auto _ : state) {
    Run run(width, true, walking_world());
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    // The bare loop beside, read over the same seconds; the client's window is raised over
    // its window so that the clicks reach the client.
    BareLoop bare(run, width);
    // The clicks go on until the sample is over (the script is ended with the run).
    std::ostringstream steps;
    steps << "set -u\nwid=$(xdotool search --onlyvisible --name '" << TITLE << "' | head -n 1)\n"
          << "[ -n \"$wid\" ] || exit 1\nxdotool windowraise \"$wid\"\n"
          << "xdotool mousemove --window \"$wid\" " << road->x << " " << road->y << " click 1\n"
          << "sleep " << 2 * CLICK_EVERY << "\nwhile :; do\n";
    for (const int dy : {WALK_REACH, -WALK_REACH}) {
      steps << "  xdotool mousemove --window \"$wid\" " << width / 2 << " " << height / 2 + dy << " click 1\n"
            << "  sleep " << CLICK_EVERY << "\n";
    }
    steps << "done\n";
    const fs::path script = run.dir.write("walk.sh", steps.str());
    Child clicks("/bin/bash", {script.string()}, {}, run.dir.path() / "walk.txt");
    sleep_for(4 * CLICK_EVERY);  // on the road, on its way
    const SideBySide both = bare.beside(run, sample_seconds());
    const bool clicked = clicks.running();
    clicks.stop();
    if (!both.first || !clicked) {
      state.SkipWithError(both.first
                              ? ("the clicks stopped: " + read_file(run.dir.path() / "walk.txt")).c_str()
                              : "the client ended while it was sampled");
      return;
    }
    state.counters["cpu_percent"] = *both.first;
    bare_counters(state, *both.first, both.second);
    state.SetIterationTime(sample_seconds());
  }
}
BENCHMARK(BM_WalkingCpu)
    ->ArgName("width")
    ->Arg(800)
    ->Arg(1920)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Where the guard stands in the window on the development world's entry (the field is drawn
// at the window's own pixels, so a wider window shows more of the map around the
// character), and his choice "Show me every blow." on his page, in interface pixels.
struct Guard {
  int width, x, y;
};
constexpr Guard GUARD_AT[] = {{800, 560, 360}, {1920, 1060, 775}};
constexpr const char* GUARD_PAGE = "(Guard Tomas) shows page";
constexpr int EVERY_BLOW_X = 200, EVERY_BLOW_Y = 344;

void BM_BusyBattleCpu(benchmark::State& state) {
  if (!ready(state)) return;
  const int width = static_cast<int>(state.range(0));
  const double scale = width / 800.0;
  const Guard* guard = nullptr;
  for (const Guard& g : GUARD_AT) {
    if (g.width == width) guard = &g;
  }
  if (!guard) {
    state.SkipWithError("no place of the guard known at this width");
    return;
  }
  const auto move = [](int x, int y) {
    return "xdotool mousemove --window \"$wid\" " + std::to_string(x) + " " + std::to_string(y) + "\n";
  };
  for (auto _ : state) {
    Run run(width, true);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    const auto idle = cpu_percent(run.client->pid(), sample_seconds());
    const bool talking = idle && run.pointer(move(guard->x, guard->y) + "xdotool click 1\n") &&
                         run.client->until_said(GUARD_PAGE, 10);
    const std::string pick =
        move(static_cast<int>(EVERY_BLOW_X * scale), static_cast<int>(EVERY_BLOW_Y * scale)) +
        "xdotool click 1\nsleep 0.3\n" + move(width / 2, width / 8);
    if (!talking || !run.pointer(pick) || !run.client->until_said("the fight begins", 30)) {
      state.SkipWithError(("the fight did not begin: " + run.client->output().substr(0, 2000)).c_str());
      return;
    }
    // The entry's dissolve (2 s) while the bare loop starts beside, read over the same
    // seconds as the fight.
    const auto dissolve = Clock::now();
    BareLoop bare(run, width);
    sleep_for(std::max(0.0, 2.0 - std::chrono::duration<double>(Clock::now() - dissolve).count()));
    const SideBySide both = bare.beside(run, sample_seconds());
    const auto busy = both.first;
    if (!busy || run.client->output().find("the fight is over") != std::string::npos) {
      state.SkipWithError("the fight ended before it was sampled whole");
      return;
    }
    state.counters["cpu_percent"] = *busy;
    bare_counters(state, *busy, both.second);
    state.counters["idle_cpu_percent"] = *idle;
    state.counters["ratio"] = *busy / std::max(*idle, 0.01);
    state.counters["rss_mib"] = rss_mib(run.client->pid());
    state.SetIterationTime(2 * sample_seconds());
  }
}
BENCHMARK(BM_BusyBattleCpu)
    ->ArgName("width")
    ->Arg(1920)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
