/*
 * Each class here changes something outside itself in its constructor and undoes it in its
 * destructor: a folder on disk, an environment variable, the descriptor limit or the list of log
 * sinks. Apart from the folder, these belong to the whole process, so other threads notice the
 * change while the object lives.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/log.h"
#include "core/paced.h"

namespace ks2::test {

NoFreeDescriptors::NoFreeDescriptors() {
  // Only the soft limit is lowered, since a process may raise that again up to its hard limit
  // without privileges. The cap of 256 also keeps the filling loop short.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  old_soft_ = limit.rlim_cur;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  // Runs until open fails. With a limit of 256 and descriptors 0 to 9 in use, it takes 10 to 255.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
}

NoFreeDescriptors::~NoFreeDescriptors() {
  for (int fd : held_) ::close(fd);
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(old_soft_);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "ks2-test-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so tmpl holds the real folder name
  // afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only, then remove it all.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Comes before the increment, which has to open this entry if it is a folder. The increment
    // also overwrites ec, so a failure here does not end the walk.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& rel, const std::string& bytes) const {
  fs::path p = path_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return p;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, because a later setenv may invalidate the pointer. old_ stays empty for an
  // unset variable, which keeps it apart from one set to "".
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Line> lines;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The message's text is only valid during this call, so the line keeps its own strings.
    // base_sink already holds mutex_ here.
    lines.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()),
                     std::string(spdlog::level::to_string_view(msg.level).begin(),
                                 spdlog::level::to_string_view(msg.level).end()),
                     std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

  // Lets LogCapture lock the protected mutex_, the same one that guards writes to `lines`.
  friend class LogCapture;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  core::log::reset_pacing();  // what earlier tests' requests wrote counts for nobody here
  core::log::add_sink(sink_);
}
LogCapture::~LogCapture() {
  core::log::remove_sink(sink_);
}

// Returns a copy made under the lock, so callers such as contains can go through it while other
// threads log.
std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(sink_->mutex_);
  return sink_->lines;
}

bool LogCapture::contains(const std::string& fragment, const std::string& logger) const {
  for (const Line& l : lines()) {
    if ((logger.empty() || l.logger == logger) && l.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::clear() {
  {
    std::lock_guard lock(sink_->mutex_);
    sink_->lines.clear();
  }
  core::log::reset_pacing();  // the lines cleared count for no sender's share after it
}

}  // namespace ks2::test
