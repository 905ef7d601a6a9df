// Reading and writing whole files. Every file the program writes goes through
// write_atomic: a unique temporary file beside the target, flushed and synced, then
// renamed over it, so a reader sees either the old file or the new one, whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ks2::core {

namespace fs = std::filesystem;

// The whole file as raw bytes. Throws NotFoundError when it does not exist, IoError
// (with errno) on any other failure.
std::string read_file(const fs::path& path);
// Like read_file, but nothing for any failure.
std::optional<std::string> try_read_file(const fs::path& path);

// The steps of an atomic write, for tests that stop a writer between them.
enum class WriteStep {
  TempCreated,  // the empty temporary file exists
  Written,      // its bytes are written (and synced when asked)
  Renamed,      // it has replaced the target
};

struct AtomicWriteOptions {
  // Create missing parent folders first.
  bool create_dirs = true;
  // Permission bits of the new file, set as they are (the umask does not narrow them):
  // private to the user unless a caller opens it to others.
  unsigned mode = 0600;
  // fsync the file and its folder (off only for scratch files in tests and caches).
  bool sync = true;
  // Called after each step (tests only: a child process killed there shows what a crash
  // at that moment leaves behind).
  std::function<void(WriteStep)> on_step;
};

// Writes `bytes` as the whole of `path` through a unique temporary file in the same
// folder and an atomic rename. Throws IoError; a failed write leaves no temporary file
// and the target as it was.
void write_atomic(const fs::path& path, std::string_view bytes, const AtomicWriteOptions& options = {});

// Makes `dir` (and any missing parents) exist, the last folder made 0700, and narrows it to
// 0700 when it is the user's own and others may enter it. `ok` says whether `dir` is a
// folder afterwards; `narrowed_from` holds the permission bits it had when it was narrowed.
struct PrivateDir {
  bool ok = false;
  std::optional<unsigned> narrowed_from;
};
PrivateDir make_private_dir(const fs::path& dir);

// Removes the temporary files that write_atomic left beside `path` when the process died
// between creating one and renaming it (".<name>.XXXXXX"); the target itself is never
// touched. Returns how many were removed. Call it only where no other writer of the same
// file can be mid-write (a store's first load).
std::size_t remove_write_leftovers(const fs::path& path);

// Where a file that does not read is kept, beside it: "<file>.bad-<UTC date and time>"
// (stamped to the second, e.g. "accounts.json.bad-20261228-021500").
fs::path aside_path(const fs::path& file);

// A file's version: modification time in nanoseconds and size in bytes; nothing when
// the file cannot be examined.
struct FileStamp {
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> file_stamp(const fs::path& path);
// The same, setting `error` to why the file cannot be examined (cleared on success), so
// that a caller can tell a missing file from one it may not look at.
std::optional<FileStamp> file_stamp(const fs::path& path, std::error_code& error);

// write(2) and fdatasync(2) on a file the caller holds open at `path` (an append-only
// journal), as the system answers them: -1 with errno set on failure.
long write_some(int fd, const fs::path& path, const void* data, std::size_t size);
int sync_data(int fd, const fs::path& path);
// fallocate(2) of `size` bytes from `at` on that file, its size kept (room held ahead of its
// end), as the system answers it: -1 with errno set on failure.
int hold_room(int fd, const fs::path& path, std::uint64_t at, std::uint64_t size);

// A stand-in for a full or broken disk, for tests: while one lives, every write the
// functions above make (write_atomic, write_some, sync_data, hold_room) to a file under `folder`
// fails with `error` and nothing is written. One at a time; safe on any thread.
class WriteFault {
 public:
  explicit WriteFault(fs::path folder, int error);
  ~WriteFault();
  WriteFault(const WriteFault&) = delete;
  WriteFault& operator=(const WriteFault&) = delete;
};

}  // namespace ks2::core
