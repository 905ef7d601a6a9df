#include "rules/common/store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"

namespace ks2::rules::store {

namespace {

using Clock = std::chrono::steady_clock;

struct Registry {
  std::mutex mutex;
  std::set<Store*> stores;
};

// Never destroyed: a store held by a static that was made before the registry (a module
// store, whose first use makes the registry) is torn down after the registry's own turn at
// exit, and still unregisters from it. Reachable until the end, so no leak is reported.
Registry& registry() {
  static Registry& r = *new Registry;
  static const bool hooked = [] {
    // The loggers are made first, so that they are torn down after the flush at exit has
    // written (and logged) what was still pending.
    (void)core::log::get("ks2.store");
    std::atexit(flush_all);
    return true;
  }();
  (void)hooked;
  return r;
}

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// "<name>.bad-<UTC date and time>", numbered when that exists already.
fs::path aside_path(const fs::path& path) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string base = path.filename().string() + ".bad-" + stamp;
  fs::path candidate = path.parent_path() / base;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = path.parent_path() / (base + "-" + std::to_string(n));
  return candidate;
}

// The answered changes of the work the calling thread does now (Recording).
thread_local Answered* recording = nullptr;

// How many failed generations a store remembers: its callers look right after their pass.
constexpr std::size_t KEPT_UNDONE = 256;

}  // namespace

struct Store::Undone {
  mutable std::mutex mutex;
  std::set<std::uint64_t> generations;
  bool has(std::uint64_t g) const {
    std::lock_guard lock(mutex);
    return generations.contains(g);
  }
  void add(std::uint64_t g) {
    std::lock_guard lock(mutex);
    generations.insert(g);
    while (generations.size() > KEPT_UNDONE) generations.erase(generations.begin());
  }
};

bool Answered::undone() const {
  return std::ranges::any_of(writes_, [](const auto& w) { return w.first->has(w.second); });
}

Recording::Recording(Answered& into) : before_(std::exchange(recording, &into)) {}

Recording::~Recording() {
  recording = before_;
}

double save_delay_from_env() {
  const char* v = std::getenv("KS2_SAVE_DELAY");
  if (!v) return 3.0;
  const std::optional<double> d = table_value::real_text(v);
  if (!d) throw core::ValueError("KS2_SAVE_DELAY: not a decimal number: '" + std::string(v) + "'");
  return *d;
}

Store::Store(Options options) : options_(std::move(options)), undone_(std::make_shared<Undone>()) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.stores.insert(this);
}

Store::~Store() {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.stores.erase(this);
  }
  if (writer_.joinable()) {
    writer_.request_stop();
    writer_.join();
  }
  try {
    flush();
  } catch (const std::exception& e) {
    core::log::get(options_.logger)
        ->error("{} save failed at the end: {}", options_.path.filename().string(), e.what());
  }
  std::unique_lock lock(mutex_);
  cancel_timer_locked();
}

core::Json& Store::load_locked() {
  const Clock::time_point now = Clock::now();
  // While the writer's own write is under way the file's stamp says nothing of another
  // process.
  if (doc_ && (!pending_ || options_.file_wins) && writing_ == 0) {
    const bool always = options_.save_delay <= 0.0;
    if (always || now - checked_ >= seconds(options_.recheck_seconds)) {
      checked_ = now;
      std::error_code ec;
      const std::optional<core::FileStamp> seen = core::file_stamp(options_.path, ec);
      // A file that cannot be examined just now (as opposed to one that is gone) is no change.
      const bool unknown =
          !seen && ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
      if (!unknown && seen != stamp_) {
        if (options_.keep_on_damage) last_good_ = std::move(doc_);
        doc_.reset();
      }
    }
  }
  if (!doc_) read_locked();
  return *doc_;
}

namespace {

// The document `bytes` hold as a store with `options` reads them: JSON, an object, sound by
// its `check`; else nothing, and `fault` tells what is wrong.
std::optional<core::Json> parse_document(const Options& options, std::string_view bytes, std::string& fault) {
  try {
    core::Json read = core::parse_json(bytes);
    if (!read.is_object()) {
      fault = "not a JSON object";
    } else if (options.check && !(fault = options.check(read)).empty()) {
      // a member of the wrong type: as damaged as bytes that do not parse
    } else {
      return read;
    }
  } catch (const core::Error& e) {
    fault = e.what();
  }
  return std::nullopt;
}

// How a log line about a file that does not read begins.
std::string unreadable_head(const Options& options) {
  if (options.name.empty()) return options.path.string() + " unreadable";
  return options.name + " unreadable: " + options.path.string();
}

}  // namespace

