// The character store: every character of every login identity in one JSON document
// (data/accounts.json), loaded whole at start-up, carried forward by the load-time
// migrations and held in memory for the life of the server.
//
// Saving: each identity's roster is encoded into a cache. Every way the store hands out a
// record that can change marks its identity (the lookups, `roster`, `record`, `edit`;
// `each_record`, `accounts` and `document` mark every identity), and a whole write
// (`encode`, `flush`, a write at once) encodes again only the rosters marked since their
// text was made, the others' texts joined as they are. A mark made in the loop's present
// turn stays for the next encode too, since a reference handed out in the turn may still
// change the record after this one; once the turn is over, the next encode is its last.
// The background save marks the same way, its look at a roster (two minutes after its
// last mark, a full pass at least every five minutes) comparing it with its last copy.
// The save is debounced on the server's event loop; on the loop's thread it
// copies the rosters it re-encodes that differ from their last copy (a full pass looks at
// every roster), in slices of a few milliseconds each posted after the other work of the
// loop, and once every slice is in, the one writer thread encodes those copies, joins the
// texts and writes the file through core::write_atomic (`encode` and `flush` encode on the
// caller's thread). One save slices at a time: a save asked meanwhile follows it and takes
// what was marked since; `flush` drops a save still slicing and writes everything at
// once. A write that fails is
// logged and stays pending: the next save and `flush` write again. The server's exit calls
// `flush`, which writes what is pending and waits for the writer.
//
// The journal: a save that does not write at once appends the rosters marked since the
// last append to the journal beside the file (store_journal.h) before it answers, so a
// killed server loses no change it has answered for; a roster only looked at since its
// last record is left out. On a loop that batches its wake-ups (ThreadLoop) the saves of
// one wake-up share one append and one sync (fdatasync), made at its end before the answers
// of that wake-up go out (EventLoop::at_batch_end); elsewhere each save appends and syncs.
// An operation that must refuse when its change cannot be written calls `commit`. A whole write on disk cuts
// the records its text holds; one written at once first journals the rosters changed since their last record,
// so that the records a kill leaves between its rename and the cut replay to what its file holds. The
// constructor replays the journal over the loaded file; a journal whose last record is torn (what a kill in
// the middle of an append leaves) is replayed up to it and the torn rest set aside in a file beside it; one
// damaged before its end (whole records after the one that does not read) stops the start, naming the file
// and the record, unless Settings::set_aside_damaged.
//
// Each record carries its number ("journal_record"), counted on across whole writes and starts,
// and each whole text notes the last record it holds ("journal_upto", a member of the file
// beside "next_id", kept out of the document in memory). The start passes over the records the
// file holds and replays those after it; a record that does not follow (numbered at or below one
// before it, or leaving a gap after the file's note or the record before it) stops the start as
// damage does. Records from before the numbers are replayed over a file without a note, as they
// always were, and passed over by a file with one (every start replays the journal before it
// writes, so such a file holds them); one after a numbered record does not follow. A start that
// replayed or passed over records writes the whole file at its stop (`flush`), so that the
// journal is folded into it. A commit moves the pass's put-back point (`keep_before`) up to
// what it committed, and the requests it holds are never answered as refused.
//
// A file that exists but cannot be read, or does not parse, stops the start-up: the
// constructor throws and the file is left untouched.
//
// Threads: every operation runs on the event loop's thread; the writer thread only
// receives finished text. No record reference handed out inside the store outlives one
// call (rosters move when the document grows): the public lookups answer copies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "server/accounts/store/journal.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"
#include "server/loop.h"

