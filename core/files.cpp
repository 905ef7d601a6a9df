#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/error.h"

namespace ks2::core {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string read_file(const fs::path& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    int e = errno;
    if (e == ENOENT) throw NotFoundError("no such file: " + path.string());
    throw io_error("cannot open " + path.string(), e);
  }
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) throw io_error("cannot examine " + path.string(), errno);
  if (S_ISDIR(st.st_mode)) throw io_error("cannot read " + path.string(), EISDIR);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw io_error("cannot read " + path.string(), errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<std::string> try_read_file(const fs::path& path) {
  try {
    return read_file(path);
  } catch (const Error&) {
    return std::nullopt;
  }
}

void write_atomic(const fs::path& path, std::string_view bytes, const AtomicWriteOptions& options) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (options.create_dirs) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec && !fs::is_directory(dir)) throw IoError("cannot create " + dir.string() + ": " + ec.message(), ec.value());
  }
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd f;
  f.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (f.fd < 0) throw io_error("cannot create a temporary file beside " + path.string(), errno);
  const auto step = [&](WriteStep s) {
    if (options.on_step) options.on_step(s);
  };
  step(WriteStep::TempCreated);
  auto fail = [&](const std::string& what, int e) {
    ::unlink(tmpl.c_str());
    return io_error(what + " " + path.string(), e);
  };
  if (::fchmod(f.fd, static_cast<mode_t>(options.mode)) != 0) throw fail("cannot set the mode of", errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(f.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail("cannot write", errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (options.sync && ::fsync(f.fd) != 0) throw fail("cannot sync", errno);
  if (::close(f.fd) != 0) {
    f.fd = -1;
    throw fail("cannot close", errno);
  }
  f.fd = -1;
  step(WriteStep::Written);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) throw fail("cannot replace", errno);
  if (options.sync) {
    Fd d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) ::fsync(d.fd);
  }
  step(WriteStep::Renamed);
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(st.st_size)};
}

std::optional<std::int64_t> mtime_ns(const fs::path& path) {
  auto s = file_stamp(path);
  if (!s) return std::nullopt;
  return s->mtime_ns;
}

}  // namespace ks2::core