std::string file_fault(const Options& options) {
  std::string bytes;
  try {
    bytes = core::read_file(options.path);
  } catch (const core::NotFoundError&) {
    return {};
  }
  std::string fault;
  std::optional<core::Json> doc = parse_document(options, bytes, fault);
  if (!doc || !options.fill_defaults) return fault;
  try {
    options.fill_defaults(*doc);  // a store whose defaults refuse a shape reads it as damaged
  } catch (const core::IoError&) {
    throw;
  } catch (const core::Error& e) {
    return e.what();
  }
  return {};
}

void Store::read_locked() {
  const fs::path& path = options_.path;
  const std::optional<core::FileStamp> stamp = core::file_stamp(path);
  std::optional<std::string> bytes;
  try {
    bytes = core::read_file(path);
  } catch (const core::NotFoundError&) {
    // No file yet: the store starts from its defaults and writes at its first change.
  } catch (const core::IoError& e) {
    // The file could not be opened or read just now (too many open files, no permission,
    // an I/O error): its contents say nothing about damage, so the operation is refused
    // and nothing changes; the next operation tries again.
    core::log::get(options_.logger)
        ->error("{} cannot be read: {}; the operation is refused", path.string(), e.what());
    throw;
  }
  stamp_ = stamp;
  if (!swept_) {
    // A save cut short by a crash leaves its temporary file beside the store (the store
    // itself is whole: the rename never happened).
    const std::size_t left = core::remove_write_leftovers(path);
    if (left > 0)
      core::log::get(options_.logger)
          ->warn("{}: removed {} temporary file(s) left by an interrupted save", path.filename().string(),
                 left);
    swept_ = true;
  }
  core::Json doc = core::Json::object();
  std::string fault;
  if (bytes) {
    std::optional<core::Json> read = parse_document(options_, *bytes, fault);
    if (read) doc = std::move(*read);
  }
  if (!fault.empty() && options_.keep_on_damage && !last_good_) {
    // Nothing sound to go on: the file stays as it is and the owner does not start.
    core::log::get(options_.logger)
        ->error("{}: {}; mend or remove it, then start again", unreadable_head(options_), fault);
    throw core::DecodeError(path.string() + " unreadable: " + fault +
                            "; mend or remove it, then start again");
  }
  std::optional<core::Json> kept = std::move(last_good_);
  last_good_.reset();
  if (!fault.empty()) {
    auto log = core::log::get(options_.logger);
    const fs::path aside = aside_path(path);
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) {
      blocked_ = path.string() + " does not read (" + fault + ") and cannot be moved aside (" + ec.message() +
                 "); not writing over it";
      log->error(
          "{}: {}; it cannot be moved aside ({}), so the store keeps its changes in memory and "
          "writes nothing until the file is mended or removed",
          unreadable_head(options_), fault, ec.message());
    } else {
      blocked_.reset();
      log->error("{}: {}; kept aside as {} and the store starts empty", unreadable_head(options_), fault,
                 aside.filename().string());
      stamp_ = core::file_stamp(path);
    }
  } else {
    blocked_.reset();
  }
  on_disk_ = fault.empty() ? std::move(bytes) : std::nullopt;
  if (!fault.empty() && kept) {
    // The store in memory is the last sound one: it stays, and goes back to the file.
    core::log::get(options_.logger)
        ->error("{}: the store in memory stays and is written back", path.string());
    doc_ = std::move(*kept);
    mark_pending_locked();
    write_keeping_on_failure();
    return;
  }
  if (options_.fill_defaults) options_.fill_defaults(doc);
  doc_ = std::move(doc);
}

void Store::save_locked() {
  if (options_.save_delay <= 0.0) {
    // Pending until written: a failed write is retried by the next save or the flush.
    mark_pending_locked();
    if (!options_.quiet_saves) {
      write_locked();
      return;
    }
    write_keeping_on_failure();
    return;
  }
  mark_pending_locked();
  if (options_.schedule) {
    if (cancel_timer_) return;  // the armed timer writes this change too
    auto self = this;
    std::optional<std::function<void()>> cancel = options_.schedule(options_.save_delay, [self] {
      std::unique_lock lock(self->mutex_);
      self->cancel_timer_ = nullptr;
      // Answered changes wait: the pass's own write takes this one with them.
      if (self->pending_ && !self->answered_) self->write_keeping_on_failure();
    });
    if (cancel) {
      cancel_timer_ = std::move(*cancel);
      return;
    }
    // No loop on this thread: written at once.
    if (options_.quiet_saves)
      write_keeping_on_failure();
    else
      write_locked();
    return;
  }
  if (due_) return;  // the write already scheduled carries this change too
  due_ = Clock::now() + seconds(options_.save_delay);
  if (!writer_.joinable()) writer_ = std::jthread([this](std::stop_token stop) { writer_loop(stop); });
  wake_.notify_all();
}

