// The one store helper of the rules library's server-side stores (mailbox, friends, guilds,
// boards, accounts ...): one JSON document per file, loaded at first use, kept in memory,
// re-read when the file changes under it, and written whole after a change.
//
// - Every write goes through core::write_atomic (a temporary file beside the store, then a
//   rename), so a crash at any moment leaves the old file or the new one, whole.
// - A file that exists but does not read (not readable, not UTF-8 JSON, not an object) is
//   logged and moved aside ("<name>.bad-<UTC date and time>"); the store then starts from its
//   defaults. It is never read as empty and written over: when it cannot be moved aside,
//   every write is refused until it is. A file that cannot be opened or read for a moment
//   (too many open files, no permission, an I/O error) is not damaged: the operation throws
//   core::IoError and nothing changes.
// - A store that asks for it (`Options::undo_failed`) puts a change whose write made at once
//   failed back before the error goes on, so that a refused change is never written later.
//   A change made while nothing waits to be written goes back to the text the file holds
//   (read again only then); otherwise a copy of the document is kept while it runs.
// - Temporary files that a crash between a save's write and its rename left beside the
//   store are removed at its first load (the store file itself is the old one, whole).
// - A save is written at once when the delay is 0 or less, otherwise by the store's writer
//   thread `delay` seconds after the first change, one write for the whole burst. A delayed
//   write that fails is logged and stays pending: the next save re-arms it and `flush`
//   (the server's exit, the destructor, `flush_all`) retries it.
// - Safe on any thread: the document is only reached under the store's lock, through
//   `read` and `change`. The writer thread takes the document's text under that lock and
//   writes and syncs it outside, so that a slow disk never holds up a reader; two writes
//   never overlap, and an older text never replaces a newer one.
// - Answered changes (`Options::commit`): a change someone is told is done (`edit`, `change`,
//   `edit_now`) is written and synced before that answer goes out. The changes one pass of the
//   owner's loop made are written once at the pass's end, before its answers go (one write
//   for the pass, however many requests it served); a write that fails puts the store back as
//   the file holds it, and each change it held counts as undone (`Answered`), for its caller
//   to refuse. A change nobody is answered for (`edit_later`) keeps the delayed write, and a
//   pass put back takes such changes made since the last write with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::store {

namespace fs = std::filesystem;

// The save delay of the server-side stores: the environment variable KS2_SAVE_DELAY as a
// decimal number of seconds, 3.0 when it is not set. Throws core::ValueError when it is set
// to anything else (an empty text included).
double save_delay_from_env();

// How a store's answered changes reach the disk before their answers (Options::commit).
struct PassCommit {
  // Arms `write` to run at the end of the owner's loop pass, before the pass's answers go
  // out; false when no such pass runs on the calling thread (the change is then saved as a
  // store without a commit saves it).
  std::function<bool(std::function<void()> write)> at_pass_end;
  // Told (outside the store's lock) when an answered change's write failed and was put
  // back: the file and what went wrong, for the owner to refuse changes until it writes.
  std::function<void(const fs::path& file, const std::string& error)> failed;
  // What keeps answered changes from standing though the file would take them (their audit
  // lines not kept), or nothing: asked before each write of answered changes, which is then
  // put back and refused as a write that failed is.
  std::function<std::optional<std::string>()> unkept;
};

class Answered;