namespace ks2::server::accounts {

namespace fs = std::filesystem;

inline constexpr double STICKY_SECONDS = 120.0;
inline constexpr double FULL_SECONDS = 300.0;
// Seconds between two tries of a write while the store's folder takes none.
inline constexpr double WRITE_RETRY_SECONDS = 5.0;

// The words of the audit line that follows the lines of a change refused and put back after
// its lines were kept (its record not written): a reader counts a change's lines less these.
inline constexpr std::string_view PUT_BACK_WORDS = "refused and put back: not written";

// The start-up figures, read once.
struct Settings {
  fs::path path;  // design name: ACCOUNTS_PATH
  // Seconds from the first unsaved change to its write; 0 or less writes at once.
  double save_delay = 3.0;
  // A save whose longest slice of work on the loop (its look at the rosters and its copies)
  // takes this long or longer is logged (design name: ENCODE_WARN_SECONDS).
  double encode_warn = 0.1;
  // The loop time one slice of a save's look at the rosters may take (at least one roster
  // a slice), and at most how many rosters a slice looks at (0: no count).
  double save_slice = 0.004;
  std::size_t save_slice_rosters = 0;
  // Seconds of online time per reputation payment, at least 1.
  std::int64_t reputation_hour = 3600;
  core::AtomicWriteOptions write{};
  // A journal damaged before its end (a record that does not read or apply with whole
  // records after it) stops the start; set, the start goes on as an operator asks on
  // purpose: the journal replayed up to the damage, the rest kept aside beside it.
  bool set_aside_damaged = false;
  // Called between a journal record's append and its sync (tests: a kill there).
  std::function<void()> before_journal_sync;
  // Called between the steps of a change across two stores (store_crossings.h): "given" once
  // the character's side is on disk, "taken" once the other store is (tests: a kill there).
  std::function<void(std::string_view step)> crossing_step;
  // The monotonic clock of the encode cache, in seconds; empty: the steady clock.
  std::function<double()> monotonic;
};
// KS2_ACCOUNTS_PATH (set and not empty) or accounts.json in the data folder;
// KS2_SAVE_DELAY ("3.0"), KS2_ENCODE_WARN ("0.1"), KS2_REPUTATION_HOUR (3600).
// Throws core::ValueError for a figure that does not read, and for a
// reputation hour of 0 or less: the server does not start.
// A seam for the tests that kill the server program inside a write, set only by them:
// KS2_TEST_PAUSE_AT names the point where the process stops itself (SIGSTOP) once the file
// KS2_TEST_PAUSE_WHEN exists, "store-rename" (a whole write's temporary file written and
// synced, not yet renamed over the store file), "journal-sync" (a journal record
// appended, not yet synced), "crossing-given" or "crossing-taken" (a change across two stores
// with its character's side on disk, or its other store's too, its note not yet dropped).
Settings settings_from_env();
// The reputation hour lowered to 60 and raised to 1: the handlers' tick.
std::int64_t reputation_tick(const Settings& s);

// The compact JSON text of a value: no white space, keys in the order held, everything
// outside ASCII as lower-case \u escapes (surrogate pairs beyond U+FFFF), reals in their
// shortest round-trip form.
std::string dumps(const Json& value);
// Parses store text: JSON whose integers fit in 64 bits. Throws core::DecodeError.
Json parse_store_text(std::string_view text);

// A character found anywhere in the store.
struct Found {
  std::string identity;
  Json record;
};

// What a save acknowledges: nothing when a write holding the state is on disk, else why not.
using SaveDone = std::function<void(std::optional<std::string> error)>;

class CharacterStore {
 public:
  // Loads the store and runs the load-time migrations. Throws core::IoError when the file
  // exists but cannot be read just now, core::DecodeError when it does not parse, and
  // core::ValueError for a reputation hour below 1 second.
  CharacterStore(Settings settings, EventLoop& loop, Services services = {});
  // Flushes (a failure is logged) and stops the writer.
  ~CharacterStore();
  CharacterStore(const CharacterStore&) = delete;
  CharacterStore& operator=(const CharacterStore&) = delete;

  const Settings& settings() const { return settings_; }
  const Services& services() const { return services_; }
  EventLoop& loop() { return loop_; }
  // The wall clock, in epoch seconds.
  double now() const { return loop_.clock().now(); }

