// The unpacked-member cache (big LZMA members unpacked once per user into plain files
// that every client maps read-only) and the prefetch workers.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "client/assets/vfs.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::assets::vfs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.vfs");
}

// Matches the form unpacked_name() writes: eight lower-case hex digits, "-", the size in digits,
// "-", and at least one more character. The shortest is 8 + 1 + 1 + 1 + 1 = 12 characters, as in
// "0a1b2c3d-5-x".
bool is_copy_name(std::string_view n) {
  if (n.size() < 12) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    char c = n[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (n[8] != '-') return false;
  std::size_t i = 9;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
  return i > 9 && i + 1 < n.size() && n[i] == '-';
}

// A temporary file of this cache ("<copy name>.<pid>.<thread>.tmp") whose writer is gone:
// its process no longer runs, or it is a day old.
bool stale_temporary(const fs::directory_entry& entry, std::string_view name) {
  if (!core::text::ends_with(name, ".tmp") || !is_copy_name(name)) return false;
  std::string_view rest = name.substr(0, name.size() - 4);
  // The member name may hold dots itself, so the two last ones are searched from the end: in
  // "0a1b2c3d-300000-x.png.4321.77.tmp" the thread is 77 and the process 4321. is_copy_name has
  // ruled out a dot in the first eleven characters, so dot2 - 1 cannot wrap.
  std::size_t dot2 = rest.rfind('.');
  if (dot2 == std::string_view::npos) return false;
  std::size_t dot1 = rest.rfind('.', dot2 - 1);
  if (dot1 == std::string_view::npos || dot1 + 1 >= dot2) return false;
  long pid = 0;
  for (char c : rest.substr(dot1 + 1, dot2 - dot1 - 1)) {
    // The bound is tested before the next digit is added, so pid never exceeds 1000000009 and fits
    // a 32-bit pid_t.
    if (c < '0' || c > '9' || pid > 100000000) return false;
    pid = pid * 10 + (c - '0');
  }
  // Zero must not reach kill(), where it means the caller's process group and not one process.
  if (pid <= 0) return false;
  // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves it gone; a
  // process of another user fails with EPERM and counts as running.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  std::error_code ec;
  // The age covers a process number that has since been given to another program. If the time
  // cannot be read, the file is kept.
  auto age = fs::file_time_type::clock::now() - entry.last_write_time(ec);
  return !ec && age > std::chrono::hours(24);
}

bool compressed(const zip::ZipEntry& e) {
  return e.method != zip::METHOD_STORED;
}

// Compares the size alone; the content of a copy is checked in view(), before the copy is first
// handed out.
bool has_size(const fs::path& path, std::uint64_t size) {
  std::error_code ec;
  auto s = fs::file_size(path, ec);
  return !ec && s == size;
}

// Owns one mmap region and unmaps it once, when the last Buffer sharing it goes; copying is barred
// because a second owner would unmap it again.
class Mapping {
 public:
  Mapping(void* addr, std::size_t len) : addr_(addr), len_(len) {}
  ~Mapping() { ::munmap(addr_, len_); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

 private:
  void* addr_;
  std::size_t len_;
};

std::uint64_t thread_number() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// Writes `data` to `tmp` (created or emptied); false on any failure.
bool write_file(const fs::path& tmp, std::string_view data) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  // write() may take fewer bytes than asked, so the loop goes on from where it stopped, and an
  // interrupted call is repeated.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close() can report a write error that came late, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Guards both the making and the replacing of g_pool.
std::mutex g_pool_mu;
std::unique_ptr<PrefetchPool> g_pool;

}  // namespace

// ---- Buffer --------------------------------------------------------------------------

Buffer::Buffer(std::string bytes) {
  auto owned = std::make_shared<const std::string>(std::move(bytes));
  // The pointer is taken from the string in its final place. A short string keeps its characters
  // inside the object, so a pointer taken before the move would dangle.
  data_ = reinterpret_cast<const std::uint8_t*>(owned->data());
  size_ = owned->size();
  owner_ = std::move(owned);
}

std::optional<Buffer> Buffer::map_file(const fs::path& path, std::uint64_t size) {
  // mmap refuses a length of 0, so an empty file cannot be mapped.
  if (size == 0) return std::nullopt;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  void* addr = MAP_FAILED;
  // The size is read from the open descriptor, so it belongs to the very file that is mapped even
  // if the path is renamed over meanwhile. Mapping a shorter file would fault on access past its
  // end.
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size) {
    addr = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  }
  ::close(fd);  // the map stays valid
  if (addr == MAP_FAILED) return std::nullopt;
  // A sheet is read a frame at a time, wherever its frames lie: no read-ahead around them.
  ::madvise(addr, static_cast<std::size_t>(size), MADV_RANDOM);
  Buffer b;
  auto m = std::make_shared<const Mapping>(addr, static_cast<std::size_t>(size));
  b.data_ = static_cast<const std::uint8_t*>(addr);
  b.size_ = static_cast<std::size_t>(size);
  b.mapped_ = true;
  b.owner_ = std::move(m);
  return b;
}

