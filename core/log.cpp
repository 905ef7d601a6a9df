#include "core/log.h"

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

#include "core/audit.h"
#include "core/files.h"
#include "core/files_held.h"
#include "core/line_limit.h"
#include "core/paced.h"
#include "core/peer_log.h"
#include "core/text.h"

namespace ks2::core::log {

namespace {

constexpr std::chrono::seconds FLUSH_EVERY{1};
// The lines of every player (a key of an account's, paced.h) together a minute, and their
// bytes, as many as the strangers' (STRANGERS_LINES, STRANGERS_BYTES).
constexpr std::uint32_t PLAYERS_LINES = STRANGERS_LINES;
constexpr std::uint64_t PLAYERS_BYTES = STRANGERS_BYTES;
// The room at a cut line's end for the words that say so.
constexpr std::size_t CUT_ROOM = 48;

thread_local const Paced::Mark* paced_key = nullptr;
std::atomic<bool> escape_lines{false};
std::atomic<bool> pace_lines{false};
// How much of a line's words (its digits left out) name the count it is paced under.
constexpr std::size_t SHAPE_BYTES = 48;

bool needs_escape(char32_t c);
// `text` with its control characters (and the separators and controls needs_escape names)
// escaped as escaped() writes them, its backslashes as they are; nothing when it holds none.
std::optional<std::string> controls_escaped(std::string_view text);
// `text` cut to LINE_BYTES in all, the cut told at its end; nothing when it fits.
std::optional<std::string> cut_to_bound(std::string_view text, std::size_t bound = LINE_BYTES);

// While it lives, the thread's lines are the server's own: counted in no pace, and on the
// console at their level.
class Unpaced {
 public:
  Unpaced() : outer_(std::exchange(paced_key, nullptr)) {}
  ~Unpaced() { paced_key = outer_; }
  Unpaced(const Unpaced&) = delete;
  Unpaced& operator=(const Unpaced&) = delete;

