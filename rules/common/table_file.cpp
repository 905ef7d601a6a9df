/*
 * Decides on each call whether the table held still answers for its file or must be read again. A
 * get inside a pass reuses what the pass found; otherwise a look tries the recheck interval, then
 * the stamp and inputs, and only then reads and parses, with the table's lock released, so the
 * held entry is checked anew after relocking. That entry keeps the last outcome with its stamp,
 * while the current table is what the latest look gave out; the two can differ once the file goes
 * missing.
 */
#include "rules/common/table_file.h"

#include <atomic>
#include <chrono>
#include <exception>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/filewatch.h"

namespace ks2::rules::table_file {

namespace {

std::mutex g_clock_mu;
std::function<double()> g_clock;

std::atomic<std::uint64_t> g_passes{0};  // the last pass opened, on any thread
thread_local std::uint64_t t_pass = 0;   // the pass open on this thread (0: none)

bool missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Path equality, the spelling compared first: the element-wise comparison only for two
// spellings of one path.
bool same(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || a == b;
}

}  // namespace

double monotonic_seconds() {
  {
    std::lock_guard lock(g_clock_mu);
    // Runs with the clock's mutex held, so a replacement must not call this function or set_clock.
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Pass::Pass() : outer_(t_pass) {
  // The counter's old value plus one makes the first pass 1, keeping 0 free for "none"; a nested
  // pass keeps the outer number.
  if (outer_ == 0) t_pass = g_passes.fetch_add(1, std::memory_order_relaxed) + 1;
}

Pass::~Pass() {
  t_pass = outer_;
}

namespace testing {
void set_clock(std::function<double()> clock) {
  std::lock_guard lock(g_clock_mu);
  g_clock = std::move(clock);
}
}  // namespace testing

namespace detail {

Watch::Watch(Options options, std::function<fs::path()> path, Parse parse, Erased empty)
    : options_(std::move(options)),
      path_(std::move(path)),
      parse_(std::move(parse)),
      empty_(std::move(empty)) {}

void Watch::invalidate() {
  std::lock_guard lock(mu_);
  held_.reset();
  current_.reset();
  checked_.reset();
  // Makes a get in a pass still open look again instead of reusing that pass's table.
  looked_in_ = 0;
  pass_table_.reset();
}

void Watch::complain(Trouble kind, const std::string& what) {
  if (trouble_ == kind) return;
  trouble_ = kind;
  if (!options_.log) return;
  const char* doing = kind == Trouble::Examine ? "cannot be examined" : "cannot be read";
  if (held_) {
    core::log::get(options_.logger)
        ->warn("{} {} ({}); the table read before stays in use", options_.name, doing, what);
  } else {
    core::log::get(options_.logger)
        ->error("{} {} ({}); it counts as empty until it reads", options_.name, doing, what);
  }
}

Watch::Erased Watch::held_within_recheck(const fs::path* path) const {
  if (!options_.recheck_seconds || !held_ || !current_ || !checked_) return nullptr;
  // With an interval of 2 and a look at 10.0, a call at 11.9 gets the held table and one at 12.0
  // looks again.
  if (!(monotonic_seconds() - *checked_ < *options_.recheck_seconds)) return nullptr;
  const bool same_file = path ? same(held_->path, *path) : options_.same_path(held_->path);
  // Not the held entry's table: after a look that found the file missing, this is normally the
  // empty one.
  return same_file ? current_ : nullptr;
}

std::shared_ptr<const fs::path> Watch::build_path() {
  if (!options_.path_version) return std::make_shared<const fs::path>(path_());
  // The count read before the path: a change in between builds it again next time.
  const std::uint64_t version = options_.path_version();
  {
    std::lock_guard lock(mu_);
    if (built_ && built_->first == version) return built_->second;
  }
  auto path = std::make_shared<const fs::path>(path_());
  std::lock_guard lock(mu_);
  built_.emplace(version, path);
  return path;
}

Watch::Erased Watch::get() {
  const std::uint64_t pass = t_pass;
  if (pass == 0) return look();
  {
    std::lock_guard lock(mu_);
    if (looked_in_ == pass && pass_table_) return pass_table_;
  }
  Erased table = look();
  std::lock_guard lock(mu_);
  looked_in_ = pass;
  pass_table_ = table;
  return table;
}

Watch::Erased Watch::look() {
  // Between two looks the table held is handed out before the inputs are built, and with
  // same_path before the path is.
  std::shared_ptr<const fs::path> built;
  if (!options_.same_path) built = build_path();
  if (options_.recheck_seconds) {
    std::lock_guard lock(mu_);
    if (Erased held = held_within_recheck(built.get())) return held;
  }
  if (!built) built = build_path();
  const fs::path& path = *built;
  // Taken before the parse, so an input replaced meanwhile differs at the next look and the table
  // is built again.
  Inputs inputs = options_.inputs ? options_.inputs() : Inputs{};
  std::unique_lock lock(mu_);
  // Another caller may have looked in the meantime.
  if (Erased held = held_within_recheck(built.get())) return held;
  const double now = monotonic_seconds();
  // Set before the outcome is known, so while a table is held, a failed look also waits out the
  // interval.
  checked_ = now;
  const bool same_path = held_ && same(held_->path, path);
  auto before = [&] { return same_path ? held_->table : empty_; };

  std::error_code ec;
  const std::optional<core::FileStamp> stamp =
      options_.watched ? filewatch::mtime(path, ec) : core::file_stamp(path, ec);
  auto gone = [&] {
    trouble_ = Trouble::None;
    // Dropped before the next line tests it, so forget_missing wins over keep_missing.
    if (options_.forget_missing) held_.reset();
    const bool keep = options_.keep_missing && held_ && same(held_->path, path);
    return current_ = keep ? held_->table : empty_;
  };
  if (!stamp) {
    if (missing(ec) || options_.empty_on_trouble) return gone();
    complain(Trouble::Examine, ec.message());
    return current_ = before();
  }
  // Also matches a file that did not parse, which is why it is neither parsed nor logged again
  // until its stamp or an input changes.
  if (same_path && held_->stamp == *stamp && held_->inputs == inputs) {
    trouble_ = Trouble::None;
    return current_ = held_->table;
  }
  lock.unlock();

  // Read and parse outside the lock: a big table must not hold up other readers.
  std::optional<std::string> why;  // why the bytes make no table
  Erased partial;                  // what a damaged parse read ahead of the damage
  std::string bytes;
  if (static_cast<std::uint64_t>(stamp->size) > options_.max_bytes) {
    why = "larger than " + std::to_string(options_.max_bytes) + " bytes";
  } else {
    try {
      bytes = core::read_file(path);
    } catch (const core::NotFoundError&) {
      lock.lock();
      return gone();
    } catch (const std::exception& e) {
      if (options_.empty_on_trouble) {
        why = e.what();
      } else {
        lock.lock();
        complain(Trouble::Read, e.what());
        return current_ = (held_ && same(held_->path, path)) ? held_->table : empty_;
      }
    }
    // The file may have grown since its stamp was taken; exactly max_bytes still passes.
    if (bytes.size() > options_.max_bytes)
      why = "larger than " + std::to_string(options_.max_bytes) + " bytes";
  }
  Erased table;
  if (!why) {
    try {
      table = parse_(bytes);
    } catch (const DamagedErased& e) {
      why = e.what();
      partial = e.partial;
    } catch (const std::exception& e) {
      why = e.what();
    }
  }
  lock.lock();
  const bool held_here = held_ && same(held_->path, path);
  const bool kept = options_.keep_last_good && held_here && held_->good;
  if (why && options_.log) {
    if (options_.unreadable) {
      // Called under the table's lock, so the callback must not ask this table for anything.
      options_.unreadable(*why, kept);
    } else {
      core::log::get(options_.logger)
          ->error("{} unreadable{}: {}", options_.name, options_.unreadable_note, *why);
    }
  }
  bool good = !why;
  if (why) {
    if (options_.keep_last_good && held_here) {
      table = held_->table;
      // Damage after a whole read keeps good true, so a second damaged version is still reported
      // as kept; a table that began as a partial read stays false.
      good = held_->good;
    } else {
      table = options_.keep_last_good && partial ? partial : empty_;
    }
  }
  // The stamp predates the read, so a rewrite during it that moves the stamp is picked up by the
  // next look.
  held_ = Held{path, *stamp, table, std::move(inputs), good};
  trouble_ = Trouble::None;
  return current_ = table;
}

}  // namespace detail

}  // namespace ks2::rules::table_file
