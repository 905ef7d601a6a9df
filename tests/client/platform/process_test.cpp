/*
 * Starts small system programs and judges them by what they leave behind: an exit code, a file in
 * a temporary folder or bytes on a pipe. A started process answers wait_for and poll with nothing
 * while it runs, then with its exit code, or the negated signal number if a signal ended it. A
 * start that fails gives an empty result at once, with the reason in errno.
 */
#include "client/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, ExitCodeAndWorkingFolder) {
  test::TempDir dir;
  auto p = Process::start({"/bin/sh", "-c", "pwd > where; exit 3"}, dir.path());
  ASSERT_TRUE(p);
  // The minute is a ceiling for a slow machine, not a delay. The code has to be remembered, since
  // the system hands out a child's exit status only once and poll asks for it again.
  EXPECT_EQ(p->wait_for(60s), 3);
  EXPECT_EQ(p->poll(), 3);
  EXPECT_EQ(core::read_file(dir / "where"), fs::canonical(dir.path()).string() + "\n");
}

TEST(Process, ArgumentsArriveAsWordsWithoutAShell) {
  test::TempDir dir;
  // Each word arrives whole: no splitting, no expansion of $, ; or quotes.
  auto p = Process::start(
      {"/bin/sh", "-c", "printf '%s|' \"$@\" > out", "sh", "a b", "$HOME", "x;y", "'q'", ""}, dir.path());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait_for(60s), 0);
  // The word "sh" becomes $0 and is not printed. printf repeats its format for each word, so the
  // empty last one shows as the second of two closing bars.
  EXPECT_EQ(core::read_file(dir / "out"), "a b|$HOME|x;y|'q'||");
}

TEST(Process, OnlyStandardStreamsAreInherited) {
  test::TempDir dir;
  const fs::path file = dir.write("held", "x");
  const int fd = ::open(file.c_str(), O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  ASSERT_TRUE(fs::exists("/proc/self/fd/" + std::to_string(fd)));
  // Exit code 7 means that the descriptor is open in the child, 0 that it is not.
  const std::string probe = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && exit 7; exit 0";
  auto p = Process::start({"/bin/sh", "-c", probe});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait_for(60s), 0);
  ::close(fd);
}

TEST(Process, RefusedStarts) {
  test::TempDir dir;
  EXPECT_FALSE(Process::start({}));
  EXPECT_FALSE(Process::start({""}));
  EXPECT_FALSE(Process::start({(dir / "missing").string()}));
  EXPECT_FALSE(Process::start({"sh", "-c", "true"}));  // the search path is not consulted
  EXPECT_FALSE(Process::start({"/bin/true"}, dir / "no-such-folder"));
  const fs::path plain = dir.write("plain", "not a program");
  // A detached start must report the refusal as well, since its caller gets no process to ask
  // later.
  EXPECT_FALSE(start_detached({plain.string()}));
  EXPECT_TRUE(start_detached({"/bin/true"}, dir.path()));
}

TEST(Process, TimeLimitAndKill) {
  auto p = Process::start({"/bin/sleep", "30"});
  ASSERT_TRUE(p);
  // Running out of time only ends the wait; the program sleeps on, as the poll after it shows.
  EXPECT_EQ(p->wait_for(20ms), std::nullopt);
  EXPECT_EQ(p->poll(), std::nullopt);
  p->kill();
  // Asked straight after kill, with no wait between: kill must not return before the end of the
  // process can be reported.
  EXPECT_EQ(p->poll(), -SIGKILL);
}

TEST(Process, PipedAndSilencedStreams) {
  // Input from /dev/null, output and errors piped; the pipes are drained past what a pipe
  // holds without blocking the program.
  Streams streams;
  streams.null_stdin = true;
  streams.pipe_stdout = true;
  streams.pipe_stderr = true;
  // With /dev/null as input, read meets the end at once and "got" is never printed. The 200000
  // bytes exceed the 64 KiB a Linux pipe holds by default, so the shell reaches its last printf
  // only while the test is reading.
  auto p = Process::start(
      {"/bin/sh", "-c", "read x && echo got; /usr/bin/head -c 200000 /dev/zero >&2; printf out"},
      std::nullopt, streams);
  ASSERT_TRUE(p);
  ASSERT_GE(p->stdout_fd(), 3);
  ASSERT_GE(p->stderr_fd(), 3);
  EXPECT_TRUE(::fcntl(p->stdout_fd(), F_GETFD) & FD_CLOEXEC);
  std::string out;
  std::size_t err = 0;
  char buf[4096];
  // Errors are drained first because they block the program, while the three bytes of "out" fit in
  // their pipe unread. Each loop ends only when no process holds the write end, this one included.
  // Waiting before reading would stall both sides.
  for (ssize_t n; (n = ::read(p->stderr_fd(), buf, sizeof buf)) > 0;) err += static_cast<std::size_t>(n);
  for (ssize_t n; (n = ::read(p->stdout_fd(), buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(p->wait_for(60s), 0);
  EXPECT_EQ(out, "out");
  EXPECT_EQ(err, 200000u);

  // Errors silenced: nothing arrives on a pipe that is not asked for.
  Streams quiet;
  quiet.pipe_stdout = true;
  quiet.null_stderr = true;
  auto q = Process::start({"/bin/sh", "-c", "echo noise >&2; printf ok"}, std::nullopt, quiet);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->stderr_fd(), -1);
  std::string got;
  for (ssize_t n; (n = ::read(q->stdout_fd(), buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "ok");
  EXPECT_EQ(q->wait_for(60s), 0);

  // A refused start says why.
  errno = 0;
  EXPECT_FALSE(Process::start({"/no/such/program"}, std::nullopt, streams));
  EXPECT_EQ(errno, ENOENT);
}

TEST(Process, FindProgramLooksOnTheSearchPath) {
  test::TempDir dir;
  const fs::path tool = dir.write("bin/tool", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  dir.write("other/plain", "x");  // not executable
  test::ScopedEnv path("PATH", (dir / "other").string() + ":" + (dir / "bin").string());
  // The tool is in the second folder of the path, so the search must go on past the first.
  EXPECT_EQ(find_program("tool"), tool);
  EXPECT_EQ(find_program("plain"), std::nullopt);
  EXPECT_EQ(find_program("missing"), std::nullopt);
  EXPECT_EQ(find_program("bin/tool"), std::nullopt);
  EXPECT_EQ(find_program(""), std::nullopt);
}

}  // namespace
}  // namespace ks2::client::platform