 private:
  const Paced::Mark* outer_;
};

// The sink every logger writes to: a line written inside a `Paced` scope goes through its
// key's count first; then the fan-out to the sinks added. The lines of `audit` loggers never
// come here while an audit file is kept (AuditSink), and go to the fan-out straight otherwise.
class PacingSink final : public spdlog::sinks::sink {
 public:
  explicit PacingSink(std::shared_ptr<spdlog::sinks::dist_sink_mt> out) : out_(std::move(out)) {}
  void log(const spdlog::details::log_msg& msg) override {
    std::optional<std::string> clean;
    if (escape_lines.load(std::memory_order_relaxed))
      clean = controls_escaped(std::string_view(msg.payload.data(), msg.payload.size()));
    // Escaped first: what is cut is what the line would have written.
    if (auto cut = cut_to_bound(clean ? std::string_view(*clean)
                                      : std::string_view(msg.payload.data(), msg.payload.size())))
      clean = std::move(cut);
    if (!clean) return log_shaped(msg);
    spdlog::details::log_msg clean_msg(msg.time, msg.source, msg.logger_name, msg.level, *clean);
    clean_msg.thread_id = msg.thread_id;
    log_shaped(clean_msg);
  }
  // A line outside any scope, while every line is paced, counts under its shape: its
  // logger's name and its first words with the digits left out, so that one call site's
  // lines share a count whatever numbers they tell, and all of them count among the
  // players' together.
  void log_shaped(const spdlog::details::log_msg& msg) {
    if (paced_key || !pace_lines.load(std::memory_order_relaxed)) return log_paced(msg);
    std::string shape(msg.logger_name.data(), msg.logger_name.size());
    shape += ": ";
    for (const char c : std::string_view(msg.payload.data(), msg.payload.size())) {
      if (shape.size() >= msg.logger_name.size() + 2 + SHAPE_BYTES) break;
      if (c >= ' ' && c < 0x7f && (c < '0' || c > '9')) shape += c;  // no piece of a character
    }
    const Paced::Mark mark{"lines like \"" + shape + "\"", PeerLog::now(), false};
    log_paced(msg, &mark);
  }
  void log_paced(const spdlog::details::log_msg& msg) { log_paced(msg, paced_key); }
  void log_paced(const spdlog::details::log_msg& msg, const Paced::Mark* key) {
    if (!key) return out_->log(msg);
    const auto at = key->at.value_or(Paced::Clock::now());
    const std::uint64_t size = msg.payload.size();
    const auto told = pacer_.let(*key, at, size);
    if (!told) return;
    // A player's line counts among every player's together too.
    std::uint64_t players = 0;
    if (!key->stranger && !players_.let(at, size, told->key, players)) return;
    if (told->key == 0 && told->strangers == 0 && players == 0) return out_->log(msg);
    std::string notes;
    if (told->key > 0)
      notes += fmt::format(" ({} more line(s) of {} held back since the last)", told->key, key->key);
    if (told->strangers > 0)
      notes +=
          fmt::format(" ({} more line(s) of {} held back since the last)", told->strangers, Pacer::STRANGERS);
    if (players > 0)
      notes += fmt::format(" ({} more line(s) of {} held back since the last)", players, PLAYERS);
    // The line is cut to leave its notes room, so that with them it is still within the bound.
    const std::string_view said(msg.payload.data(), msg.payload.size());
    const auto cut = cut_to_bound(said, LINE_BYTES - std::min(notes.size(), LINE_BYTES));
    std::string text = (cut ? *cut : std::string(said)) + notes;
    if (auto again = cut_to_bound(text)) text = std::move(*again);  // notes of a very long key
    spdlog::details::log_msg told_msg(msg.time, msg.source, msg.logger_name, msg.level, text);
    told_msg.thread_id = msg.thread_id;
    out_->log(told_msg);
  }
  void flush() override { out_->flush(); }
  Pacer& pacer() { return pacer_; }
  // The name the players' count is told under.
  static constexpr std::string_view PLAYERS = "players";
  // What is held back of the players' lines and not yet told; forgotten once taken.
  std::uint64_t take_players_held() { return players_.take_held(); }
  void clear() {
    pacer_.clear();
    players_.clear();
  }
  // The bytes a minute of every player's lines together, and of every stranger's.
  void set_together_bytes(std::uint64_t bytes) {
    pacer_.set_strangers_bytes(bytes);
    players_.set_bytes(bytes);
  }
  void set_pattern(const std::string& pattern) override { out_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override { out_->set_formatter(std::move(f)); }

 private:
  // Every player's lines together: at most PLAYERS_LINES and PLAYERS_BYTES a minute, as the
  // strangers' are (Pacer), so that many players together still write a few hundred KiB a
  // minute.
  class Players {
   public:
    // Whether a line of `size` bytes whose key's count `key_held` passed goes out at `now`;
    // `told` then the players' lines held back before it.
    bool let(Paced::Clock::time_point now, std::uint64_t size, std::uint64_t key_held, std::uint64_t& told) {
      const std::lock_guard lock(mu_);
      if (!began_ || now < *began_ || now - *began_ >= std::chrono::minutes(1)) {
        began_ = now;
        used_ = 0;
        bytes_ = 0;
        told = std::exchange(held_, 0);
      }
      // The minute's first line goes whatever its size; a later one while the bytes stay within.
      if (used_ >= PLAYERS_LINES || (used_ > 0 && bytes_ + size > limit_)) {
        held_ += 1 + key_held + told;  // the key's count, which this line would have told, with it
        return false;
      }
      ++used_;
      bytes_ += size;
      return true;
    }
    std::uint64_t take_held() {
      const std::lock_guard lock(mu_);
      return std::exchange(held_, 0);
    }
    void set_bytes(std::uint64_t bytes) {
      const std::lock_guard lock(mu_);
      limit_ = bytes;
    }
    void clear() {
      const std::lock_guard lock(mu_);
      began_.reset();
      used_ = 0;
      bytes_ = 0;
      held_ = 0;
    }

   private:
    std::mutex mu_;
    std::optional<Paced::Clock::time_point> began_;  // the start of the players' minute
    std::uint32_t used_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t limit_ = PLAYERS_BYTES;
  };
  std::shared_ptr<spdlog::sinks::dist_sink_mt> out_;
  Pacer pacer_;
  Players players_;
};

// The standard error's sink. A line made for a peer (in a `Paced` scope: a stranger's or a
// player's) counts as info at most here, so that nothing a peer does reaches a console that
// carries warnings and worse, which its keeper may never rotate; the other sinks keep its level.
class ConsoleSink final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& msg) override {
    if (paced_key && !should_log(std::min(msg.level, spdlog::level::info))) return;
    out_->log(msg);
  }
  void flush() override { out_->flush(); }
  void set_pattern(const std::string& pattern) override { out_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override { out_->set_formatter(std::move(f)); }

 private:
  spdlog::sink_ptr out_ = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
};

// The room the audit file holds on its disk ahead of its lines (fallocate beyond its end): a
// change is let in only while it holds that much, so that the line of a change let in never
// meets a full disk after its change was written. Far more than the lines of one loop's pass.
constexpr std::uint64_t AUDIT_ROOM = 4ull << 20;

// The audit file: the lines of the `audit` loggers alone, each written to the file as it comes
// (no buffer of the process's own), put on disk by `sync`, and moved to the older files (as
// the log file's are named) once the file would pass its size. `fault` says why it keeps no
// more lines: the file would not open, a line was not written or synced, or the file was
// removed or replaced at its path (`unkept_`: the lines since the last sync may be lost; it
// writes nothing more, and `retry` opens the path afresh), or its room ahead could not be
// held (its lines still go in, into the room it holds). It holds so until `retry` mends it.
class AuditFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  AuditFileSink(std::filesystem::path file, std::uint64_t max_bytes, std::size_t kept)
      : file_(std::move(file)), max_bytes_(max_bytes), kept_(kept) {
    if (open())
      hold_room();
    else
      failed("cannot be opened", open_error_);
  }
  ~AuditFileSink() override {
    if (fd_ >= 0) close_file();
  }
  AuditFileSink(const AuditFileSink&) = delete;
  AuditFileSink& operator=(const AuditFileSink&) = delete;