void Buffer::release_pages() const {
  // The test for a map matters: on ordinary heap memory MADV_DONTNEED would discard the contents,
  // while a file map reads them again from the file.
  if (!mapped_ || size_ == 0) return;
  ::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
}

// ---- Module functions ----------------------------------------------------------------

int PREFETCH_THREADS() {
  static const int n = [] {
    int cpus = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency() may answer 0 when the count is unknown. Counts of 0 or 2 give 2
    // workers, 4 gives 3, and 16 gives 8.
    if (cpus <= 0) cpus = 2;
    return std::max(2, std::min(8, cpus - 1));
  }();
  return n;
}

std::optional<fs::path> unpack_dir() {
  const char* env = std::getenv("KS2_UNPACK_DIR");
  if (env && *env) {
    if (core::text::ascii_lower(env) == "off") return std::nullopt;
    return fs::path(env);
  }
  // When the player's folder cannot be determined, the cache is off rather than an error, and
  // callers work from memory.
  try {
    if (paths::player_build()) return paths::user_dir() / "unpacked";
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return REPO() / "build" / "unpacked";
}

// Checksum and size lead the name, so a changed member gets a new copy and the old name becomes
// stale for _sweep(). For "Art/Ünit.PNG" with checksum 0x1a2b and size 300000 the result is
// "00001a2b-300000-art__nit.png".
std::string unpacked_name(const zip::ZipEntry& entry) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", entry.crc32);
  std::string out = std::string(crc) + "-" + std::to_string(entry.size) + "-";
  // One "_" per character (not per byte) outside [a-z0-9._-].
  for (char32_t c : core::text::to_u32(entry.name)) {
    if (c < 0x80) {
      char a = static_cast<char>(c);
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      bool keep = (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') || a == '.' || a == '_' || a == '-';
      out.push_back(keep ? a : '_');
    } else {
      out.push_back('_');
    }
  }
  return out;
}

std::optional<Buffer> map_copy(const fs::path& path, std::uint64_t size) {
  return Buffer::map_file(path, size);
}

// ---- Prefetch pool -------------------------------------------------------------------

PrefetchPool::PrefetchPool(int threads, std::string name) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    workers_.emplace_back([this, i, name](std::stop_token stop) {
      // Linux allows 15 characters in a thread name and refuses a longer one outright.
      std::string thread_name = (name + "-" + std::to_string(i)).substr(0, 15);
      pthread_setname_np(pthread_self(), thread_name.c_str());
      run(stop);
    });
  }
}

PrefetchPool::~PrefetchPool() {
  for (auto& w : workers_) w.request_stop();
  cv_.notify_all();
  // Joining here keeps the queue and its mutex alive until the last worker has left run().
  workers_.clear();  // joins
}

std::future<void> PrefetchPool::submit(std::function<void()> task) {
  std::packaged_task<void()> pt(std::move(task));
  std::future<void> f = pt.get_future();
  {
    std::lock_guard lock(mu_);
    // Taken tasks leave empty slots before head_ instead of shifting the queue. Once head_ reaches
    // the end, as after 3 tasks queued and 3 taken, the slots are dropped and counting restarts at
    // 0.
    if (head_ == queue_.size()) {
      queue_.clear();
      head_ = 0;
    }
    queue_.push_back(std::move(pt));
  }
  cv_.notify_one();
  return f;
}

