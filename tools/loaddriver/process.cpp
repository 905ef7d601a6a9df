/*
 * Starts a program in a child process, sends its output to a file and measures it through /proc.
 * Program holds the child's pid from fork until a waitpid reaps it, and alive, wait_said and stop
 * all go by that pid. The measuring functions take a plain pid and parse /proc text afresh on each
 * call, so CPU use over a span is the difference of two readings.
 */
#include "tools/loaddriver/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ks2::loaddriver {

namespace {

using Clock = std::chrono::steady_clock;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// utime + stime of a /proc stat line, in seconds; nothing when the line does not read.
std::optional<double> stat_seconds(const std::string& stat) {
  // The name in parentheses may itself hold spaces or ')', so fields are counted from the last
  // ')'. The + 2 skips it and the space after it.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  double utime = 0, stime = 0;
  // From the state (field 3 of the line) on, utime is field 14 and stime field 15.
  for (int at = 3; at <= 15 && fields >> field; ++at) {
    if (at == 14) utime = std::stod(field);
    if (at == 15) stime = std::stod(field);
  }
  if (!fields) return std::nullopt;
  // Both counts are in clock ticks: 250 + 50 ticks at 100 a second give 3.0 s.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A new session, its group's nice value `text` (decimal, as /proc/self/autogroup takes
// it); nothing but system calls, so that a child may call it before its exec.
bool join_new_group(const std::string& text) {
  if (::setsid() < 0) return false;
  const int fd = ::open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

}  // namespace

bool own_scheduling_group(int nice) {
  // The sign of `nice` does not matter: 5 and -5 both write "-5", a raise.
  return join_new_group(std::to_string(-std::abs(nice)));
}

Program::Program(const fs::path& program, const std::vector<std::string>& args, const fs::path& out,
                 int session_nice)
    : out_(out) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into `words`, which must stay unchanged until the exec. All of this is built
  // before the fork, leaving the child little but system calls.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string nice_text = std::to_string(-std::abs(session_nice));
  // Truncating keeps wait_said from finding words of an earlier run. The descriptor closes at
  // exec, but its dup2 copies on 1 and 2 stay open.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + out.string());
  pid_ = ::fork();
  if (pid_ == 0) {
    if (session_nice >= 0) {
      join_new_group(nice_text);
      // Out of the driver's session, an interrupt of the driver no longer reaches it: the
      // driver's end ends it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the driver ended before prctl took effect, no signal would come; a parent of 1 shows
      // the child was already handed over.
      if (::getppid() == 1) ::_exit(127);
    }
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fd);
  if (pid_ < 0) throw std::runtime_error("cannot start " + program.string());
}

Program::~Program() {
  stop();
}

bool Program::alive() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Reaping frees the pid for reuse, so it is forgotten at once and no later signal can hit a
  // stranger.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

std::string Program::said() const {
  return slurp(out_);
}

bool Program::wait_said(const std::string& words, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Asked before the output is read, so that words written just before the program ended are
    // still found.
    const bool was_alive = alive();
    if (said().find(words) != std::string::npos) return true;
    if (!was_alive || Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<int> Program::stop() {
  // This guard matters: kill with -1 would signal every process the caller may signal.
  if (pid_ <= 0) return std::nullopt;
  ::kill(pid_, SIGTERM);
  const auto until = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // An end by signal is told as a shell does: TERM (15) gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return std::nullopt;
}

std::optional<double> cpu_seconds(pid_t pid) {
  return stat_seconds(slurp("/proc/" + std::to_string(pid) + "/stat"));
}

double resident_mib(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The figure is in kB: 204800 becomes 200 MiB.
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

Threads threads_named(pid_t pid, const std::string& prefix) {
  Threads out;
  std::error_code ec;
  // With `ec`, a process already gone yields an empty listing and zero totals instead of a throw.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string comm = slurp(task.path() / "comm");
    if (comm.rfind(prefix, 0) != 0) continue;
    // A thread that ended since the listing reads as empty and is not counted.
    if (const auto s = stat_seconds(slurp(task.path() / "stat"))) {
      ++out.count;
      out.cpu += *s;
    }
    // schedstat: nanoseconds on a processor, nanoseconds waiting on a run queue, slices.
    std::istringstream sched(slurp(task.path() / "schedstat"));
    double ran = 0, waited = 0;
    if (sched >> ran >> waited) out.waited += waited / 1e9;
  }
  return out;
}

double load_average() {
  std::istringstream avg(slurp("/proc/loadavg"));
  double one = 0;
  avg >> one;
  return one;
}

}  // namespace ks2::loaddriver