struct Options {
  fs::path path;
  // The owner's logger ("ks2.friends").
  std::string logger = "ks2.store";
  // What the log calls the store when its file does not read ("auth store" logs "auth store
  // unreadable: <path>: ..."); empty: the line begins with the path.
  std::string name;
  // Adds the members a document must have (a new one, or one read without them).
  std::function<void(core::Json&)> fill_defaults;
  // Tells what is wrong with a document read from the file (members of the wrong type),
  // or the empty text when it is sound; a fault makes the file damaged, as a parse error does.
  std::function<std::string(const core::Json&)> check;
  // A write made at once that fails is logged and stays pending, instead of throwing out of
  // the operation that changed the document (for stores whose changes must not throw).
  bool quiet_saves = false;
  // A change whose write made at once fails is put back before the core::IoError goes on
  // (the document as the operation found it, and the store as pending as it was): for a
  // store whose callers refuse the change on that error, so that a refused change is never
  // written later by another's save. Only with a save delay of 0 or less.
  bool undo_failed = false;
  // Seconds from the first change to the write; 0 or less writes at every save.
  double save_delay = 0.0;
  // Answered changes written at the end of the owner's loop pass (PassCommit); none: every
  // change is saved as `save_delay` says.
  PassCommit commit{};
  // Arms a delayed save on the owner's event loop instead of the store's writer thread:
  // called with the delay and the write to run, it answers the timer's cancel, or nothing
  // when no loop runs on the calling thread (the save is then written at once). A write the
  // timer makes that fails is logged and stays pending; the next save arms a new timer.
  std::function<std::optional<std::function<void()>>(double delay, std::function<void()> write)> schedule;
  // For a store whose loss stops its owner: a file that does not read at the first load is
  // left where it is and the load throws core::DecodeError (the owner refuses to start);
  // one found when the file is read again is moved aside, and the document in memory stays
  // and is written back.
  bool keep_on_damage = false;
  // Another process's rewrite of the file replaces the document in memory even while a
  // delayed save waits (that save then writes what was read back): for a store that a tool
  // edits beside its owner, where the tool's change matters more than the waiting one.
  bool file_wins = false;
  // Least seconds between two looks at the file's stamp while the document is cached and
  // clean; with no save delay, every load looks.
  double recheck_seconds = 1.0;
  // How the document is written (one compact line by default), followed by a newline.
  core::DumpOptions dump{.indent = -1, .ascii = true};
  core::AtomicWriteOptions write{};
};

class Store {
 public:
  // The generations of answered writes that failed and were put back (Answered).
  struct Undone;

  explicit Store(Options options);
  // Writes a pending save (a failure is logged) and stops the writer.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Calls `f` with the document, loaded first when needed; returns what `f` returns.
  template <class F>
  auto read(F&& f) {
    std::unique_lock lock(mutex_);
    const core::Json& doc = load_locked();
    return std::forward<F>(f)(doc);
  }
  // As `read`, but with the document held in memory as it is, without looking at the
  // file's stamp (loaded first when nothing is held): for hot look-ups that accept an
  // outside edit of the file showing a little later.
  template <class F>
  auto peek(F&& f) {
    std::unique_lock lock(mutex_);
    const core::Json& doc = doc_ ? *doc_ : load_locked();
    return std::forward<F>(f)(doc);
  }
  // Whether a document is held in memory.
  bool cached() const {
    std::unique_lock lock(mutex_);
    return doc_.has_value();
  }
  // Calls `f(doc, changed)` with the document to change in place; `f` sets `changed` when
  // it changed anything, and only then is a save asked for (a refusal saves nothing).
  template <class F>
  auto edit(F&& f) {
    std::unique_lock lock(mutex_);
    core::Json& doc = load_locked();
    const Before before = before_locked();
    return edit_with(std::forward<F>(f), doc, [&] { save_or_undo_locked(before); });
  }
  // As `edit`, for a change nobody is answered for (bookkeeping): saved after the delay,
  // never at the pass's end; a write that fails leaves it pending.
  template <class F>
  auto edit_later(F&& f) {
    std::unique_lock lock(mutex_);
    core::Json& doc = load_locked();
    return edit_with(std::forward<F>(f), doc, [&] { save_later_locked(); });
  }
  // As `edit`, but a change is written at once whatever the delay, taking any pending
  // delayed save with it. Throws core::IoError when the write fails (the change stays
  // cached and pending).
  template <class F>
  auto edit_now(F&& f) {
    std::unique_lock lock(mutex_);
    core::Json& doc = load_locked();
    const Before before = before_locked();
    return edit_with(std::forward<F>(f), doc, [&] { save_or_undo_locked(before, true); });
  }
  // Calls `f` with the document to change it in place, then saves. A throw from `f` saves
  // nothing (a partial change it made stays cached until the next save or reload).
  template <class F>
  auto change(F&& f) {
    std::unique_lock lock(mutex_);
    core::Json& doc = load_locked();
    const Before before = before_locked();
    if constexpr (std::is_void_v<decltype(std::forward<F>(f)(doc))>) {
      std::forward<F>(f)(doc);
      save_or_undo_locked(before);
    } else {
      auto result = std::forward<F>(f)(doc);
      save_or_undo_locked(before);
      return result;
    }
  }

