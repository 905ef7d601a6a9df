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
#include <map>
#include <mutex>
#include <optional>

#include "core/audit.h"
#include "core/files.h"
#include "core/line_limit.h"
#include "core/paced.h"
#include "core/peer_log.h"
#include "core/text.h"

namespace ks2::core::log {

namespace {

constexpr std::chrono::seconds FLUSH_EVERY{1};
// The lines of every player (a key of an account's, paced.h) together a minute, as many as
// the strangers' (STRANGERS_LINES).
constexpr std::uint32_t PLAYERS_LINES = STRANGERS_LINES;

thread_local const Paced::Mark* paced_key = nullptr;
std::atomic<bool> escape_lines{false};
std::atomic<bool> pace_lines{false};
// How much of a line's words (its digits left out) name the count it is paced under.
constexpr std::size_t SHAPE_BYTES = 48;

bool needs_escape(char32_t c);
// `text` with its control characters (and the separators and controls needs_escape names)
// escaped as escaped() writes them, its backslashes as they are; nothing when it holds none.
std::optional<std::string> controls_escaped(std::string_view text);

// The sink every logger writes to: a line written inside a `Paced` scope goes through its
// key's count first; then the fan-out to the sinks added. The lines of `audit` loggers go to
// the fan-out straight.
class PacingSink final : public spdlog::sinks::sink {
 public:
  explicit PacingSink(std::shared_ptr<spdlog::sinks::dist_sink_mt> out) : out_(std::move(out)) {}
  void log(const spdlog::details::log_msg& msg) override {
    if (escape_lines.load(std::memory_order_relaxed)) {
      if (const auto clean = controls_escaped(std::string_view(msg.payload.data(), msg.payload.size()))) {
        spdlog::details::log_msg clean_msg(msg.time, msg.source, msg.logger_name, msg.level, *clean);
        clean_msg.thread_id = msg.thread_id;
        return log_shaped(clean_msg);
      }
    }
    log_shaped(msg);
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
    const auto told = pacer_.let(*key, at);
    if (!told) return;
    // A player's line counts among every player's together too.
    std::uint64_t players = 0;
    if (!key->stranger && !players_.let(at, told->key, players)) return;
    if (told->key == 0 && told->strangers == 0 && players == 0) return out_->log(msg);
    std::string text(msg.payload.data(), msg.payload.size());
    if (told->key > 0)
      text += fmt::format(" ({} more line(s) of {} held back since the last)", told->key, key->key);
    if (told->strangers > 0)
      text +=
          fmt::format(" ({} more line(s) of {} held back since the last)", told->strangers, Pacer::STRANGERS);
    if (players > 0)
      text += fmt::format(" ({} more line(s) of {} held back since the last)", players, PLAYERS);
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
  void set_pattern(const std::string& pattern) override { out_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override { out_->set_formatter(std::move(f)); }

 private:
  // Every player's lines together: at most PLAYERS_LINES a minute, as the strangers' are
  // (Pacer), so that many players together still write a few hundred KiB a minute.
  class Players {
   public:
    // Whether a line whose key's count `key_held` passed goes out at `now`; `told` then the
    // players' lines held back before it.
    bool let(Paced::Clock::time_point now, std::uint64_t key_held, std::uint64_t& told) {
      const std::lock_guard lock(mu_);
      if (!began_ || now < *began_ || now - *began_ >= std::chrono::minutes(1)) {
        began_ = now;
        used_ = 0;
        told = std::exchange(held_, 0);
      }
      if (used_ >= PLAYERS_LINES) {
        held_ += 1 + key_held + told;  // the key's count, which this line would have told, with it
        return false;
      }
      ++used_;
      return true;
    }
    std::uint64_t take_held() {
      const std::lock_guard lock(mu_);
      return std::exchange(held_, 0);
    }
    void clear() {
      const std::lock_guard lock(mu_);
      began_.reset();
      used_ = 0;
      held_ = 0;
    }

   private:
    std::mutex mu_;
    std::optional<Paced::Clock::time_point> began_;  // the start of the players' minute
    std::uint32_t used_ = 0;
    std::uint64_t held_ = 0;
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

// The audit file: the lines of the `audit` loggers alone, each written to the file as it comes
// (no buffer of the process's own), put on disk by `sync`, and moved to the older files (as
// the log file's are named) once the file would pass its size.
class AuditFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  AuditFileSink(std::filesystem::path file, std::uint64_t max_bytes, std::size_t kept)
      : file_(std::move(file)), max_bytes_(max_bytes), kept_(kept) {
    open();
  }
  ~AuditFileSink() override {
    if (fd_ >= 0) {
      ::fdatasync(fd_);
      ::close(fd_);
    }
  }
  AuditFileSink(const AuditFileSink&) = delete;
  AuditFileSink& operator=(const AuditFileSink&) = delete;

  void sync() {
    const std::lock_guard lock(mutex_);
    if (counts_.synced == counts_.written) return;
    if (fd_ < 0 || ::fdatasync(fd_) != 0) return failed("cannot be put on disk");
    counts_.synced = counts_.written;
    failing_ = false;
  }
  AuditCounts counts() {
    const std::lock_guard lock(mutex_);
    return counts_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t text;
    formatter_->format(msg, text);
    if (max_bytes_ > 0 && size_ > 0 && size_ + text.size() > max_bytes_) rotate();
    if (fd_ < 0) return failed("cannot be opened");
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed("cannot be written");
      at += static_cast<std::size_t>(n);
    }
    size_ += text.size();
    ++counts_.written;
    failing_ = false;
  }
  void flush_() override {}  // each line reaches the file as it is written

 private:
  void open() {
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error(std::string("cannot open it: ") + std::strerror(errno));
    ::fchmod(fd_, 0600);
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  // The lines so far on disk first, then each older file one place on, the oldest dropped.
  void rotate() {
    ::fdatasync(fd_);
    counts_.synced = counts_.written;
    ::close(fd_);
    fd_ = -1;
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
    try {
      open();
    } catch (const std::exception&) {
      fd_ = -1;
    }
  }

  // Tells a failure once, on the other sinks (the log file, the console), until the file
  // takes lines again; the change's line is in the log file meanwhile.
  void failed(const char* what) {
    if (std::exchange(failing_, true)) return;
    get("ks2.log")->error("the audit file {} {} ({}); the changes' lines are in the log alone until it can",
                          file_.string(), what, std::strerror(errno));
  }

  std::filesystem::path file_;
  bool failing_ = false;
  std::uint64_t max_bytes_;
  std::size_t kept_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  AuditCounts counts_;
};

struct Hub {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<PacingSink> paced = std::make_shared<PacingSink>(sink);
  spdlog::level::level_enum level = spdlog::level::info;
  std::mutex mu;

  spdlog::sink_ptr console = std::make_shared<ConsoleSink>();
  // Where the `audit` loggers write besides `sink`: the audit file, once there is one.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> audit_sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<AuditFileSink> audit_file;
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
  const auto log = audit("ks2.log");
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
    twin = std::make_shared<spdlog::logger>(of->name(), spdlog::sinks_init_list{h.sink, h.audit_sink});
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
  std::shared_ptr<AuditFileSink> sink;
  try {
    std::error_code ec;
    if (!file.parent_path().empty() && !std::filesystem::exists(file.parent_path(), ec))
      core::make_private_dir(file.parent_path());
    sink = std::make_shared<AuditFileSink>(file, max_bytes, kept);
  } catch (const std::exception& e) {
    get("ks2.log")->error("cannot write the audit file {}: {}; the changes' lines go to the log alone",
                          file.string(), e.what());
    return;
  }
  std::lock_guard lock(h.mu);
  if (h.audit_file) h.audit_sink->remove_sink(h.audit_file);
  h.audit_file = sink;
  h.audit_sink->add_sink(sink);
}

void stop_audit_file() {
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  if (h.audit_file) h.audit_sink->remove_sink(h.audit_file);
  h.audit_file.reset();  // synced as it closes
}

void sync_audit() {
  Hub& h = hub();
  std::shared_ptr<AuditFileSink> file;
  {
    std::lock_guard lock(h.mu);
    file = h.audit_file;
  }
  if (file) file->sync();
}

AuditCounts audit_counts() {
  Hub& h = hub();
  std::shared_ptr<AuditFileSink> file;
  {
    std::lock_guard lock(h.mu);
    file = h.audit_file;
  }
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