  // Puts the lines written so far on disk and holds the room for the next ones; false when a
  // line since the last mend was not kept.
  bool sync() {
    const std::lock_guard lock(mutex_);
    if (unkept_) return false;
    if (fd_ < 0) return true;  // nothing written since the file failed to open
    if (const int gone = moved_away(); gone != 0) {
      // Its lines since the last sync went where nobody reads them: as lines not kept.
      lost_ += counts_.written - counts_.synced;
      unkept_ = true;
      failed("was removed or replaced while the server ran", gone);
      return false;
    }
    if (counts_.synced != counts_.written) {
      if ((std::exchange(past_room_, false) ? core::sync_data(fd_, file_) : ::fdatasync(fd_)) != 0) {
        unkept_ = true;
        failed("cannot be put on disk", errno);
        return false;
      }
      counts_.synced = counts_.written;
    }
    if (room_used_ > 0 || room_short_) hold_room();
    return true;
  }
  std::optional<std::string> fault() {
    const std::lock_guard lock(mutex_);
    return fault_;
  }
  // Opens the file again when a line was lost or it never opened, and holds its room; whether
  // it keeps lines now. The first line in it then says how many were not kept, and since when.
  bool retry() {
    const std::lock_guard lock(mutex_);
    if (!fault_) return true;
    if (fd_ < 0 || unkept_) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      if (!open()) return false;
    }
    if (!hold_room()) return false;
    if (!fault_) return true;  // it lacked the room alone
    if (unkept_ || lost_ > 0) {
      const std::time_t since = std::chrono::system_clock::to_time_t(fault_since_);
      std::tm utc{};
      char when[32] = "?";
      if (::gmtime_r(&since, &utc)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
      const std::string said = fmt::format(
          "the audit file kept no lines from {} UTC ({}): {} line(s) were not kept; the players' changes "
          "among them were refused and put back, and one the server made of itself (at a log-in, on a "
          "timer) stands without its line (the lines just before this one may be of changes refused so)",
          when, *fault_, lost_);
      spdlog::memory_buf_t gap;
      formatter_->format(spdlog::details::log_msg("ks2.log", spdlog::level::warn, said), gap);
      if (!write_all(gap.data(), gap.size()) || core::sync_data(fd_, file_) != 0) {
        unkept_ = true;
        failed("cannot be written", errno);
        return false;
      }
      counts_.synced = counts_.written;
    }
    lost_ = 0;
    unkept_ = false;
    fault_.reset();
    const Unpaced unpaced;
    get("ks2.log")->warn("the audit file {} keeps the changes' lines again; changes are served again",
                         file_.string());
    return true;
  }
  AuditCounts counts() {
    const std::lock_guard lock(mutex_);
    return counts_;
  }

