// The immutable flag (`chattr +i`) held on a file for a test.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace ks2::test {

// The immutable flag set on `file` while it lives, and cleared again; `set` says whether the
// system let it be set (it takes a privileged user).
struct Immutable {
  explicit Immutable(const std::filesystem::path& file) : path(file) { set = flag(true); }
  ~Immutable() {
    if (set) flag(false);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool flag(bool on) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
  std::filesystem::path path;
  bool set = false;
};

}  // namespace ks2::test