  // --- Marks and saving ---
  // Marks the roster of `identity_hex` (or every roster) as changed: encoded again and
  // journaled with the next save.
  void touch(std::string_view identity_hex);
  void touch_all();
  // The whole document as text, as a save writes it: from the encode cache, the marked
  // rosters encoded again (see above). `full`: every roster encoded afresh, the cache left
  // as it is (what the cached text must equal byte for byte).
  KS2_TEST_SEAM std::string encode(bool full = false);
  // Marks `identity_hex` (when given) and asks for a save: after the delay on the loop, or
  // at once with no loop on this thread or no delay. A write at once that fails throws
  // core::IoError; the change stays in memory and pending.
  void save(std::optional<std::string_view> identity_hex = std::nullopt);
  // As `save`; `done` runs on the loop once a write holding the present state is on
  // disk, or with the error of the write that failed.
  void save_then(SaveDone done, std::optional<std::string_view> identity_hex = std::nullopt);
  // Writes a scheduled save at once (or one whose background write failed), then waits
  // for the writer. Throws core::IoError when the write fails.
  void flush();
  // Makes the changes marked so far durable now, before the caller answers for them: the
  // audit lines written so far synced (core::log::sync_audit), then their journal record
  // appended and synced (nothing when the store writes whole at every save). The caller
  // writes its change's line before: a commit holds a request's change as done, whatever
  // fails after it. Throws core::IoError when it cannot (an audit file that keeps no lines
  // among it); the changes stay in memory and marked, so that the caller can put back what it
  // changed and refuse.
  void commit();
  // Keeps the roster of `identity_hex` as it stands before a request changes it, once a
  // pass of the loop (the first keep of the pass wins): when the pass's journal record
  // cannot be appended, every roster kept in the pass is put back, so that no change whose
  // record is not on disk stays in memory to be written later, or lost on a kill (every
  // other roster marked in the pass goes back too, to its last record). Answers
  // the request's ticket for `undone`; 0 (never undone) from a store that writes whole at
  // every save, whose save throws instead. A `commit` later in the pass that holds the
  // roster makes the ticket stand: that request's change is on disk, its lines before it.
  // Only on the loop, inside the request's call.
  std::uint64_t keep_before(std::string_view identity_hex);
  // Whether the request of `ticket` was put back (any thread).
  bool undone(std::uint64_t ticket) const;
  // False since the last write of the store's files failed (a journal record, its sync or
  // a whole write) or the audit file kept no line of a change (core/audit.h), true again once
  // a write succeeds and the audit file keeps lines. Safe from any thread.
  bool writable() const { return writable_.load(std::memory_order_relaxed); }
  // Called on the loop with the new state each time `writable` changes. While it is false
  // a whole write is tried every WRITE_RETRY_SECONDS, so that the store is served again as
  // soon as the folder takes writes.
  void on_writable_change(std::function<void(bool)> f) { on_writable_ = std::move(f); }
  // Another store in the same folder could not write a change it had to (the file, what
  // went wrong): the folder takes no writes, so `writable` is false until this store's
  // own whole write succeeds again (its retry, or `flush`), as after a failed write of its
  // own. Loop only.
  void folder_failed(const std::filesystem::path& file, std::string_view error);
  // Whether every journal record appended so far is synced (tests).
  KS2_TEST_SEAM bool journal_synced() const { return !journal_ || journal_->synced() == journal_->end(); }
  // Waits until the writer has written every text handed to it so far.
  KS2_TEST_SEAM void wait_for_writer() { drain(); }
  // A save scheduled, queued, or failed and not yet written again.
  KS2_TEST_SEAM bool pending() const;
  // A background save between its slices, not yet handed to the writer (tests).
  KS2_TEST_SEAM bool slicing() const { return slicing_ != nullptr; }
  // Background writes finished so far (tests).
  KS2_TEST_SEAM std::uint64_t writes_done() const;
  // Every call of `save` so far, whether or not it scheduled a write: tests count the
  // saves an operation asks for.
  KS2_TEST_SEAM std::uint64_t saves_asked() const { return saves_asked_; }