  const std::filesystem::path& file() const { return file_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (fd_ < 0 || unkept_) {
      ++lost_;
      unkept_ = true;
      return;
    }
    spdlog::memory_buf_t text;
    formatter_->format(msg, text);
    if (max_bytes_ > 0 && size_ > 0 && size_ + text.size() > max_bytes_ && !rotate()) {
      ++lost_;
      return;
    }
    if (!write_all(text.data(), text.size())) {
      ++lost_;
      unkept_ = true;
      return failed("cannot be written", errno);
    }
    ++counts_.written;
  }
  void flush_() override {}  // each line reaches the file as it is written

 private:
  bool open() {
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      open_error_ = errno;
      return false;
    }
    ::fchmod(fd_, 0600);
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    room_held_ = room_used_ = 0;  // none held yet
    return true;
  }
  // Whether the open file is still the one its path names: 0, or why not (ENOENT: removed;
  // EEXIST: another file, or a folder, stands at its path).
  int moved_away() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) != 0) return errno;
    if (held.st_nlink == 0) return ENOENT;
    if (::stat(file_.c_str(), &named) != 0) return errno;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? 0 : EEXIST;
  }
  // The room ahead held again; false (the fault set) when the disk has not that much.
  bool hold_room() {
    if (!room_) return true;
    if (core::hold_room(fd_, file_, size_, AUDIT_ROOM) == 0) {
      room_used_ = 0;
      room_held_ = AUDIT_ROOM;
      if (std::exchange(room_short_, false) && !unkept_) {
        fault_.reset();
        const Unpaced unpaced;
        get("ks2.log")->warn("the audit file {} has room again; changes are served again", file_.string());
      }
      return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      room_ = false;  // a file system that holds no room ahead: a line that fails is found as it fails
      return true;
    }
    room_short_ = true;
    failed("has no room for more lines", errno);
    return false;
  }
  // The whole of `text` appended; false (errno kept) when the file took less. Into the room
  // held ahead no write meets a full disk (its blocks are the file's already): only a write
  // past it is one a full disk (or a test's stand-in for one, core::WriteFault) can refuse.
  bool write_all(const char* text, std::size_t size) {
    const bool held = room_ && room_used_ + size <= room_held_;
    if (!held) past_room_ = true;
    std::size_t at = 0;
    while (at < size) {
      const long n = held ? core::write_held(fd_, file_, text + at, size - at)
                          : core::write_some(fd_, file_, text + at, size - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        size_ += at;  // a line cut short stays in the file; the next one starts afresh
        room_used_ += at;
        return false;
      }
      at += static_cast<std::size_t>(n);
    }
    size_ += size;
    room_used_ += size;
    return true;
  }
  // Its lines on disk and the room ahead given back, then closed.
  void close_file() {
    ::fdatasync(fd_);
    if (room_) ::ftruncate(fd_, static_cast<off_t>(size_));
    ::close(fd_);
    fd_ = -1;
  }
  // The lines so far on disk first, then each older file one place on, the oldest dropped.
  bool rotate() {
    if ((std::exchange(past_room_, false) ? core::sync_data(fd_, file_) : ::fdatasync(fd_)) != 0) {
      unkept_ = true;
      failed("cannot be put on disk", errno);
      return false;
    }
    counts_.synced = counts_.written;
    close_file();
    // Named as the log file's older ones are: "audit.1.log" ...
    const auto nth = [&](std::size_t i) {
      return std::filesystem::path(spdlog::sinks::rotating_file_sink_mt::calc_filename(file_.string(), i));
    };
    std::error_code ec;
    if (kept_ == 0) {
      std::filesystem::remove(file_, ec);
    } else {
      std::filesystem::remove(nth(kept_), ec);
      for (std::size_t i = kept_; i > 0; --i) std::filesystem::rename(nth(i - 1), nth(i), ec);
    }
    if (open()) {
      hold_room();  // its lack is found, and told, at the next sync
      return true;
    }
    unkept_ = true;
    failed("cannot be opened", open_error_);
    return false;
  }

  // Tells a failure once, on the log file and the console, until the file keeps lines again.
  void failed(const char* what, int error) {
    if (fault_) return;
    fault_ = fmt::format("{} {}: {}", file_.string(), what, std::strerror(error));
    fault_since_ = std::chrono::system_clock::now();
    const Unpaced unpaced;  // the operator's to see, whoever's change met it
    get("ks2.log")->error(
        "the audit file {} {} ({}); changes are refused until it keeps their lines again (free some room "
        "there, make the file writable, or clear its path of what stands there)",
        file_.string(), what, std::strerror(error));
  }

  std::filesystem::path file_;
  std::uint64_t max_bytes_;
  std::size_t kept_;
  int fd_ = -1;
  int open_error_ = 0;
  std::uint64_t size_ = 0;
  bool room_ = true;             // the file system holds room ahead
  bool room_short_ = false;      // the room ahead could not be held
  std::uint64_t room_held_ = 0;  // the room the last hold gave
  std::uint64_t room_used_ = 0;  // of it, what lines took since
  bool past_room_ = false;       // a line since the last sync went past the room held
  AuditCounts counts_;
  std::optional<std::string> fault_;
  bool unkept_ = false;
  std::chrono::system_clock::time_point fault_since_;
  std::uint64_t lost_ = 0;  // lines not kept since the fault
};

