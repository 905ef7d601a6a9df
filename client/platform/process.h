// Starting other programs. A program is always started from an argument list (never
// through a shell), and it inherits only the standard input, output and error streams:
// every other descriptor of this process is closed in the new one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"

namespace ks2::client::platform {

namespace fs = std::filesystem;

// How a started program's standard streams are joined (by default all three are this
// process's own). A piped stream's read end belongs to the Process and closes with it.
struct Streams {
  bool null_stdin = false;   // standard input from /dev/null
  bool pipe_stdout = false;  // standard output into a pipe that this process reads
  bool pipe_stderr = false;  // standard error into a pipe that this process reads
  bool null_stderr = false;  // standard error to /dev/null (when not piped)
};

// A started program that this process may wait for. Exit codes are the program's own
// status, or minus the signal number when a signal ended it.
class Process {
 public:
  // Starts argv[0] (a path; the search path is not consulted) with the remaining words
  // as its arguments, in `cwd` when given. Nothing when the operating system refuses
  // (no such program, not executable, an empty list); errno then tells why where the
  // operating system said.
  static std::unique_ptr<Process> start(const std::vector<std::string>& argv,
                                        const std::optional<fs::path>& cwd = std::nullopt);
  // The same with the streams joined as `streams` asks.
  static std::unique_ptr<Process> start(const std::vector<std::string>& argv,
                                        const std::optional<fs::path>& cwd, const Streams& streams);

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A program still running when its handle goes is left to run.
  ~Process();

  KS2_TEST_SEAM pid_t pid() const { return pid_; }
  // The read ends of the piped streams (close-on-exec), -1 when not piped.
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  // Nothing while the program runs; its exit code once it has ended.
  std::optional<int> poll();
  // Waits at most `limit` for the program to end; its exit code, or nothing when the
  // limit passed first (the program is then still running).
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Kills the program (if still running) and waits for it to go.
  void kill();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::optional<int> code_;
};

// The full path of the first executable file called `name` in the folders of the search
// path (PATH); nothing when there is none.
std::optional<fs::path> find_program(std::string_view name);

// Starts a program that nobody waits for. False when the operating system refuses.
bool start_detached(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd = std::nullopt);

}  // namespace ks2::client::platform
