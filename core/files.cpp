/*
 * Reads whole files, replaces them through a temporary file and a rename, and wraps the raw calls
 * that a file held open needs. write_atomic hands its bytes as a single piece to
 * write_atomic_pieces, which does the work. temp_prefix ties that writer to
 * remove_write_leftovers, which recognises abandoned temporaries by their names. The writing calls
 * first ask fault_for, which reads the state a living WriteFault shares under fault_mutex, so a
 * simulated failure takes the same error path as a real one.
 */
#include "core/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/error.h"
#include "core/files_held.h"
#include "core/files_pieces.h"

namespace ks2::core {

namespace {

// Owns a descriptor, so that a throw still closes it; -1 means nothing is owned. Code that closes
// it by hand must set -1, or the destructor could close a number already reused elsewhere.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The name of write_atomic's temporary files before mkostemp's six characters.
std::string temp_prefix(const fs::path& path) {
  return "." + path.filename().string() + ".";
}

// Must equal the count of X's in the template of write_atomic_pieces.
constexpr std::size_t TEMP_SUFFIX = 6;

// The fault a test put in place: the folder it covers and the error it answers.
std::atomic<bool> fault_set{false};
std::mutex fault_mutex;
fs::path fault_folder;
int fault_error = 0;

// The error a write to `path` must fail with now, or 0.
int fault_for(const fs::path& path) {
  // Without a fault, writes pay for one atomic load and never take the mutex.
  if (!fault_set.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(fault_mutex);
  std::error_code ec;
  const fs::path file = fs::absolute(path, ec).lexically_normal();
  // Compares whole path components: a fault on /tmp/a covers /tmp/a/x.json but not /tmp/ab/x.json.
  const auto [end, _] = std::mismatch(fault_folder.begin(), fault_folder.end(), file.begin(), file.end());
  return end == fault_folder.end() ? fault_error : 0;
}

}  // namespace

WriteFault::WriteFault(fs::path folder, int error) {
  std::lock_guard lock(fault_mutex);
  std::error_code ec;
  fault_folder = fs::absolute(folder, ec).lexically_normal();
  // "/tmp/a/" normalises to a path whose last component is empty, which would match no file below
  // it, so that component is dropped.
  if (!fault_folder.empty() && fault_folder.filename().empty()) fault_folder = fault_folder.parent_path();
  fault_error = error;
  fault_set.store(true, std::memory_order_release);
}

WriteFault::~WriteFault() {
  std::lock_guard lock(fault_mutex);
  fault_set.store(false, std::memory_order_release);
  fault_folder.clear();
  // A thread that saw the flag before it was cleared may take the lock after this; the zero error
  // tells it there is no fault.
  fault_error = 0;
}

long write_some(int fd, const fs::path& path, const void* data, std::size_t size) {
  if (const int e = fault_for(path)) {
    errno = e;
    return -1;
  }
  return ::write(fd, data, size);
}

long write_held(int fd, const fs::path& path, const void* data, std::size_t size) {
  if (const int e = fault_for(path); e != 0 && e != ENOSPC) {
    errno = e;
    return -1;
  }
  return ::write(fd, data, size);
}

int sync_data(int fd, const fs::path& path) {
  if (const int e = fault_for(path)) {
    errno = e;
    return -1;
  }
  return ::fdatasync(fd);
}

int hold_room(int fd, const fs::path& path, std::uint64_t at, std::uint64_t size) {
  if (const int e = fault_for(path)) {
    errno = e;
    return -1;
  }
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(size));
}

std::string read_file(const fs::path& path) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) {
    // Kept at once, since building the message may change errno.
    int e = errno;
    if (e == ENOENT) throw NotFoundError("no such file: " + path.string());
    throw io_error("cannot open " + path.string(), e);
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw io_error("cannot examine " + path.string(), errno);
  // Opening a folder read-only succeeds, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) throw io_error("cannot read " + path.string(), EISDIR);
  std::string out;
  // The size is only a hint: a file may grow, or report 0 and still have content, so the loop
  // reads until end of file.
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
  write_atomic_pieces(path, std::span<const std::string_view>(&bytes, 1), options);
}