// Where the lines of the `audit` loggers go: the audit file, and only there, once there is one
// (the log then carries none of them); the log's fan-out while there is none (a client, a test,
// a tool that keeps no audit file).
class AuditSink final : public spdlog::sinks::sink {
 public:
  explicit AuditSink(std::shared_ptr<spdlog::sinks::dist_sink_mt> log) : log_(std::move(log)) {}
  void log(const spdlog::details::log_msg& msg) override {
    if (const std::shared_ptr<AuditFileSink> file = this->file()) {
      file->log(msg);
      given_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    log_->log(msg);
  }
  // Every line given to an audit file so far, kept or not, whichever file it was.
  std::uint64_t given() const { return given_.load(std::memory_order_relaxed); }
  void flush() override {
    if (const std::shared_ptr<AuditFileSink> file = this->file()) return file->flush();
    log_->flush();
  }
  void set_pattern(const std::string& pattern) override {
    if (const std::shared_ptr<AuditFileSink> file = this->file()) file->set_pattern(pattern);
    log_->set_pattern(pattern);
  }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override {
    if (const std::shared_ptr<AuditFileSink> file = this->file()) file->set_formatter(f->clone());
    log_->set_formatter(std::move(f));
  }

  std::shared_ptr<AuditFileSink> file() {
    const std::lock_guard lock(mu_);
    return file_;
  }
  // The file now kept (none: the log again); answers the one it replaces.
  std::shared_ptr<AuditFileSink> keep(std::shared_ptr<AuditFileSink> file) {
    const std::lock_guard lock(mu_);
    return std::exchange(file_, std::move(file));
  }

 private:
  std::shared_ptr<spdlog::sinks::dist_sink_mt> log_;
  std::mutex mu_;
  std::shared_ptr<AuditFileSink> file_;
  std::atomic<std::uint64_t> given_{0};
};

struct Hub {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<PacingSink> paced = std::make_shared<PacingSink>(sink);
  spdlog::level::level_enum level = spdlog::level::info;
  std::mutex mu;

  spdlog::sink_ptr console = std::make_shared<ConsoleSink>();
  // Where the `audit` loggers write: the audit file once there is one, else `sink`.
  std::shared_ptr<AuditSink> audit_sink = std::make_shared<AuditSink>(sink);
  // The `audit` twin of each logger that wrote such a line, by name.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> audit;

  Hub() {
    sink->add_sink(console);
    if (const char* env = std::getenv("KS2_LOG_LEVEL"); env && *env) {
      if (auto parsed = parse_level(env)) {
        level = *parsed;
      } else {
        bad_level = env;
      }
    }
  }

