// scripts/run as a second player starts it while a first client of the same development
// server still plays: what it says of the account it logs in to; the last of two players
// to leave stops the server; --stop stops one left running. The build, the server and the
// clients are stand-ins (a `cmake` that builds nothing, a program named devserver that only
// lives, a client that prints its arguments or plays until told to quit), so only the
// script's own words, the arguments it hands the client and the server's life are tried.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

// `command`'s exit status and its output (both streams), once it ends.
std::pair<int, std::string> run_to_end(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " </dev/null 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Waits (up to two minutes, a guard against a hang only) until `done` holds.
template <class F>
bool until(F done) {
  for (int i = 0; i < 2400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Whether `pid` is a live program named devserver (one ended and not yet reaped is not).
bool devserver_lives(pid_t pid) {
  std::string cmdline;
  try {
    cmdline = core::read_file("/proc/" + std::to_string(pid) + "/cmdline");
  } catch (const std::exception&) {
    return false;
  }
  return ::kill(pid, 0) == 0 && cmdline.find("devserver") != std::string::npos;
}

// A stand-in build folder whose "build" does nothing, whose development server says it
// listens and lives until ended, and whose client plays until a file `quit` appears in its
// user folder (it writes `playing` there first).
struct StandIns {
  test::TempDir dir;
  fs::path bin = dir.path() / "bin", build = dir.path() / "build", state = dir.path() / "state";
  StandIns() {
    fs::create_directories(bin);
    fs::create_directories(build / "tools");
    fs::create_directories(build / "devworld");
    fs::create_directories(state);
    write_program(bin / "cmake", "exit 0");
    write_program(build / "tools" / "devworld", "exit 0");
    write_program(build / "tools" / "devserver",
                  "echo \"listening on 127.0.0.1:1\"\nexec -a devserver sleep 600");
    write_program(build / "ks2",
                  "mkdir -p \"$KS2_USER_DIR\" && touch \"$KS2_USER_DIR/playing\"\n"
                  "while [ ! -e \"$KS2_USER_DIR/quit\" ]; do sleep 0.05; done");
    core::write_atomic(build / "CMakeCache.txt", "", {.sync = false});
    core::write_atomic(build / "devworld" / "stamp", "", {.sync = false});
  }
  // scripts/run with `args`, its client's user folder `user` (none: the script's own choice).
  std::string run(const std::string& args, const std::string& user = {}) const {
    return "PATH='" + bin.string() + ":'\"$PATH\" KS2_BUILD_DIR='" + build.string() +
           "' KS2_DEVSERVER_STATE='" + state.string() + "' KS2_SERVER= KS2_PACK_DIR= " +
           (user.empty() ? std::string("KS2_USER_DIR=") : "KS2_USER_DIR='" + user + "'") + " bash '" +
           (fs::path(KS2_SOURCE_ROOT) / "scripts" / "run").string() + "' " + args;
  }
  // The pid the server's pid file names (0: none).
  pid_t server() const {
    try {
      return static_cast<pid_t>(std::stol(core::read_file(state / "devserver.pid")));
    } catch (const std::exception&) {
      return 0;
    }
  }
};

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

// The first player quits while the second plays: the server keeps running; then the second
// quits, the last client to leave, and the server stops (its pid file gone with it).
TEST(RunScript, TheLastClientToLeaveStopsTheServer) {
  StandIns s;
  const fs::path first_user = s.dir.path() / "user", second_user = s.state / "second-player";
  std::pair<int, std::string> first, second;
  std::jthread first_run, second_run;
  // Whatever fails, both clients quit and the server ends before the runs are waited for.
  struct Quit {
    const StandIns& s;
    fs::path a, b;
    ~Quit() {
      for (const fs::path& p : {a, b}) {
        std::error_code ec;
        fs::create_directories(p, ec);
        core::write_atomic(p / "quit", "", {.sync = false});
      }
      if (const pid_t pid = s.server(); pid > 0 && devserver_lives(pid)) ::kill(pid, SIGKILL);
    }
  } quit{s, first_user, second_user};
  first_run = std::jthread([&] { first = run_to_end(s.run("", first_user.string())); });
  ASSERT_TRUE(until([&] { return fs::exists(first_user / "playing"); })) << "the first client did not start";
  const pid_t server = s.server();
  ASSERT_GT(server, 0);
  ASSERT_TRUE(devserver_lives(server));
  second_run = std::jthread([&] { second = run_to_end(s.run("")); });
  ASSERT_TRUE(until([&] { return fs::exists(second_user / "playing"); }))
      << "the second client did not start";

  core::write_atomic(first_user / "quit", "", {.sync = false});
  first_run.join();
  EXPECT_EQ(first.first, 0) << first.second;
  EXPECT_NE(first.second.find("the development server keeps running"), std::string::npos) << first.second;
  EXPECT_TRUE(devserver_lives(server)) << "the second player still plays";

  core::write_atomic(second_user / "quit", "", {.sync = false});
  second_run.join();
  EXPECT_EQ(second.first, 0) << second.second;
  EXPECT_NE(second.second.find("this one is the second player"), std::string::npos) << second.second;
  EXPECT_NE(second.second.find("the last client left: stopping the development server"), std::string::npos)
      << second.second;
  EXPECT_TRUE(until([&] { return !devserver_lives(server); })) << "the server outlived both players";
  EXPECT_FALSE(fs::exists(s.state / "devserver.pid"));
}

// --stop stops the server this build folder runs, left with no client, and waits for it to
// end; with none running it says so. It builds nothing.
TEST(RunScript, StopEndsAServerLeftRunning) {
  StandIns s;
  const fs::path built = s.dir.path() / "built";
  write_program(s.bin / "cmake", "touch '" + built.string() + "'");
  write_program(s.build / "ks2", "echo \"client: $*\"");  // a run that takes --stop for the client's ends
  const pid_t server = living("devserver");
  // The stand-in is this process's child: reaped as it ends, as a server's parent would.
  std::jthread reaper([server] { ::waitpid(server, nullptr, 0); });
  core::write_atomic(s.state / "devserver.pid", std::to_string(server) + "\n", {.sync = false});
  const auto [status, out] = run_to_end(s.run("--stop"));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("stopping the development server (pid " + std::to_string(server)), std::string::npos)
      << out;
  EXPECT_NE(out.find("the development server stopped"), std::string::npos) << out;
  EXPECT_FALSE(devserver_lives(server)) << out;
  EXPECT_FALSE(fs::exists(s.state / "devserver.pid")) << out;
  const auto [again_status, again] = run_to_end(s.run("--stop"));
  EXPECT_EQ(again_status, 0) << again;
  EXPECT_NE(again.find("no development server runs on"), std::string::npos) << again;
  EXPECT_FALSE(fs::exists(built)) << "--stop builds nothing";
  if (devserver_lives(server)) ::kill(server, SIGKILL);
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