void PrefetchPool::run(std::stop_token stop) {
  while (true) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(mu_);
      // After a stop request the wait still returns true while tasks remain, so the queue is
      // emptied before the workers end and no future is left without a result.
      if (!cv_.wait(lock, stop, [&] { return head_ < queue_.size(); })) return;
      task = std::move(queue_[head_++]);
    }
    // Runs outside the lock, so other workers can take tasks and submit() is not held up.
    task();  // its exception goes to the future
  }
}

PrefetchPool& prefetch_pool() {
  std::lock_guard lock(g_pool_mu);
  if (!g_pool) g_pool = std::make_unique<PrefetchPool>(PREFETCH_THREADS());
  return *g_pool;
}

namespace testing {
void set_prefetch_threads(int threads) {
  std::lock_guard lock(g_pool_mu);
  // The old pool's workers are joined before the new pool is made. References from prefetch_pool()
  // to the old pool are invalid from here on.
  g_pool.reset();
  g_pool = std::make_unique<PrefetchPool>(threads);
}
}  // namespace testing

// ---- PackFS: the cache -----------------------------------------------------------------

bool PackFS::_store(const fs::path& folder, const fs::path& path, std::string_view data) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  _sweep(folder);
  fs::path tmp = path;
  tmp += "." + std::to_string(::getpid()) + "." + std::to_string(thread_number()) + ".tmp";
  if (!write_file(tmp, data)) {
    logger()->warn("cannot write the unpacked copy {}", tmp.string());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Another writer put its copy in place first: ours goes.
    fs::remove(tmp, ec);
    if (ec) return false;
  }
  return true;
}

void PackFS::_sweep(const fs::path& folder) {
  // The exchange lets one thread through, once per namespace, however many workers store at the
  // same time.
  if (swept_.exchange(true)) return;
  std::unordered_set<std::string> keep;
  keep.reserve(files_.size());
  // Holds the copy name of each mounted member; a copy in the folder that matches none of them is
  // left from other pack contents.
  for (const auto& [key, m] : files_) keep.insert(unpacked_name(m.entry));
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code fec;
    // Only plain files of this cache's own forms go: never a sub-folder, a link or a
    // file of any other name, and never a temporary file whose writer may still run.
    if (it->symlink_status(fec).type() != fs::file_type::regular) continue;
    bool tmp = core::text::ends_with(name, ".tmp");
    if (tmp ? !stale_temporary(*it, name) : (keep.contains(name) || !is_copy_name(name))) continue;
    if (fs::remove(it->path(), fec)) logger()->info("removed the stale unpacked file {}", name);
  }
}

// Members that are stored plainly or are below UNPACK_MIN come from memory. Others are mapped from
// a checked copy, or unpacked, stored and then mapped. Whatever fails in the cache, the caller
// still gets the bytes from read().
Buffer PackFS::view(const std::string& key) {
  const Member& m = member(key);
  if (!compressed(m.entry) || m.entry.size < UNPACK_MIN) return Buffer(read(key));
  auto folder = unpack_dir();
  if (!folder) return Buffer(read(key));
  fs::path path = *folder / unpacked_name(m.entry);
  if (auto mapped = map_copy(path, m.entry.size); mapped && _copy_checked(path, *mapped, m.entry.crc32)) {
    return *mapped;
  }
  std::string bytes = read(key);  // checked against the member's CRC-32
  if (!_store(*folder, path, bytes)) return Buffer(std::move(bytes));
  // The stored file is mapped and compared with the bytes in memory, since another process may
  // have put its own file at this path. Only a match is handed out and noted as checked, which
  // spares the CRC pass next time.
  if (auto mapped = map_copy(path, m.entry.size); mapped && mapped->chars() == bytes) {
    mapped->release_pages();
    std::lock_guard lock(checked_mu_);
    checked_.insert(path.string());
    return *mapped;
  }
  return Buffer(std::move(bytes));
}