Store::Before Store::before_locked() const {
  if (!options_.undo_failed || options_.save_delay > 0.0 || !doc_) return {};
  // Nothing pending: the document is what the file holds, so a failure can go back to
  // that text instead of every change copying a large document first.
  if (!pending_ && on_disk_) return {.as_on_disk = true};
  return {.doc = *doc_, .pending = pending_};
}

void Store::undo_locked(const Before& before) {
  if (before.as_on_disk) {
    try {
      core::Json doc = core::parse_json(*on_disk_);
      if (options_.fill_defaults) options_.fill_defaults(doc);
      doc_ = std::move(doc);
    } catch (const core::Error&) {
      doc_.reset();  // the next operation reads the file again
    }
    pending_ = false;
  } else if (before.doc) {
    doc_ = *before.doc;
    pending_ = before.pending;
  } else {
    return;
  }
  core::log::get(options_.logger)
      ->warn("{}: a change whose write failed is put back", options_.path.string());
}

void Store::note_answered_locked() {
  answered_ = true;
  if (!recording) return;
  auto& writes = recording->writes_;
  if (!writes.empty() && writes.back().first == undone_ && writes.back().second == generation_) return;
  writes.emplace_back(undone_, generation_);
}

bool Store::answered_locked() {
  // A file that does not read and could not be moved aside takes no write: its changes
  // stay in memory as they always have, since there is no file content to go back to.
  if (blocked_) return false;
  if (!pass_armed_) {
    const std::weak_ptr<char> alive = alive_;
    if (!options_.commit.at_pass_end([this, alive] {
          if (alive.lock()) commit_pass();
        }))
      return false;
    pass_armed_ = true;
  }
  mark_pending_locked();
  note_answered_locked();
  return true;
}

void Store::put_back_pass_locked(const std::string& error) {
  core::Json doc = core::Json::object();
  if (on_disk_) {
    try {
      doc = core::parse_json(*on_disk_);
    } catch (const core::Error&) {
      // what the store itself read or wrote parses; nothing sound to go back to otherwise
    }
  }
  if (options_.fill_defaults) options_.fill_defaults(doc);
  doc_ = std::move(doc);
  pending_ = false;
  answered_ = false;
  due_.reset();
  cancel_timer_locked();
  undone_->add(generation_++);
  core::log::get(options_.logger)
      ->error("{} could not be written ({}); the changes since its last write are put back and refused",
              options_.path.string(), error);
  if (options_.commit.failed) options_.commit.failed(options_.path, error);
}

void Store::write_answered_locked() {
  try {
    if (options_.commit.unkept)
      if (auto why = options_.commit.unkept()) throw core::IoError(*why, 0);
    write_locked();
  } catch (const std::exception& e) {
    put_back_pass_locked(e.what());
    throw;
  }
}

void Store::commit_pass() {
  std::unique_lock lock(mutex_);
  pass_armed_ = false;
  if (!answered_) return;  // written already (a flush in the pass)
  try {
    write_answered_locked();
  } catch (const std::exception&) {
    // put back and logged; the callers' answers become refusals
  }
}

void Store::save_later_locked() {
  save_locked();
}

void Store::save_or_undo_locked(const Before& before, bool at_once) {
  if (options_.commit.at_pass_end && !blocked_) {
    if (at_once) {
      mark_pending_locked();
      note_answered_locked();
      write_answered_locked();
      return;
    }
    if (answered_locked()) return;
  }
  try {
    if (at_once) {
      write_now_locked();
    } else {
      save_locked();
    }
  } catch (const core::IoError&) {
    undo_locked(before);
    throw;
  }
}

void Store::write_now_locked() {
  mark_pending_locked();
  write_locked();
}

void Store::cancel_timer_locked() {
  if (!cancel_timer_) return;
  cancel_timer_();
  cancel_timer_ = nullptr;
}

void Store::mark_pending_locked() {
  pending_ = true;
  ++changes_;
}

std::pair<std::string, std::uint64_t> Store::text_locked() {
  if (!doc_) read_locked();
  if (blocked_) throw core::IoError(*blocked_, EEXIST);
  return {core::dump_json(*doc_, options_.dump) + "\n", ++texts_};
}

bool Store::write_text(const std::string& text, std::uint64_t seq) {
  std::lock_guard io(io_mutex_);
  // A newer text already on disk is never put back to an older one.
  if (seq <= written_) return false;
  core::write_atomic(options_.path, text, options_.write);
  written_ = seq;
  return true;
}