  // The owed-item notes (server memory only, empty after a restart): per login identity
  // and character id, what grants queued and lost since the handler last took the note.
  struct OwedNote {
    std::int64_t queued = 0;
    std::int64_t lost = 0;
  };
  using OwedNotes = std::map<std::pair<std::string, std::int64_t>, OwedNote, std::less<>>;
  OwedNotes& owed_notes() { return owed_notes_; }
  const OwedNotes& owed_notes() const { return owed_notes_; }
  // The swings each mine crystal gave since its mine's last refill mark (server memory
  // only, empty after a restart), by mine map and crystal id: the mark that ends the count.
  struct CrystalWork {
    double mark = 0;
    int swings = 0;
  };
  using CrystalsWorked = std::map<std::pair<std::int64_t, std::size_t>, CrystalWork>;
  CrystalsWorked& crystals_worked() { return crystals_worked_; }
  // The characters holding rumours and a time before which no unbelieved rumour's hour
  // ends (server memory only): built by the rumours' first walk of each loaded document and
  // kept by their operations (accounts/rumors), so that a look at the rumours walks only
  // their holders, and the sweep of those past their hour walks them only when one is due.
  struct RumorWatch {
    std::uint64_t of = 0;  // the document generation it was built over; 0: none yet
    std::set<std::int64_t> holders;
    double due = 0;
  };
  RumorWatch& rumor_watch() { return rumor_watch_; }
  // Bumped each time the whole document is loaded or replaced.
  std::uint64_t generation() const { return doc_gen_; }

  // Lines the load-time migrations reported.
  KS2_TEST_SEAM const std::vector<std::string>& exp_rescaled() const { return exp_rescaled_; }

  // --- Lookups (copies; the marks as the store's contract asks) ---
  Json characters_for(std::string_view identity_hex);
  std::optional<Json> find_character(std::string_view identity_hex, const Json& char_id);
  std::optional<Json> find_character(std::string_view identity_hex, std::int64_t char_id) {
    return find_character(identity_hex, Json(char_id));
  }
  // Throws core::ValueError for an id without an integer reading.
  std::optional<Found> find_character_by_id(const Json& char_id);
  std::optional<Found> find_character_by_name(std::string_view name);
  // Every character of every identity, in store and roster order (the operator's search).
  std::vector<Found> all_characters();

  // --- Inside one call only: live records, valid until the document next changes shape ---
  // The stored roster (marks the identity), or null.
  Json* roster(std::string_view identity_hex);
  // The backfilled live record, or null.
  Json* record(std::string_view identity_hex, const Json& char_id);
  Json* record(std::string_view identity_hex, std::int64_t char_id) {
    return record(identity_hex, Json(char_id));
  }
  // The backfilled live record of an id anywhere, with its identity.
  std::optional<std::pair<std::string, Json*>> record_by_id(const Json& char_id);
  // Looks that mark nothing, for a reader that changes nothing through them (a presence
  // record, a check before an operation): the live record as it is, no member backfilled,
  // or null. Good only within one call, as the live records are.
  const Json* peek(std::string_view identity_hex, std::int64_t char_id) const;
  std::optional<std::pair<std::string, const Json*>> peek_by_id(std::int64_t char_id);
  // Calls f(identity, record) for every record (marks every identity).
  void each_record(const std::function<void(const std::string&, Json&)>& f);
  // The document's "accounts" object, created when missing, and the whole document, to
  // change as they are: every roster is encoded again at the next save (the journal takes
  // a change through them with its identity's mark). A reader takes `view` or `accounts_view`.
  KS2_TEST_SEAM Json& accounts();
  Json& document() {
    mark_all_encoded();
    return doc_;
  }
  // The document and its accounts (an empty object when missing), read only; nothing marked.
  const Json& view() const { return doc_; }
  const Json& accounts_view() const;
  // The roster of `identity_hex`, made (an empty list, last among the accounts) when the
  // identity holds none; marks it.
  Json& make_roster(std::string_view identity_hex);
  // Sets a top-level member but the accounts (the next id); every save writes them anew.
  void set_member(std::string_view key, Json value);
  // Puts a new document in place (an offline tool's reload); the caches start over.
  KS2_TEST_SEAM void replace_document(Json doc);
  // The backfill of the members an older record lacks.
  Json& ensure_level_fields(Json& character);

  // Finds the character, calls f(Json& record) and saves with its identity marked;
  // nothing when the identity holds no such character.
  template <class F>
  auto edit(std::string_view identity_hex, std::int64_t char_id, F&& f)
      -> std::optional<std::invoke_result_t<F, Json&>> {
    Json* r = record(identity_hex, char_id);
    if (!r) return std::nullopt;
    auto out = std::forward<F>(f)(*r);
    save(identity_hex);
    return out;
  }

