#include "client/platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace ks2::client::platform {

namespace {

// posix_spawn's attribute and file-action objects, released whatever happens.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  bool actions_ok = false;
  bool attr_ok = false;

  SpawnSetup() {
    actions_ok = posix_spawn_file_actions_init(&actions) == 0;
    attr_ok = posix_spawnattr_init(&attr) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::optional<pid_t> spawn(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd) {
  if (argv.empty() || argv.front().empty()) return std::nullopt;
  SpawnSetup setup;
  if (!setup.actions_ok || !setup.attr_ok) return std::nullopt;
  // Only the three standard streams cross over.
  if (posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) != 0) return std::nullopt;
  if (cwd && posix_spawn_file_actions_addchdir_np(&setup.actions, cwd->c_str()) != 0) return std::nullopt;
  // The new program starts with default signal handling and an open signal mask.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0) return std::nullopt;
  return pid;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

std::unique_ptr<Process> Process::start(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd) {
  auto pid = spawn(argv, cwd);
  if (!pid) return nullptr;
  return std::unique_ptr<Process>(new Process(*pid));
}

Process::~Process() { (void)poll(); }

std::optional<int> Process::poll() {
  if (code_) return code_;
  int status = 0;
  pid_t r = 0;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    code_ = exit_code(status);
  } else if (r < 0) {
    code_ = -1;  // not our child any more (reaped elsewhere): it has ended
  }
  return code_;
}

std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (auto code = poll()) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
}

void Process::kill() {
  if (poll()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t r = 0;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  code_ = r == pid_ ? exit_code(status) : -1;
}

bool start_detached(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd) {
  return spawn(argv, cwd).has_value();
}

}  // namespace ks2::client::platform