void Store::on_disk_locked(std::string text, std::uint64_t seq) {
  if (seq <= on_disk_seq_) return;
  on_disk_ = std::move(text);
  on_disk_seq_ = seq;
}

void Store::written_locked(std::uint64_t seq, std::uint64_t changes_then) {
  if (seq > stamped_) {
    stamp_ = core::file_stamp(options_.path);
    stamped_ = seq;
  }
  if (changes_ != changes_then) return;  // changed since: that change waits for its own write
  pending_ = false;
  due_.reset();
  cancel_timer_locked();
  if (answered_) {
    // The answered changes are on disk: those made from now on are the next write's.
    answered_ = false;
    ++generation_;
  }
}

void Store::write_locked() {
  auto [text, seq] = text_locked();
  if (write_text(text, seq)) on_disk_locked(std::move(text), seq);
  written_locked(seq, changes_);
}

void Store::write_outside_lock(std::unique_lock<std::mutex>& lock) {
  try {
    const auto [text, seq] = text_locked();
    const std::uint64_t changes_then = changes_;
    // The slow part (the write and its sync) leaves the document free for its readers and
    // editors; a change made meanwhile stays pending.
    ++writing_;
    lock.unlock();
    std::exception_ptr failed;
    bool wrote = false;
    try {
      wrote = write_text(text, seq);
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    --writing_;
    if (failed) std::rethrow_exception(failed);
    if (wrote) on_disk_locked(text, seq);
    written_locked(seq, changes_then);
  } catch (const std::exception& e) {
    core::log::get(options_.logger)
        ->error("{} save failed: {}; the changes are kept and written at the next save or at exit",
                options_.path.filename().string(), e.what());
  }
}

void Store::write_keeping_on_failure() {
  try {
    write_locked();
  } catch (const std::exception& e) {
    // The changes stay cached and the save stays pending: the next save or the flush
    // tries again.
    core::log::get(options_.logger)
        ->error("{} save failed: {}; the changes are kept and written at the next save or at exit",
                options_.path.filename().string(), e.what());
  }
}

void Store::writer_loop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!due_) {
      wake_.wait(lock, stop, [this] { return due_.has_value(); });
      continue;
    }
    const Clock::time_point when = *due_;
    if (wake_.wait_until(lock, stop, when, [this, when] { return !due_ || *due_ != when; })) continue;
    if (stop.stop_requested()) break;
    due_.reset();
    // Answered changes wait: the pass's own write takes this one with them.
    if (answered_) continue;
    write_outside_lock(lock);
  }
}

void Store::flush() {
  std::unique_lock lock(mutex_);
  if (!pending_) return;
  if (answered_) {
    write_answered_locked();
    return;
  }
  write_locked();
}

void Store::reload() {
  std::unique_lock lock(mutex_);
  if (options_.keep_on_damage && doc_) last_good_ = std::move(doc_);
  doc_.reset();
}

void Store::discard() {
  std::unique_lock lock(mutex_);
  std::lock_guard io(io_mutex_);  // a write under way lands before the file is let go
  doc_.reset();
  last_good_.reset();
  pending_ = false;
  answered_ = false;
  due_.reset();
  cancel_timer_locked();
}

bool Store::pending() const {
  std::unique_lock lock(mutex_);
  return pending_;
}

void flush_all() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (Store* s : r.stores) {
    try {
      s->flush();
    } catch (const std::exception& e) {
      core::log::get("ks2.store")->error("{} save failed at the end: {}", s->path().string(), e.what());
    }
  }
}

ModuleStore::ModuleStore(std::string env, std::string file, std::function<Options(fs::path)> options)
    : env_(std::move(env)), file_(std::move(file)), options_(std::move(options)) {}

const fs::path& ModuleStore::path_locked() {
  if (!path_) {
    const char* v = std::getenv(env_.c_str());
    path_ = v && *v ? fs::path(v) : placed_ ? *placed_ : data_dir::file(file_);
  }
  return *path_;
}

fs::path ModuleStore::path() {
  std::lock_guard lock(mutex_);
  return path_locked();
}

std::string ModuleStore::fault() {
  return file_fault(options_(path()));
}

Store& ModuleStore::get() {
  std::lock_guard lock(mutex_);
  if (!store_) store_ = std::make_unique<Store>(options_(path_locked()));
  return *store_;
}

void ModuleStore::reset() {
  std::lock_guard lock(mutex_);
  store_.reset();
  path_.reset();
}

void ModuleStore::place(std::optional<fs::path> path) {
  std::lock_guard lock(mutex_);
  if (placed_ == path) return;
  placed_ = std::move(path);
  store_.reset();  // its destructor writes what it holds unsaved
  path_.reset();
}

}  // namespace ks2::rules::store