void write_atomic_pieces(const fs::path& path, std::span<const std::string_view> pieces,
                         const AtomicWriteOptions& options) {
  // Asked before anything is created, so a simulated failure leaves no new folder or temporary
  // file.
  if (const int e = fault_for(path)) throw io_error("cannot write " + path.string(), e);
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (options.create_dirs) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // An error is forgiven when the folder exists all the same, for instance because another
    // process has just made it.
    if (ec && !fs::is_directory(dir))
      throw IoError("cannot create " + dir.string() + ": " + ec.message(), ec.value());
  }
  // Beside the target, because rename cannot move a file between file systems.
  std::string tmpl = (dir / (temp_prefix(path) + "XXXXXX")).string();
  Fd f;
  f.fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (f.fd < 0) throw io_error("cannot create a temporary file beside " + path.string(), errno);
  const auto step = [&](WriteStep s) {
    if (options.on_step) options.on_step(s);
  };
  step(WriteStep::TempCreated);
  // `e` is a copy of errno taken before unlink, which may overwrite it.
  auto fail = [&](const std::string& what, int e) {
    ::unlink(tmpl.c_str());
    return io_error(what + " " + path.string(), e);
  };
  if (::fchmod(f.fd, static_cast<mode_t>(options.mode)) != 0) throw fail("cannot set the mode of", errno);
  // Empty pieces are left out: with only those remaining, writev would return 0 and `at` would
  // never advance. If none is left, the loop is skipped and the file is empty.
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (const std::string_view piece : pieces)
    if (!piece.empty()) iov.push_back({const_cast<char*>(piece.data()), piece.size()});
  std::size_t at = 0;
  while (at < iov.size()) {
    if (const int e = fault_for(path)) throw fail("cannot write", e);
    // writev refuses more than IOV_MAX entries, so longer lists go out in batches.
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - at, IOV_MAX));
    const long n = ::writev(f.fd, &iov[at], count);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail("cannot write", errno);
    }
    // A short write goes on from the byte it stopped at.
    auto left = static_cast<std::size_t>(n);
    // With pieces of 10 and 20 bytes and 14 written, the first is used up (`left` 4, `at` 1) and
    // the second resumes 4 bytes in, with 16 to go.
    while (left > 0) {
      if (left >= iov[at].iov_len) {
        left -= iov[at].iov_len;
        ++at;
      } else {
        iov[at].iov_base = static_cast<char*>(iov[at].iov_base) + left;
        iov[at].iov_len -= left;
        left = 0;
      }
    }
  }
  // Must come before the rename, or a crash could leave the target's name on a file whose bytes
  // never reached the disk.
  if (options.sync && ::fsync(f.fd) != 0) throw fail("cannot sync", errno);
  if (::close(f.fd) != 0) {
    // Linux releases the descriptor even when close fails, so it must not be closed again.
    f.fd = -1;
    throw fail("cannot close", errno);
  }
  f.fd = -1;
  step(WriteStep::Written);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) throw fail("cannot replace", errno);
  // Makes the rename itself durable. A failure is not reported, as the target has already been
  // replaced.
  if (options.sync) {
    Fd d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0) ::fsync(d.fd);
  }
  step(WriteStep::Renamed);
}

PrivateDir make_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  PrivateDir out;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return out;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;
  out.ok = true;
  // 0755 has bits within 077, so it is narrowed and reported as 0755; 0700 is left alone. A failed
  // chmod leaves `narrowed_from` empty but `ok` true.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) == 0)
    out.narrowed_from = static_cast<unsigned>(st.st_mode & 07777);
  return out;
}

std::size_t remove_write_leftovers(const fs::path& path) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temp_prefix(path);
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For accounts.json, ".accounts.json.aB3xYz" fits, while ".accounts.json.backup1" is one
    // character too long.
    if (name.size() != prefix.size() + TEMP_SUFFIX || !name.starts_with(prefix)) continue;
    const bool made_by_mkstemp =
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    std::error_code kind;
    if (!made_by_mkstemp || !it->is_regular_file(kind)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  std::error_code ignored;
  return file_stamp(path, ignored);
}

std::optional<FileStamp> file_stamp(const fs::path& path, std::error_code& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  error.clear();
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(st.st_size)};
}

fs::path aside_path(const fs::path& file) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return fs::path(file.string() + ".bad-" + stamp);
}

}  // namespace ks2::core
