// The devserver program run as a process of its own on a world and a state folder, for the
// tests that kill it: its port read from the line that says it listens; killed at once
// with kill() (SIGKILL), stopped with SIGTERM when it goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"

namespace ks2::test {

// The devserver program beside the test programs.
inline std::filesystem::path devserver_binary() {
  return std::filesystem::path(KS2_TEST_BINARY_DIR).parent_path() / "tools" / "devserver";
}

class ServerProcess {
 public:
  // `extra` goes after the world, state, port and round wait (say, "--save-delay" "0");
  // `env` ("NAME=value") is added to the program's environment; its standard error goes to
  // the file `errors`.
  ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& world,
                const std::filesystem::path& state, const std::vector<std::string>& extra = {},
                const std::vector<std::string>& env = {}, const std::filesystem::path& errors = "/dev/null") {
    using namespace std::chrono_literals;
    std::vector<std::string> args{binary.string(), "--world", world.string(), "--state", state.string(),
                                  "--port",        "0",       "--round-wait", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    const int quiet = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(quiet, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(quiet);
    std::string text;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const std::string mark = "listening on 127.0.0.1:";
    const auto at = text.find(mark);
    if (at != std::string::npos) port_ = std::stoi(text.substr(at + mark.size()));
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  // Whether the program stopped itself (SIGSTOP) within `wait`.
  bool wait_stopped(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
      if (got == pid_ && WIFSTOPPED(status)) return true;
      if (got == pid_) {
        pid_ = -1;  // it ended
        return false;
      }
      ::usleep(10'000);
    }
    return false;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace ks2::test