  // Writes a pending save now. Throws core::IoError on failure; the save stays pending,
  // unless it holds answered changes (Options::commit): the store is then put back as the
  // file holds it and those changes are undone.
  void flush();
  // Forgets the cached document; the next load reads the file. A pending save stays.
  KS2_TEST_SEAM void reload();
  // Forgets the cached document and any pending save, writing nothing (a harness that
  // moved or rewrote the file under the store).
  void discard();
  // True while a change waits for its write.
  bool pending() const;
  const fs::path& path() const { return options_.path; }

 private:
  // The store as an operation found it, kept while it runs when failed changes are put
  // back (Options::undo_failed): a copy of the document, or, when nothing waits to be
  // written, only the mark that the file's text (`on_disk_`) holds it.
  struct Before {
    std::optional<core::Json> doc;
    bool pending = false;
    bool as_on_disk = false;
  };
  Before before_locked() const;
  // Calls `f(doc, changed)`, then `save()` when `f` set `changed`; answers what `f` answers.
  template <class F, class Save>
  static auto edit_with(F&& f, core::Json& doc, Save&& save) {
    bool changed = false;
    if constexpr (std::is_void_v<decltype(std::forward<F>(f)(doc, changed))>) {
      std::forward<F>(f)(doc, changed);
      if (changed) std::forward<Save>(save)();
    } else {
      auto result = std::forward<F>(f)(doc, changed);
      if (changed) std::forward<Save>(save)();
      return result;
    }
  }
  // The answered changes' part (Options::commit): the change just made noted for the
  // thread's `Answered` and the pass's write armed; false when no pass takes it.
  bool answered_locked();
  // The pass's end: what the pass changed written; a failure puts the store back.
  void commit_pass();
  // Puts the document back as the file last held it and counts the generation's changes
  // undone; answers the error for Options::commit's `failed`.
  void put_back_pass_locked(const std::string& error);
  // Writes what is pending, answered changes among it; a failure puts the pass back and
  // throws on.
  void write_answered_locked();
  void note_answered_locked();
  void save_later_locked();
  // Saves (`at_once`: writes now); a write that fails puts `before` back and throws on.
  void save_or_undo_locked(const Before& before, bool at_once = false);
  void undo_locked(const Before& before);
  core::Json& load_locked();
  void read_locked();
  void save_locked();
  void write_now_locked();
  void write_locked();
  // The writer's write: the text taken under the lock, written and synced outside it; a
  // failure is logged and the save stays pending. Called and returns with `lock` held.
  void write_outside_lock(std::unique_lock<std::mutex>& lock);
  void mark_pending_locked();
  // The document's text to write, and its number in the order texts were taken.
  std::pair<std::string, std::uint64_t> text_locked();
  // Writes text `seq` unless a later one is on disk already; whether it wrote.
  bool write_text(const std::string& text, std::uint64_t seq);
  // Keeps `text`, just written as `seq`, as what the file holds unless a later one is kept.
  void on_disk_locked(std::string text, std::uint64_t seq);
  // After text `seq` is on disk: its stamp kept, and the save done unless the document
  // changed since `changes_then`.
  void written_locked(std::uint64_t seq, std::uint64_t changes_then);
  void cancel_timer_locked();
  // Writes; a failure is logged and the save stays pending.
  void write_keeping_on_failure();
  void writer_loop(std::stop_token stop);

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<core::Json> doc_;
  // The document dropped for a re-read, kept while the file is read (keep_on_damage).
  std::optional<core::Json> last_good_;
  // Cancels the delayed save armed through Options::schedule.
  std::function<void()> cancel_timer_;
  std::optional<core::FileStamp> stamp_;
  std::chrono::steady_clock::time_point checked_{};
  bool pending_ = false;
  std::uint64_t changes_ = 0;  // saves asked for so far
  std::uint64_t texts_ = 0;    // texts taken for writing so far
  std::uint64_t stamped_ = 0;  // the text whose stamp stamp_ holds
  int writing_ = 0;            // writes under way outside the lock
  // Held through a write to the file (not the document's lock); guards `written_`, the
  // latest text on disk.
  std::mutex io_mutex_;
  std::uint64_t written_ = 0;
  std::optional<std::chrono::steady_clock::time_point> due_;
  // Set while an unreadable file could not be moved aside: writing would destroy it.
  std::optional<std::string> blocked_;
  // Set once the leftovers of interrupted saves were looked for.
  bool swept_ = false;
  // Answered changes: the text the file holds as this store last read or wrote it (none:
  // no file), the generation the changes since belong to, whether the pass's write is
  // armed and whether answered changes wait for it, and the generations put back.
  std::optional<std::string> on_disk_;
  std::uint64_t generation_ = 1;
  bool pass_armed_ = false;
  bool answered_ = false;
  std::uint64_t on_disk_seq_ = 0;
  std::shared_ptr<Undone> undone_;
  // Lets the pass's armed write know the store is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::jthread writer_;
};

