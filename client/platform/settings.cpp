#include "client/platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "client/platform/paths.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::settings {

namespace {

using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("client.settings");
}

// What a refused open or replace looks like; on Windows this is also what another
// process's hold on the file gives, so such a refusal is tried again a few times.
bool access_refused(int err) {
  return err == EACCES || err == EPERM;
}

// An exclusive advisory lock on the side file for the lifetime of the object. When the
// lock cannot be had within LOCK_WAIT (or the side file cannot be opened) the change
// goes ahead without it, as it would have without any lock: a client never stalls for
// long, nor drops its change, because of another one.
class ChangeLock {
 public:
  explicit ChangeLock(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);  // a failure shows on reading or saving
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms.load());
    std::chrono::milliseconds pause{1};
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        logger()->warn("settings lock busy ({}) — changing without it", std::system_category().message(err));
        return;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds{10});
    }
  }
  ~ChangeLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  int fd_ = -1;
};

// Keeps the bytes of an unreadable settings file beside it (the next change replaces the
// file) and says so once: a file whose bytes are kept already is not said again. Throws
// core::Error when they cannot be kept, so that no change replaces the only copy.
void keep_aside(const fs::path& file, const std::string& bytes, const std::string& problem) {
  fs::path aside;
  for (int n = 1; n <= UNREADABLE_KEPT; ++n) {
    aside = file;
    aside += std::string(UNREADABLE_SUFFIX) + (n == 1 ? "" : "." + std::to_string(n));
    const auto held = core::try_read_file(aside);
    if (held && *held == bytes) {
      logger()->debug("{} — its bytes are kept as {} already", problem, aside.string());
      return;
    }
    if (!held) break;  // a free name (the last name is reused when all are taken)
  }
  core::write_atomic(aside, bytes);
  logger()->warn("{}; the file {} is kept as {}", problem, file.string(), aside.string());
}

}  // namespace

fs::path path() {
  return paths::user_dir() / std::string(FILE_NAME);
}

fs::path lock_path() {
  return paths::user_dir() / (std::string(FILE_NAME) + std::string(LOCK_SUFFIX));
}

Json _read() {
  const fs::path file = path();
  std::string bytes;
  for (int attempt = 0;; ++attempt) {
    try {
      bytes = core::read_file(file);
      break;
    } catch (const core::NotFoundError&) {
      return Json::object();  // the first run
    } catch (const core::IoError& e) {
      if (!access_refused(e.code()) || attempt >= BUSY_TRIES - 1) throw;
      std::this_thread::sleep_for(BUSY_WAIT);
    }
  }
  Json doc;
  try {
    if (!core::text::valid_utf8(bytes)) throw core::DecodeError("the file is not UTF-8 text");
    doc = core::parse_json(bytes);
  } catch (const core::DecodeError& e) {
    keep_aside(file, bytes, std::string("settings unreadable (") + e.what() + ") — starting from defaults");
    return Json::object();
  }
  if (!doc.is_object()) {
    keep_aside(file, bytes, "settings file is not an object — ignoring it");
    return Json::object();
  }
  if (auto it = doc.find("flags"); it == doc.end() || !it->is_object()) doc["flags"] = Json::object();
  return doc;
}

Json load() {
  try {
    return _read();
  } catch (const std::exception& e) {
    logger()->warn("settings unreadable ({}) — starting from defaults", e.what());
    return Json::object();
  }
}

void save(const Json& values) {
  const std::string text = core::dump_json(values, {.indent = 2, .ascii = true, .sort_keys = true});
  const fs::path file = path();
  for (int attempt = 0;; ++attempt) {
    try {
      core::write_atomic(file, text);  // leaves no temporary file behind when it fails
      return;
    } catch (const core::IoError& e) {
      if (access_refused(e.code()) && attempt < BUSY_TRIES - 1) {
        std::this_thread::sleep_for(BUSY_WAIT);
        continue;
      }
      logger()->warn("could not save settings: {}", e.what());
      return;
    } catch (const std::exception& e) {
      logger()->warn("could not save settings: {}", e.what());
      return;
    }
  }
}

Json edit(const std::function<void(Json&)>& change) {
  ChangeLock lock(lock_path());
  Json map;
  try {
    map = _read();
  } catch (const std::exception& e) {
    // A file that exists but cannot be read is never taken for an empty one.
    logger()->warn("settings unreadable ({}) — change not saved", e.what());
    return Json::object();
  }
  change(map);
  save(map);
  return map;
}

Json update(const Json& changes) {
  return edit([&changes](Json& map) {
    if (!changes.is_object()) return;
    for (auto it = changes.begin(); it != changes.end(); ++it) map[it.key()] = it.value();  // whole keys
  });
}

std::optional<core::FileStamp> stamp() {
  return core::file_stamp(path());
}

}  // namespace ks2::client::settings