// Reads the whole copy once per path and namespace, then remembers the result. The lock is not
// held during the CRC, so two threads may check the same copy at once; both reach the same answer
// and the second insert changes nothing.
bool PackFS::_copy_checked(const fs::path& path, const Buffer& map, std::uint32_t crc) {
  {
    std::lock_guard lock(checked_mu_);
    if (checked_.contains(path.string())) return true;
  }
  const bool whole = zip::crc32(map.chars()) == crc;
  map.release_pages();  // the check read every page; a draw needs only its frames'
  if (!whole) {
    logger()->warn("the unpacked copy {} is damaged; unpacking it again", path.string());
    return false;
  }
  std::lock_guard lock(checked_mu_);
  checked_.insert(path.string());
  return true;
}

// Does nothing for an unknown key, a small or plainly stored member, or a disabled cache. A copy
// of the right size is taken as present here, and view() checks its content later.
void PackFS::unpack_ahead(const std::string& key) {
  auto it = files_.find(key);
  auto folder = unpack_dir();
  if (it == files_.end() || !folder) return;
  const zip::ZipEntry& e = it->second.entry;
  if (!compressed(e) || e.size < UNPACK_MIN) return;
  fs::path path = *folder / unpacked_name(e);
  if (has_size(path, e.size)) return;
  auto bytes = _own_read(key);
  if (!bytes) return;
  _store(*folder, path, *bytes);
}

// Reads without taking _lock, so workers can unpack side by side while read() is busy. The key
// must be in files_, as at() throws otherwise; both callers look it up first.
std::optional<std::string> PackFS::_own_read(const std::string& key) {
  const Member& m = files_.at(key);
  try {
    return zip::ZipArchive::read_private(m.archive->path(), m.entry);
  } catch (const core::Error& e) {
    logger()->warn("cannot unpack {} ahead: {}", key, e.what());
    return std::nullopt;
  }
}

// Decides where the bytes go: with the cache on, a member of 262144 bytes or more becomes a file,
// while one of 262143 bytes is held in memory for the next read(). Plainly stored members are
// skipped, having nothing to unpack.
void PackFS::_prefetch_one(const std::string& key) {
  auto it = files_.find(key);
  if (it == files_.end()) return;
  const zip::ZipEntry& e = it->second.entry;
  if (!compressed(e)) return;
  auto folder = unpack_dir();
  if (e.size >= UNPACK_MIN && folder) {
    fs::path path = *folder / unpacked_name(e);
    if (has_size(path, e.size)) return;
    auto bytes = _own_read(key);
    if (!bytes) return;
    // When the copy cannot be written, the work is not lost: the bytes wait in memory and view()
    // gets them through read().
    if (!_store(*folder, path, *bytes)) _ahead_put(key, std::move(*bytes));
    return;
  }
  if (_ahead_holds(key)) return;
  if (auto bytes = _own_read(key)) _ahead_put(key, std::move(*bytes));
}

void PackFS::prefetch(const std::vector<std::string>& keys) {
  std::vector<std::string> todo;
  std::unordered_set<std::string> seen;
  for (const std::string& k : keys) {
    // Unknown keys are dropped without an error and repeated ones run once, so two workers do not
    // unpack the same member for one call.
    if (files_.contains(k) && seen.insert(k).second) todo.push_back(k);
  }
  {
    std::lock_guard lock(ahead_mu_);
    // Bytes from an earlier prefetch that were never read are released, so memory holds only the
    // latest set. This happens even when the new list is empty.
    _ahead.clear();
  }
  if (todo.empty()) return;
  PrefetchPool& pool = prefetch_pool();
  std::vector<std::future<void>> results;
  results.reserve(todo.size());
  for (const std::string& k : todo) results.push_back(pool.submit([this, k] { _prefetch_one(k); }));
  // Every task finishes before this returns (they use this namespace); the first
  // failure in key order is then reported.
  for (auto& f : results) f.wait();
  // get() rethrows a task's exception. The waits come first because the tasks hold `this`, and a
  // throw at the first failure would otherwise return while others still run.
  for (auto& f : results) f.get();
}

}  // namespace ks2::client::assets::vfs