  std::optional<std::string> bad_level;  // reported once, by the first logger made
  spdlog::sink_ptr file;
};

Hub& hub() {
  static Hub h;
  return h;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& name) {
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, h.paced);
  logger->set_level(h.level);
  logger->flush_on(spdlog::level::warn);  // what matters reaches the log file at once
  spdlog::register_logger(logger);
  if (h.bad_level) {
    logger->warn(
        "KS2_LOG_LEVEL={} names no level (trace, debug, info, warn, error, critical, off); logging at {}",
        *h.bad_level, spdlog::level::to_string_view(h.level));
    h.bad_level.reset();
  }
  return logger;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view name) {
  std::string s;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  using L = spdlog::level::level_enum;
  static const std::pair<std::string_view, L> NAMES[] = {
      {"trace", L::trace}, {"debug", L::debug},       {"info", L::info},
      {"warn", L::warn},   {"warning", L::warn},      {"error", L::err},
      {"err", L::err},     {"critical", L::critical}, {"off", L::off},
  };
  for (const auto& [n, level] : NAMES) {
    if (s == n) return level;
  }
  return std::nullopt;
}

void to_file(const std::filesystem::path& file, std::uint64_t max_bytes, std::size_t kept) {
  Hub& h = hub();
  spdlog::sink_ptr sink;
  try {
    // A missing folder is made private; a failure shows on opening.
    std::error_code ec;
    if (!file.parent_path().empty() && !std::filesystem::exists(file.parent_path(), ec))
      core::make_private_dir(file.parent_path());
    // The log (addresses, accounts) is the user's alone from its first line, each file a
    // rotation opens too.
    spdlog::file_event_handlers privately;
    privately.before_open = [](const spdlog::filename_t& name) {
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    };
    privately.after_open = [](const spdlog::filename_t&, std::FILE* f) { ::fchmod(::fileno(f), 0600); };
    sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        file.string(), static_cast<std::size_t>(max_bytes), kept, false, privately);
  } catch (const std::exception& e) {
    get("ks2.log")->warn("cannot write the log file {}: {}", file.string(), e.what());
    return;
  }
  std::lock_guard lock(h.mu);
  if (h.file) h.sink->remove_sink(h.file);
  h.file = sink;
  h.sink->add_sink(sink);
  // A warning or worse is flushed as it is written (flush_on); the rest reaches the file
  // within a second, so a killed client loses at most its last second of chatter.
  spdlog::flush_every(FLUSH_EVERY);
}

void stop_file() {
  tell_held();  // nothing held back goes untold in the file
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  if (h.file) h.sink->remove_sink(h.file);
  h.file.reset();
  spdlog::flush_every(std::chrono::seconds(0));  // stops the flusher
}

Paced::Paced(std::string key, std::optional<Clock::time_point> at) : Paced(Mark{std::move(key), at}) {}

Paced::Paced(Mark mark) : mark_(std::move(mark)), outer_(paced_key) {
  paced_key = mark_.key.empty() ? nullptr : &mark_;
}

Paced::~Paced() {
  paced_key = outer_;
}

Paced::Mark Paced::current() {
  return paced_key ? *paced_key : Mark{};
}

Paced::Clock::time_point Paced::at_seconds(double seconds) {
  return Clock::time_point(std::chrono::milliseconds(std::llround(seconds * 1000.0)));
}

void pace_together_bytes(std::uint64_t bytes) {
  hub().paced->set_together_bytes(bytes);
}

void reset_pacing() {
  hub().paced->clear();
}

void tell_held() {
  auto held = hub().paced->pacer().take_held();
  if (const auto players = hub().paced->take_players_held(); players > 0) {
    const auto at = std::ranges::find_if(held, [&](const auto& e) { return e.second < players; });
    held.emplace(at, std::string(PacingSink::PLAYERS), players);
  }
  if (held.empty()) return;
  const Unpaced unpaced;  // never held back itself
  const auto log = get("ks2.log");
  constexpr std::size_t NAMED = 10;  // the keys named one by one; the rest summed
  std::uint64_t rest = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto& [key, n] = held[i];
    if (i < NAMED) {
      log->info("{} line(s) of {} held back and not written", n, key.empty() ? "other keys" : key);
    } else {
      rest += n;
    }
  }
  if (held.size() > NAMED)
    log->info("{} line(s) of {} more key(s) held back and not written", rest, held.size() - NAMED);
}

