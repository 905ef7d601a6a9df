// Running the real program under a virtual X server for tests: the tools it needs, the
// pictures it saves, and a shell script run inside xvfb-run.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ks2::test {

// Whether `tool` is on the search path.
bool on_path(const std::string& tool);
// Why a run of `binary` under a virtual X server cannot be made here (the program is not
// built, xvfb-run or xdotool is missing); nothing when it can.
std::optional<std::string> xvfb_missing(const std::filesystem::path& binary);
// Holds a folder of saved pictures for one test: the tests that count what the program
// saves there take it first (an exclusive file lock, across processes), so that tests
// run side by side never count each other's pictures.
class PicturesLock {
 public:
  explicit PicturesLock(const std::filesystem::path& folder);
  ~PicturesLock();
  PicturesLock(const PicturesLock&) = delete;
  PicturesLock& operator=(const PicturesLock&) = delete;

 private:
  int fd_ = -1;
};

// The CAP*.png pictures in `dir`, in name order (which is time order).
std::set<std::filesystem::path> pictures(const std::filesystem::path& dir);

// The development run's screenshots folder, held for one test: takes the folder's lock,
// remembers the pictures already there, and on leaving removes the pictures made since
// (and the folder, when the test made it).
class DevPictures {
 public:
  DevPictures();
  ~DevPictures();
  DevPictures(const DevPictures&) = delete;
  DevPictures& operator=(const DevPictures&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::size_t count_before() const { return before_.size(); }
  // The pictures made since, in name order (CAP<epoch> names sort in time order).
  std::vector<std::filesystem::path> made() const;

 private:
  std::filesystem::path folder_;
  PicturesLock lock_;
  bool had_folder_;
  std::set<std::filesystem::path> before_;
};
// A walk: a script for run_in_xvfb, run with the arguments (program, pictures folder,
// pictures there before). The head starts the program, waits for its window, gives it the
// focus and defines `shot SECONDS` (wait, press F8, wait for the picture); the steps come
// next; the tail checks that the program is still up, ends it with TERM and prints
// "ks2 exit" and its status.
// `env` holds variables the program is started with (name, value), `args` its arguments
// (such as "--world").
using WalkEnv = std::vector<std::pair<std::string, std::string>>;
std::string walk_script(const std::string& steps, const WalkEnv& env = {}, const std::vector<std::string>& args = {});
// Runs walk_script(steps, env, args) under a virtual X server; the exit status, the
// script's output in `out`.
int run_walk(const std::filesystem::path& scratch, const std::filesystem::path& binary, const DevPictures& shots,
             const std::string& steps, std::string& out, const WalkEnv& env = {},
             const std::vector<std::string>& args = {});

// Runs `bash script args...` inside `xvfb-run` (a 1280 x 1024 screen, the x11 video
// driver, the dummy audio driver, no leak check in sanitizer builds, 120 seconds at
// most), its output to `out`; the exit status as std::system gives it.
int run_in_xvfb(const std::filesystem::path& script, const std::vector<std::string>& args,
                const std::filesystem::path& out);

}  // namespace ks2::test