// The answered changes a piece of work made while it was recorded (`Recording`), each with
// the store's write that holds it: once the pass that made them ended, `undone` tells
// whether any of those writes failed, so that the change was put back and its answer must
// become a refusal. Any thread.
class Answered {
 public:
  bool empty() const { return writes_.empty(); }
  bool undone() const;
  void clear() { writes_.clear(); }

 private:
  friend class Store;
  std::vector<std::pair<std::shared_ptr<Store::Undone>, std::uint64_t>> writes_;
};

// While it lives, the answered changes the calling thread makes are noted in `into`.
class Recording {
 public:
  explicit Recording(Answered& into);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  Answered* before_;
};

// What is wrong with the file at `options.path` as a store made with `options` reads it (the
// same parse, `check` and `fill_defaults`), or the empty text when it reads or is not there:
// a damaged file's check before its store is used. Throws core::IoError when the file
// cannot be read just now.
std::string file_fault(const Options& options);

// One process-wide store of a rules module, made at its first use. Its path is the
// environment variable `env` when set and not empty, else the file a server placed it at
// (`place`), else `file` in the data folder, fixed at the first use; `options` gives the
// rest of the store's options for that path. Safe on any thread.
class ModuleStore {
 public:
  ModuleStore(std::string env, std::string file, std::function<Options(fs::path)> options);
  ModuleStore(const ModuleStore&) = delete;
  ModuleStore& operator=(const ModuleStore&) = delete;
  fs::path path();
  Store& get();
  // What is wrong with the file at `path()` as the store reads it (`file_fault`), or the
  // empty text; the store held, if any, is left as it is.
  std::string fault();
  // Puts the store at `path` in place of the data folder's file (nothing: back to it); when
  // the place changes, the store held is written and forgotten first. The variable, when
  // set, still wins. A server that keeps its stores in a folder of its own.
  void place(std::optional<fs::path> path);
  // Forgets the store and the path fixed, to be read again at the next use (a harness that
  // points the module elsewhere); the place given stays.
  void reset();

 private:
  const fs::path& path_locked();

  std::string env_, file_;
  std::function<Options(fs::path)> options_;
  std::mutex mutex_;
  std::optional<fs::path> placed_;
  std::optional<fs::path> path_;
  std::unique_ptr<Store> store_;
};

// Writes every live store's pending save; failures are logged. Registered to run at the
// end of the process when the first store is made.
void flush_all();

}  // namespace ks2::rules::store
