// A value built from a data file and rebuilt when the file's modification time moves (in
// either direction), shared by the tables of the rules library. Safe on any thread: the
// value is built under the cache's lock and handed out as a shared, never-changed snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/files.h"

namespace ks2::rules {

template <class T>
class FileCache {
 public:
  // Builds the value of the file at `path`; given the value in force before (maybe null),
  // which it may hand back to keep in force (a file that does not read, say).
  using Build =
      std::function<std::shared_ptr<const T>(const std::filesystem::path&, std::shared_ptr<const T>)>;
  struct Look {
    std::shared_ptr<const T> value;  // the value in force (null until a build gave one)
    bool present = false;            // the file's modification time could be read
  };

  Look look(const std::filesystem::path& path, const Build& build) {
    std::lock_guard lock(mutex_);
    const std::optional<std::int64_t> mtime = core::mtime_ns(path);
    if (!mtime) return {value_, false};
    if (!mtime_ || *mtime_ != *mtime) {
      mtime_ = mtime;
      value_ = build(path, value_);
    }
    return {value_, true};
  }

  void reset() {
    std::lock_guard lock(mutex_);
    mtime_.reset();
    value_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<std::int64_t> mtime_;
  std::shared_ptr<const T> value_;
};

}  // namespace ks2::rules
