#include "client/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
  EXPECT_EQ(p->wait_for(60s), 3);
  EXPECT_EQ(p->poll(), 3);
  EXPECT_EQ(core::read_file(dir / "where"), fs::canonical(dir.path()).string() + "\n");
}

TEST(Process, ArgumentsArriveAsWordsWithoutAShell) {
  test::TempDir dir;
  // Each word arrives whole: no splitting, no expansion of $, ; or quotes.
  auto p = Process::start({"/bin/sh", "-c", "printf '%s|' \"$@\" > out", "sh", "a b", "$HOME", "x;y", "'q'", ""},
                          dir.path());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait_for(60s), 0);
  EXPECT_EQ(core::read_file(dir / "out"), "a b|$HOME|x;y|'q'||");
}

TEST(Process, OnlyStandardStreamsAreInherited) {
  test::TempDir dir;
  const fs::path file = dir.write("held", "x");
  const int fd = ::open(file.c_str(), O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  ASSERT_TRUE(fs::exists("/proc/self/fd/" + std::to_string(fd)));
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
  EXPECT_FALSE(start_detached({plain.string()}));
  EXPECT_TRUE(start_detached({"/bin/true"}, dir.path()));
}

TEST(Process, TimeLimitAndKill) {
  auto p = Process::start({"/bin/sleep", "30"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait_for(20ms), std::nullopt);
  EXPECT_EQ(p->poll(), std::nullopt);
  p->kill();
  EXPECT_EQ(p->poll(), -SIGKILL);
}

}  // namespace
}  // namespace ks2::client::platform
