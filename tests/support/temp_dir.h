// Test helpers: a scratch folder removed at the end, a scoped environment variable,
// and a capture of what the loggers say.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks2::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }
  // Writes a file (creating folders), returning its path.
  fs::path write(const fs::path& rel, const std::string& bytes) const;

 private:
  fs::path path_;
};

// Sets (or, with nothing, unsets) an environment variable for the scope's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Holds every file descriptor the process may open, under a lowered limit, while it
// lives: any open() meanwhile fails with "too many open files".
class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  std::uint64_t old_soft_ = 0;
  std::vector<int> held_;
};

// Records every log line of every ks2 logger while it lives.
class LogCapture {
 public:
  struct Line {
    std::string logger;
    std::string level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  std::vector<Line> lines() const;
  // True when some line of `logger` (any logger when empty) contains `fragment`.
  bool contains(const std::string& fragment, const std::string& logger = "") const;
  // Forgets the lines so far, and the pacing of the lines that made them.
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace ks2::test