std::shared_ptr<spdlog::logger> audit(const std::shared_ptr<spdlog::logger>& of) {
  Hub& h = hub();
  const std::lock_guard lock(h.mu);
  auto& twin = h.audit[of->name()];
  if (!twin) {
    twin = std::make_shared<spdlog::logger>(of->name(), h.audit_sink);
    twin->flush_on(spdlog::level::trace);  // a change's line reaches the file as it is written
  }
  twin->set_level(of->level());
  return twin;
}

std::shared_ptr<spdlog::logger> audit(const std::string& name) {
  return audit(get(name));
}

void audit_to_file(const std::filesystem::path& file, std::uint64_t max_bytes, std::size_t kept) {
  Hub& h = hub();
  std::error_code ec;
  try {
    if (!file.parent_path().empty() && !std::filesystem::exists(file.parent_path(), ec))
      core::make_private_dir(file.parent_path());
  } catch (const std::exception& e) {
    // The file's opening fails too, and says so.
    get("ks2.log")->error("cannot make the audit file's folder {}: {}", file.parent_path().string(),
                          e.what());
  }
  // A file that does not open fails as one that stops taking lines does: it is tried again.
  h.audit_sink->keep(std::make_shared<AuditFileSink>(file, max_bytes, kept));
}

void stop_audit_file() {
  // Synced as it closes; the log tells how many lines it took.
  if (const auto was = hub().audit_sink->keep(nullptr)) {
    const Unpaced unpaced;
    get("ks2.log")->info("the audit file {} took {} change line(s) since it was opened", was->file().string(),
                         was->counts().written);
  }
}

bool sync_audit() {
  const auto file = hub().audit_sink->file();
  return !file || file->sync();
}

std::optional<std::string> audit_fault() {
  const auto file = hub().audit_sink->file();
  return file ? file->fault() : std::nullopt;
}

bool audit_retry() {
  const auto file = hub().audit_sink->file();
  return !file || file->retry();
}

std::uint64_t audit_lines_written() {
  return hub().audit_sink->given();
}

AuditCounts audit_counts() {
  const auto file = hub().audit_sink->file();
  return file ? file->counts() : AuditCounts{};
}

void console_level(spdlog::level::level_enum level) {
  hub().console->set_level(level);
}

void add_sink(const spdlog::sink_ptr& sink) {
  hub().sink->add_sink(sink);
}
void remove_sink(const spdlog::sink_ptr& sink) {
  hub().sink->remove_sink(sink);
}

void set_level(spdlog::level::level_enum level) {
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  h.level = level;
  spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& l) { l->set_level(level); });
}

namespace {

// A code point that would break a log line or change how the rest of it reads.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The text escaped, its backslashes doubled or not.
std::string escaped_text(std::string_view s, bool backslashes) {
  std::string out;
  out.reserve(s.size());
  for (const char32_t c : text::to_u32(s)) {
    if (c == '\\' && backslashes) {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (needs_escape(c)) {
      char buf[16];
      if (c < 0x80) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      } else {
        std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(c));
      }
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += text::from_code_point(c);
    }
  }
  return out;
}

std::optional<std::string> controls_escaped(std::string_view text) {
  // The usual line holds no byte that could start such a character: one look at its bytes.
  const bool any = std::any_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b < 0x20 || b >= 0x7f;
  });
  if (!any || (text::valid_utf8(text) && std::ranges::none_of(text::to_u32(text), needs_escape)))
    return std::nullopt;
  return escaped_text(text, false);
}

std::optional<std::string> cut_to_bound(std::string_view text, std::size_t bound) {
  if (text.size() <= bound) return std::nullopt;
  std::size_t at = bound > CUT_ROOM ? bound - CUT_ROOM : 0;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;  // no piece of a character
  return fmt::format("{}... ({} more byte(s) not written)", text.substr(0, at), text.size() - at);
}

}  // namespace

std::string escaped(std::string_view s) {
  return escaped_text(s, true);
}

void escape_every_line(bool on) {
  escape_lines.store(on, std::memory_order_relaxed);
}

void pace_every_line(bool on) {
  pace_lines.store(on, std::memory_order_relaxed);
}

}  // namespace ks2::core::log
