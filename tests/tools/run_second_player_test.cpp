// scripts/run as a second player starts it while a first client of the same development
// server still plays: what it says of the account it logs in to. The build, the server and
// the first client are stand-ins (a `cmake` that builds nothing, a program named devserver
// that only lives, a client that prints its arguments), so only the script's own words and
// the arguments it hands the client are tried.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

namespace ks2 {
namespace {

namespace fs = std::filesystem;

// A child that lives until killed, named `name` in its command line; its pid.
pid_t living(const std::string& name) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("sleep", name.c_str(), "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void write_program(const fs::path& p, const std::string& body) {
  core::write_atomic(p, "#!/usr/bin/env bash\n" + body + "\n", {.sync = false});
  fs::permissions(p, fs::perms::owner_all);
}

TEST(RunScript, TheSecondPlayerIsToldWhatItLogsInTo) {
  test::TempDir dir;
  const fs::path bin = dir.path() / "bin", build = dir.path() / "build", state = dir.path() / "state";
  fs::create_directories(bin);
  fs::create_directories(build / "tools");
  fs::create_directories(build / "devworld");
  fs::create_directories(state);
  write_program(bin / "cmake", "exit 0");
  write_program(build / "tools" / "devworld", "exit 0");
  write_program(build / "ks2", "echo \"client: $*\"");
  core::write_atomic(build / "CMakeCache.txt", "", {.sync = false});
  core::write_atomic(build / "devworld" / "stamp", "", {.sync = false});
  const pid_t server = living("devserver"), first = living("ks2");
  core::write_atomic(state / "devserver.pid", std::to_string(server) + "\n", {.sync = false});
  core::write_atomic(state / "client.pid", std::to_string(first) + "\n", {.sync = false});
  struct Case {
    const char* what;
    std::string args, said, client;
  };
  const Case cases[] = {
      {"no arguments: the second account by itself", "", "(account dev2;", "--account dev2"},
      {"the server named: no account", "--server dev", "logs in to no account by itself (log in as dev2",
       "client: --server dev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string command =
        "PATH='" + bin.string() + ":'\"$PATH\" KS2_BUILD_DIR='" + build.string() + "' KS2_DEVSERVER_STATE='" +
        state.string() + "' KS2_SERVER= KS2_PACK_DIR= KS2_USER_DIR='" + (dir.path() / "user").string() +
        "' bash '" + (fs::path(KS2_SOURCE_ROOT) / "scripts" / "run").string() + "' " + c.args +
        " </dev/null 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("this one is the second player"), std::string::npos) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find(c.client), std::string::npos) << out;
    if (c.args.empty()) {
      EXPECT_EQ(out.find("no account"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("--account"), std::string::npos) << out;
      EXPECT_EQ(out.find("(account dev2;"), std::string::npos) << out;
    }
  }
  ::kill(server, SIGKILL);
  ::kill(first, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ::waitpid(first, nullptr, 0);
}

// --help prints the script's own words, then the client's options once the client is built,
// and neither builds nor checks packages nor starts anything.
TEST(RunScript, HelpBuildsNothingAndListsTheClientsOptionsOnceBuilt) {
  test::TempDir dir;
  const fs::path bin = dir.path() / "bin", build = dir.path() / "build", built = dir.path() / "built";
  fs::create_directories(bin);
  write_program(bin / "cmake", "touch '" + built.string() + "'");
  const auto help = [&] {
    const std::string command = "PATH='" + bin.string() + ":'\"$PATH\" KS2_BUILD_DIR='" + build.string() +
                                "' bash '" + (fs::path(KS2_SOURCE_ROOT) / "scripts" / "run").string() +
                                "' --help </dev/null 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (!p) return std::pair(-1, out);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = ::pclose(p);
    return std::pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  const auto [unbuilt_status, unbuilt] = help();
  EXPECT_EQ(unbuilt_status, 0) << unbuilt;
  EXPECT_NE(unbuilt.find("Builds the client and starts it"), std::string::npos) << unbuilt;
  EXPECT_NE(unbuilt.find("once it is built"), std::string::npos) << unbuilt;
  EXPECT_EQ(unbuilt.find("run: "), std::string::npos) << unbuilt;  // no stage begun
  EXPECT_FALSE(fs::exists(built)) << unbuilt;
  fs::create_directories(build);
  write_program(build / "ks2", "echo \"client: $*\"");
  const auto [built_status, listed] = help();
  EXPECT_EQ(built_status, 0) << listed;
  EXPECT_NE(listed.find("client: --help"), std::string::npos) << listed;
  EXPECT_FALSE(fs::exists(built)) << listed;
}

}  // namespace
}  // namespace ks2
