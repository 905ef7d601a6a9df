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
#include <vector>

namespace ks2::client::platform {

namespace fs = std::filesystem;

// A started program that this process may wait for. Exit codes are the program's own
// status, or minus the signal number when a signal ended it.
class Process {
 public:
  // Starts argv[0] (a path; the search path is not consulted) with the remaining words
  // as its arguments, in `cwd` when given. Nothing when the operating system refuses
  // (no such program, not executable, an empty list).
  static std::unique_ptr<Process> start(const std::vector<std::string>& argv,
                                        const std::optional<fs::path>& cwd = std::nullopt);

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A program still running when its handle goes is left to run.
  ~Process();

  pid_t pid() const { return pid_; }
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
  std::optional<int> code_;
};

// Starts a program that nobody waits for. False when the operating system refuses.
bool start_detached(const std::vector<std::string>& argv, const std::optional<fs::path>& cwd = std::nullopt);

}  // namespace ks2::client::platform
