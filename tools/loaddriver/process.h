// The development server as a program of its own, started and read from outside: its
// output in a file, its CPU time, its resident size and its threads' CPU by name, all from
// /proc/<pid>.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks2::loaddriver {

namespace fs = std::filesystem;

// A program started with both its output streams into `out`, its input from /dev/null;
// sent TERM when stopped or dropped (KILL when it has not ended 15 s later). With
// `session_nice` 0 or more it runs in a session of its own whose scheduling group is raised
// that many nice steps (0: the ordinary weight, as a program started from its own terminal
// gets), where the system allows it; below 0 it stays in the caller's session.
class Program {
 public:
  Program(const fs::path& program, const std::vector<std::string>& args, const fs::path& out,
          int session_nice = -1);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool alive();
  // What it wrote so far.
  std::string said() const;
  // Waits up to `seconds` for `words` in what it writes; false when they did not come (or it
  // ended first).
  bool wait_said(const std::string& words, double seconds);
  // Ends it; its exit status (nothing when it had to be killed or was already reaped).
  std::optional<int> stop();

 private:
  pid_t pid_ = -1;
  fs::path out_;
};

// The process's user and system seconds (nothing once it is gone).
std::optional<double> cpu_seconds(pid_t pid);
// The process's resident size in MiB (0 once it is gone).
double resident_mib(pid_t pid);

// The threads of `pid` whose name begins with `prefix`: how many, their CPU seconds, and
// the seconds they were ready to run but waited for a processor (a busy machine's share).
struct Threads {
  int count = 0;
  double cpu = 0;
  double waited = 0;
};
Threads threads_named(pid_t pid, const std::string& prefix);
// The machine's load average over the last minute (0 when it does not read).
double load_average();

// Where the system schedules each session as a group of its own (Linux's autogroups), a
// thread's nice weighs only against the threads of its own session, and the machine's time
// is shared out by session first: one session of a thousand threads gets no more than one
// of three. Makes the calling process the leader of a new session, whose group is raised
// `nice` steps above the ordinary weight. False when it cannot (a process group's leader
// cannot start a session; raising may not be allowed): it runs where it was. Safe to call
// between fork and exec.
bool own_scheduling_group(int nice);

}  // namespace ks2::loaddriver
