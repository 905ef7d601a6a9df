/*
 * Starts programs with posix_spawn and follows them by pid. Both start() forms and
 * start_detached() go through spawn(), which turns the wanted streams into file actions that the
 * new process carries out in order before the program runs. A Process learns of the end through
 * waitpid, in poll() or kill(), and code_ keeps the answer because a child can be reaped only
 * once. Nothing here locks, so calls on one Process must not overlap.
 */
#include "client/platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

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

// A pipe whose two ends are closed when it goes (unless taken).
struct Pipe {
  // -1 marks an end that was never opened or has been taken, so the destructor closes only what is
  // still held.
  int fd[2] = {-1, -1};
  // Close-on-exec keeps a program started by other means from inheriting the write end, which
  // would hold back end-of-file for the reader.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  int take_read() { return std::exchange(fd[0], -1); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

std::optional<pid_t> spawn(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd,
                           const Streams& streams = {}, Pipe* out = nullptr, Pipe* err = nullptr) {
  if (argv.empty() || argv.front().empty()) return std::nullopt;
  SpawnSetup setup;
  if (!setup.actions_ok || !setup.attr_ok) return std::nullopt;
  if (streams.null_stdin &&
      posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0) != 0)
    return std::nullopt;
  if (out && posix_spawn_file_actions_adddup2(&setup.actions, out->fd[1], 1) != 0) return std::nullopt;
  if (err) {
    if (posix_spawn_file_actions_adddup2(&setup.actions, err->fd[1], 2) != 0) return std::nullopt;
  } else if (streams.null_stderr &&
             posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0) != 0) {
    return std::nullopt;
  }
  // Only the three standard streams cross over.
  if (posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) != 0) return std::nullopt;
  // File actions run before the program is loaded, so a relative argv[0] is looked up from `cwd`,
  // not from this process's working folder.
  if (cwd && posix_spawn_file_actions_addchdir_np(&setup.actions, cwd->c_str()) != 0) return std::nullopt;
  // The new program starts with default signal handling and an open signal mask.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  // Exec keeps ignored signals ignored and blocked ones blocked; without this the program would
  // inherit both from the calling thread.
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno.
  if (const int rc = posix_spawn(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ); rc != 0) {
    errno = rc;  // the caller may report why
    return std::nullopt;
  }
  return pid;
}

// Exit status 3 gives 3; an end by SIGKILL gives -9.
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

std::unique_ptr<Process> Process::start(const std::vector<std::string>& argv,
                                        const std::optional<fs::path>& cwd) {
  auto pid = spawn(argv, cwd);
  if (!pid) return nullptr;
  return std::unique_ptr<Process>(new Process(*pid));
}

std::unique_ptr<Process> Process::start(const std::vector<std::string>& argv,
                                        const std::optional<fs::path>& cwd, const Streams& streams) {
  // Both pipes close themselves on every early return, so a failed start leaks no descriptor.
  Pipe out, err;
  if (streams.pipe_stdout && !out.open()) return nullptr;
  if (streams.pipe_stderr && !err.open()) return nullptr;
  auto pid =
      spawn(argv, cwd, streams, streams.pipe_stdout ? &out : nullptr, streams.pipe_stderr ? &err : nullptr);
  if (!pid) return nullptr;
  std::unique_ptr<Process> p(new Process(*pid));
  // For a stream that was not piped this hands over -1, the value stdout_fd() and stderr_fd()
  // promise.
  p->out_fd_ = out.take_read();
  p->err_fd_ = err.take_read();
  return p;  // the write ends close here: the program holds the only ones
}

// The poll reaps a program that has already ended, so that it does not linger as a zombie.
Process::~Process() {
  (void)poll();
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// With WNOHANG, waitpid answers 0 while the program runs, which leaves code_ empty. Once code_ is
// set the pid is never asked about again: after reaping, the system may give that number to
// another process.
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

// Polls with growing pauses of 1, 2, 4, 8, 16, 32 and then 50 ms. The poll comes before the
// deadline check, so a zero limit still looks once, and an end during the last pause is still
// reported.
std::optional<int> Process::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (auto code = poll()) return code;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // The last pause is cut to the time left, so the wait does not overrun by a whole pause.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
}

// The poll first is what makes the signal hit the right process: a child not yet reaped keeps its
// pid, even if it ends just before the signal. The blocking wait then collects its real status.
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

// A name with a slash is refused, since it would be a path rather than something to search for. An
// empty PATH entry means the working folder: "/usr/bin::/opt/x" tries /usr/bin, then ".", then
// /opt/x.
std::optional<fs::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
    std::error_code ec;
    // Folders usually carry the execute bit too, so access() alone would accept one.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return fs::absolute(candidate, ec);
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Uses the default streams, so the program shares this process's three. True says only that it was
// started, not how it fares.
bool start_detached(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd) {
  return spawn(argv, cwd).has_value();
}

}  // namespace ks2::client::platform