 private:
  struct Writer;
  struct Shared;
  struct Slicing;

  Json load();
  double mono() const;
  // The encode cache brought up to date (the marked rosters encoded again; every one after a
  // whole mark or a new document), and the marks of turns that are over dropped.
  void refresh_cache(const Json& accts);
  void cache_text(std::string_view identity, const Json& roster);
  // The whole write's pieces, in order: the text around the cached rosters' texts, and those.
  std::span<const std::string_view> whole_pieces();
  void write_now();
  void write_in_background();
  void write_pending();
  // The background save's slices: the pass's rosters chosen, one slice looked at, and the
  // last one, which hands the save to the writer.
  void begin_pass(Slicing& s, bool force_full);
  void slice();
  void finish_slicing(std::chrono::steady_clock::time_point began);
  void drain();
  void settle_waiters(std::uint64_t up_to, std::optional<std::string> error);
  void index_ids();
  // The record of `want` anywhere, through the id index; nothing marked.
  std::optional<std::pair<std::string, Json*>> locate_by_id(std::int64_t want);
  // The roster of `identity_hex` among the accounts, through the identity index; nothing
  // marked. Null when the identity holds none.
  Json* roster_of(std::string_view identity_hex) const;
  // Appends the marked rosters as one record (throws core::IoError, the marks kept), syncs
  // the journal (throws), and both, a failure logged.
  void append_marked();
  void sync_journal();
  void journal_marked();
  // Has the marked changes appended at the end of the loop's wake-up (at once on a loop
  // that does not batch, which `save` journals itself).
  void arm_journal();
  // Puts the changes' audit lines on disk. While the audit file keeps no more (core/audit.h)
  // the store takes no writes (`writable`), and this throws core::IoError, as a failed append
  // does, when a line written was not kept.
  void audit_lines();
  // Follows the lines of changes put back after they were kept with one line saying so (into
  // the room the audit file holds ahead, so that a full disk takes it), synced: the lines
  // written since `from`, less those already followed so. A line that cannot be kept leaves
  // the file marked as having lost lines, which its first line after the mend tells.
  void put_back_lines(std::uint64_t from, std::string_view why, bool pass);
  // False always holds; true holds only once the audit file keeps lines again too. `why`
  // names what keeps the writes out (nothing: the store's folder).
  void set_writable(bool ok, std::optional<std::string> why = std::nullopt);
  void arm_write_retry();
  // Has the loop's present turn counted as over once it is (`turn_`).
  void arm_turn_end();
  // Every roster encoded again by the next whole write and background pass.
  void mark_all_encoded();
  void journal_cut(std::uint64_t seq, bool written);
  // The open text of the top-level members with the journal's note added (when whole texts
  // carry one).
  std::string noted_head(std::string open_head, std::int64_t upto);

  Settings settings_;
  EventLoop& loop_;
  Services services_;
  Json doc_;
  std::uint64_t doc_gen_ = 1;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

  // The loop's turns: counted on at the end of each turn in which a record was handed out.
  std::uint64_t turn_ = 0;
  bool turn_armed_ = false;

  // Encode state (`encode`, the whole writes): each roster's text for the document of
  // generation `enc_of_`, the identities marked since with the turn of their last mark, and
  // the turn of the last mark of every identity.
  TextMap<std::string> enc_cache_;
  TextMap<std::uint64_t> enc_marks_;
  std::optional<std::uint64_t> enc_all_;
  std::uint64_t enc_of_ = 0;
  std::size_t enc_size_ = 0;  // the last text's size
  std::string enc_scratch_;   // a roster's text as it is made
  // The whole write's text around the cached rosters' texts, which it writes where they are
  // (no buffer as large as the file, whose pages cost more than the encode): the top-level
  // members it was made with, its pieces, and the piece of each identity's text. Kept from one
  // whole write to the next while the top-level members keep their text and the accounts their
  // identities in order (looked at each time), so that a write after a change refreshes only
  // the pieces of the rosters encoded again.
  std::string whole_text_;
  std::string whole_head_;
  std::vector<std::string_view> whole_pieces_;
  TextMap<std::size_t> whole_places_;
  std::string whole_keys_;  // the identities, one after the other
  std::vector<std::size_t> whole_key_ends_;
  bool whole_kept_ = false;
  // The background save's passes: the generation its copies are of, its last full pass, a
  // full pass asked for, and the marks it looks at (the monotonic time of each).
  std::uint64_t pass_of_ = 0;
  double enc_full_at_ = 0.0;
  bool enc_full_due_ = false;
  std::unordered_map<std::string, double> touched_;

  // Save state.
  std::optional<TimerHandle> save_pending_;
  std::uint64_t encodes_ = 0;  // encodes handed to a write so far
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Writer> writer_;
  struct Waiter {
    std::uint64_t needs;
    SaveDone done;
  };
  std::vector<Waiter> waiters_;
  // The save slicing now, and whether another was asked meanwhile.
  std::unique_ptr<Slicing> slicing_;
  bool save_again_ = false;

  // The journal: identities marked and not yet appended; every identity at once.
  std::unique_ptr<StoreJournal> journal_;
  // The number of the last record appended (or the file's note of it), the note the next
  // whole text carries, and whether whole texts carry one (the file read did, or records were
  // numbered since).
  std::int64_t journal_number_ = 0;
  std::int64_t whole_upto_ = 0;
  bool note_upto_ = false;
  // The start replayed or passed over records: the next whole write, the stop's at the
  // latest, folds them into the file.
  bool fold_due_ = false;
  std::set<std::string, std::less<>> journal_due_;
  bool journal_all_ = false;
  // An append waits for the end of the loop's wake-up.
  bool journal_armed_ = false;
  // The rosters as they stood before this pass's requests changed them (keep_before; none:
  // as the last journal record holds it), and the tickets of the last requests put back.
  std::map<std::string, std::optional<Json>, std::less<>> kept_;
  // The tickets of this pass's requests not yet committed, with their rosters, and the last
  // ticket handed out.
  std::vector<std::pair<std::uint64_t, std::string>> open_tickets_;
  std::uint64_t tickets_ = 0;
  // Marks among the audit lines (core::log::audit_lines_written): where the lines of the change
  // being made begin (its request's keep_before, or the last commit), where those of the pass's
  // changes not yet on disk begin, and how many after that are already followed by their
  // put-back line (with it).
  std::uint64_t change_lines_from_ = 0;
  std::uint64_t pass_lines_from_ = 0;
  std::uint64_t lines_put_back_ = 0;
  mutable std::mutex undone_mutex_;
  std::set<std::uint64_t> undone_;
  std::atomic<bool> writable_{true};
  std::function<void(bool)> on_writable_;
  std::optional<TimerHandle> write_retry_;
  std::map<std::uint64_t, std::uint64_t> journal_at_;  // encode seq -> journal end then

  // The id index.
  std::unordered_map<std::int64_t, std::pair<std::string, const Json*>> id_index_;
  std::uint64_t id_index_of_ = 0;
  // The identity index: each identity's place among the accounts (which keep their order,
  // so a find by key walks them all). Checked at each use: a place that holds another
  // identity, an identity it lacks, or accounts of another count or another document have
  // it read the accounts again, so that no add, deletion or reload leaves it wrong.
  mutable TextMap<std::size_t> identity_index_;
  mutable std::uint64_t identity_index_of_ = 0;
  mutable const Json* identity_index_over_ = nullptr;  // the accounts object it indexed
  // The name index: a name's key to the id of the character found under it, checked against
  // the record at each use (a rename or a deletion since makes it look again).
  std::unordered_map<std::string, std::int64_t> name_index_;
  std::uint64_t name_index_of_ = 0;

  std::vector<std::string> exp_rescaled_;
  std::vector<std::string> retired_;

  std::uint64_t saves_asked_ = 0;
  OwedNotes owed_notes_;
  CrystalsWorked crystals_worked_;
  RumorWatch rumor_watch_;
};

}  // namespace ks2::server::accounts
