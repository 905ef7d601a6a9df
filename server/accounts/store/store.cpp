#include "server/accounts/store/store.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_set>

#include "core/audit.h"
#include "core/error.h"
#include "core/files_pieces.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/store.h"
#include "rules/common/table_value.h"
#include "server/accounts/bag/keys.h"
#include "server/accounts/prizes/gambles.h"
#include "server/accounts/store/migrations.h"
#include "server/accounts/store/text.h"

namespace ks2::server::accounts {

using store_text::append_number;
using store_text::check_document;
using store_text::dump_string;
using store_text::dump_to;
using store_text::join_document;
using store_text::join_roster;
using store_text::kept_head_text;
using store_text::open_head_text;
using store_text::same_json;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

const Json& empty_object() {
  static const Json e = Json::object();
  return e;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

double seconds_from_env(const char* name, const char* fallback) {
  const std::string text = env(name).value_or(fallback);
  const std::optional<double> v = rules::table_value::real_text(core::text::strip(text));
  if (!v)
    throw core::ValueError(std::string(name) + ": not a decimal number of seconds: '" + log_safe(text) + "'");
  return *v;
}

// The journal record's members beside the store document's own: identities whose roster
// is gone, and a record that holds every roster (the accounts replace the loaded ones).
constexpr std::string_view JOURNAL_DROPPED = "dropped";
constexpr std::string_view JOURNAL_WHOLE = "whole";
// Each record's number, counted on across whole writes and starts; and the store file's note
// of the last record its text holds (what a record after it follows). A record numbered at or
// below the file's note is older than the file and is never put over it.
constexpr std::string_view JOURNAL_NUMBER = "journal_record";
constexpr std::string_view JOURNAL_UPTO = "journal_upto";

// The top-level members that say which tables the rosters were carried onto.
Json marks_of(const Json& doc) {
  Json marks = Json::object();
  for (const auto& [k, v] : doc.items())
    if (k != ACCOUNTS && k != NEXT_ID && k != JOURNAL_DROPPED && k != JOURNAL_WHOLE && k != JOURNAL_NUMBER &&
        k != JOURNAL_UPTO)
      marks[k] = v;
  return marks;
}

std::optional<std::int64_t> whole_member(const Json& doc, std::string_view key) {
  const Json* n = field(doc, key);
  if (!n || !n->is_number_integer()) return std::nullopt;
  return n->get<std::int64_t>();
}

// Puts one journal record over `doc`; answers why not, with `other_tables` set when the
// record was made under other tables than the document's.
std::string apply_journal_record(Json& doc, const Json& rec, bool& other_tables) {
  if (marks_of(rec) != marks_of(doc)) {
    other_tables = true;
    return "made under other exp tables than the store's";
  }
  if (const Json* n = field(rec, NEXT_ID); n && n->is_number_integer()) {
    const Json* held = field(doc, NEXT_ID);
    const std::int64_t now = held && held->is_number_integer() ? held->get<std::int64_t>() : 0;
    doc[std::string(NEXT_ID)] = std::max(now, n->get<std::int64_t>());
  }
  if (!field(doc, ACCOUNTS)) doc[std::string(ACCOUNTS)] = Json::object();
  Json& accts = doc[std::string(ACCOUNTS)];
  const Json* whole = field(rec, JOURNAL_WHOLE);
  if (whole && whole->is_boolean() && whole->get<bool>()) accts = Json::object();
  if (const Json* a = field(rec, ACCOUNTS))
    for (const auto& [identity, roster] : a->items()) accts[identity] = roster;
  if (const Json* gone = field(rec, JOURNAL_DROPPED); gone && gone->is_array())
    for (const Json& identity : *gone)
      if (identity.is_string()) accts.erase(identity.get<std::string>());
  return {};
}

// Replays records from `next` on, stopping at one that does not apply. Before the
// migrations (`last` false) a record made under other tables only pauses the replay: the
// migrations may carry the file onto the tables it was made under.
//
// A record follows the file when its number is the next after the file's note (or after the
// record replayed before it); one numbered at or below the note is older than the file and
// is passed over, unless it comes after a newer one, which no writer leaves: it does not
// follow, as a record that does not follow its predecessor's number does not, and stops the
// replay as damage. Records from before the numbers: replayed over a file from before them
// too, as they always were; passed over when the file notes numbers (its text holds them,
// since every start replays the journal before it writes); and after a numbered one they do
// not follow.
struct Replay {
  std::size_t next = 0;
  std::string problem;
  std::optional<std::int64_t> upto;  // the file's note
  std::optional<std::int64_t> last;  // the number of the last record passed (replayed or over)
  std::size_t replayed = 0;
  std::size_t passed = 0;    // older than the file
  bool unfollowing = false;  // the replay stopped at a whole record that does not follow
};
void replay_records(Json& doc, const JournalRead& read, Replay& replay, bool last) {
  while (replay.problem.empty() && replay.next < read.records.size()) {
    const std::string at = "record " + std::to_string(replay.next + 1) + " ";
    Json rec;
    try {
      rec = parse_store_text(read.records[replay.next].payload);
    } catch (const core::Error& e) {
      replay.problem = at + "does not read: " + e.what();
      return;
    }
    const std::optional<std::int64_t> n = whole_member(rec, JOURNAL_NUMBER);
    const std::int64_t base = replay.upto.value_or(0);
    bool over = false;
    if (!n) {
      if (replay.last) {
        replay.problem = at + "has no number after record number " + std::to_string(*replay.last) +
                         ": it does not follow (a stale record)";
        replay.unfollowing = true;
        return;
      }
      over = replay.upto.has_value();
    } else if (replay.last && *n <= *replay.last) {
      replay.problem = at + "is number " + std::to_string(*n) + " after number " +
                       std::to_string(*replay.last) + ": it does not follow (a stale record)";
      replay.unfollowing = true;
      return;
    } else if (*n <= base) {
      over = true;
    } else {
      const std::int64_t want = replay.last && *replay.last > base ? *replay.last + 1 : base + 1;
      if (*n != want) {
        replay.problem = at + "is number " + std::to_string(*n) + " where number " + std::to_string(want) +
                         " follows the store file (written up to record " + std::to_string(base) +
                         "): it does not follow";
        replay.unfollowing = true;
        return;
      }
    }
    if (over) {
      if (n) replay.last = n;
      ++replay.passed;
      ++replay.next;
      continue;
    }
    bool other_tables = false;
    const std::string why = apply_journal_record(doc, rec, other_tables);
    if (why.empty()) {
      if (n) replay.last = n;
      ++replay.replayed;
      ++replay.next;
      continue;
    }
    if (other_tables && !last) return;
    replay.problem = at + why;
  }
}

}  // namespace

Settings settings_from_env() {
  Settings s;
  const std::optional<std::string> path = env("KS2_ACCOUNTS_PATH");
  s.path = path && !path->empty() ? fs::path(*path) : rules::data_dir::file("accounts.json");
  s.save_delay = rules::store::save_delay_from_env();
  s.encode_warn = seconds_from_env("KS2_ENCODE_WARN", "0.1");
  if (const std::optional<std::string> hour = env("KS2_REPUTATION_HOUR"); hour && !hour->empty()) {
    const std::optional<std::int64_t> n = rules::table_value::integer_text(core::text::strip(*hour));
    if (!n)
      throw core::ValueError("KS2_REPUTATION_HOUR: not a whole number of seconds: '" + log_safe(*hour) + "'");
    if (*n <= 0)
      throw core::ValueError("KS2_REPUTATION_HOUR: must be 1 second or more, not " + std::to_string(*n));
    s.reputation_hour = *n;
  }
  if (const std::optional<std::string> at = env("KS2_TEST_PAUSE_AT"); at && !at->empty()) {
    const std::optional<std::string> when = env("KS2_TEST_PAUSE_WHEN");
    if (!when || when->empty())
      throw core::ValueError("KS2_TEST_PAUSE_AT is set without KS2_TEST_PAUSE_WHEN");
    const auto pause = [armed = fs::path(*when)] {
      std::error_code ec;
      if (fs::exists(armed, ec)) ::raise(SIGSTOP);
    };
    if (*at == "store-rename") {
      s.write.on_step = [pause](core::WriteStep step) {
        if (step == core::WriteStep::Written) pause();
      };
    } else if (*at == "journal-sync") {
      s.before_journal_sync = pause;
    } else if (*at == "crossing-given" || *at == "crossing-taken") {
      s.crossing_step = [pause,
                         step = at->substr(std::string_view("crossing-").size())](std::string_view now) {
        if (now == step) pause();
      };
    } else {
      throw core::ValueError("KS2_TEST_PAUSE_AT: not a point of the store's writes: '" + log_safe(*at) + "'");
    }
  }
  return s;
}

std::int64_t reputation_tick(const Settings& s) {
  return std::clamp<std::int64_t>(s.reputation_hour, 1, 60);
}

// ---------------------------------------------------------------------------------------
// The writer thread: finished texts in, written in order, results reported back.

struct CharacterStore::Shared {
  std::mutex mutex;
  bool failed = false;  // the latest write failed and nothing newer has been written
  std::uint64_t done = 0;
  // The loop's own (the writer never reads them): each roster's text as its last journal
  // record holds it, so that a roster only looked at since is not written again; good for
  // the document of generation `journaled_of`.
  std::unordered_map<std::string, std::string> journaled;
  std::optional<std::string> journaled_head;  // the top-level members as the last record held them
  // The top-level members but the accounts when their text was last made, and that text.
  Json head_seen;
  std::string head_text;
  std::uint64_t journaled_of = 0;
  // The background saves' encode cache (the map the loop's, each text the writer's): a
  // roster's text as the last save that took it holds it. The loop hands the writer a
  // copy of each roster to encode with an empty slot and never reads a slot's text; the
  // writer fills a save's slots before it joins them, and takes the saves in order, so a
  // later save's join finds every slot it names filled.
  struct Slot {
    std::string text;
  };
  // A roster as the loop copied it for the writer, and the slot its text goes to.
  struct Copy {
    std::shared_ptr<const Json> roster;
    std::shared_ptr<Slot> slot;
  };
  std::unordered_map<std::string, Copy> slots;
};

// A background save between its slices: its place in the order of saves (taken, with the
// journal's point, before its first slice), the rosters its pass looks at and how far it
// has come, and the copies made so far.
struct CharacterStore::Slicing {
  std::uint64_t seq = 0;
  std::int64_t upto = 0;  // the journal's last record when its pass began: what its file notes
  std::uint64_t gen = 0;  // the document generation its pass chose rosters from
  std::vector<std::string> look;
  std::size_t next = 0;
  std::vector<Shared::Copy> jobs;
  double longest = 0.0;  // the longest slice's hold on the loop, in seconds
  double held = 0.0;     // and all slices'
  std::size_t slices = 0;
};

struct CharacterStore::Writer {
  struct Task {
    std::uint64_t seq;
    std::string text;
    std::function<std::string()> make;  // when set, makes the text on the writer's thread
  };
  std::mutex mutex;
  std::condition_variable_any wake;
  std::condition_variable_any idle;
  std::deque<Task> queue;
  bool busy = false;
  std::jthread thread;

  template <class Report>
  Writer(fs::path path, core::AtomicWriteOptions options, Report report) {
    thread = std::jthread([this, path = std::move(path), options = std::move(options),
                           report = std::move(report)](std::stop_token stop) {
#ifdef __linux__
      pthread_setname_np(pthread_self(), "accounts-save");
#endif
      for (;;) {
        Task task;
        {
          std::unique_lock lock(mutex);
          // Stopping still writes everything queued: the writer never drops a write.
          wake.wait(lock, [&] { return !queue.empty() || stop.stop_requested(); });
          if (queue.empty()) return;
          task = std::move(queue.front());
          queue.pop_front();
          busy = true;
        }
        std::optional<std::string> error;
        try {
          if (task.make) task.text = task.make();
          core::write_atomic(path, task.text, options);
        } catch (const std::exception& e) {
          error = e.what();
        }
        report(task.seq, error);
        {
          std::lock_guard lock(mutex);
          busy = false;
        }
        idle.notify_all();
      }
    });
  }
  ~Writer() {
    {
      // Under the lock, so the stop cannot slip in between the thread's look and its wait.
      std::lock_guard lock(mutex);
      thread.request_stop();
    }
    wake.notify_all();
  }
  void submit(std::uint64_t seq, std::string text, std::function<std::string()> make = {}) {
    {
      std::lock_guard lock(mutex);
      queue.push_back({seq, std::move(text), std::move(make)});
    }
    wake.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [&] { return queue.empty() && !busy; });
  }
  bool busy_or_queued() {
    std::lock_guard lock(mutex);
    return busy || !queue.empty();
  }
};

// ---------------------------------------------------------------------------------------

CharacterStore::CharacterStore(Settings settings, EventLoop& loop, Services services)
    : settings_(std::move(settings)),
      loop_(loop),
      services_(with_defaults(std::move(services))),
      shared_(std::make_shared<Shared>()) {
  if (settings_.reputation_hour < 1)
    throw core::ValueError("the reputation hour must be 1 second or more, not " +
                           std::to_string(settings_.reputation_hour));
  doc_ = load();
  const fs::path journal_path = journal_path_for(settings_.path);
  JournalRead journal;
  try {
    journal = read_journal(journal_path);
  } catch (const core::IoError& e) {
    throw core::IoError(std::string(e.what()) + " (the journal holds changes newer than " +
                            settings_.path.string() + "; fix its permissions or the disk, then start again)",
                        e.code());
  }
  if (!journal.bytes.empty()) core::remove_write_leftovers(journal_path);
  Replay replay;
  replay.upto = whole_member(doc_, JOURNAL_UPTO);
  replay_records(doc_, journal, replay, false);
  exp_rescaled_ = rescale_exp_table(doc_);
  for (std::string& line : rescale_pet_reborn_table(doc_)) exp_rescaled_.push_back(std::move(line));
  retired_ = retire_held_items(doc_);
  for (std::string& line : adopt_tripod_counts(doc_, services_.tripod_charges()))
    retired_.push_back(std::move(line));
  replay_records(doc_, journal, replay, true);
  settle_bag_keys(doc_);  // every bag under slot keys before anything reads one
  // After the journal too: a record it replays may hold rolls by bag slot.
  mark_slot_held_rolls(doc_);
  if (replay.problem.empty() && replay.next == journal.records.size()) replay.problem = journal.problem;
  const std::uint64_t good = replay.next == 0 ? 0 : journal.records[replay.next - 1].end;
  // Whole records after the one that stopped the replay: no kill leaves that, and setting
  // them aside would take back changes the players were told are done.
  // A whole record that does not follow counts with them: no kill leaves it either.
  const std::size_t after = (good < journal.bytes.size() ? whole_records_after(journal.bytes, good) : 0) +
                            (replay.unfollowing ? 1 : 0);
  const bool damaged = after > 0;
  if (damaged && !settings_.set_aside_damaged) {
    const std::string why = "the accounts journal " + journal_path.string() +
                            " is damaged: " + log_safe(replay.problem) + ", with " + std::to_string(after) +
                            " whole records after it that hold changes the players were told are done";
    logger()->error("{}; the files are left as they are", why);
    throw core::DecodeError(
        why +
        " (the files are left as they are; restore the journal from a backup, or start with "
        "--set-aside-damaged to replay it up to the damage and keep the rest aside, losing "
        "those changes, then start again)");
  }
  if (replay.replayed > 0)
    logger()->warn("accounts journal {}: {} changes newer than the store file replayed",
                   journal_path.string(), replay.replayed);
  if (replay.passed > 0)
    logger()->warn(
        "accounts journal {}: {} records older than the store file passed over (its text holds them)",
        journal_path.string(), replay.passed);
  journal_number_ = std::max(replay.upto.value_or(0), replay.last.value_or(0));
  // The note lives beside the document, written into each whole text (`noted_head`): a member
  // of it would grow the document under a record handed out.
  note_upto_ = replay.upto.has_value();
  whole_upto_ = replay.upto.value_or(0);
  doc_.erase(std::string(JOURNAL_UPTO));
  // What the journal held goes into the store file at the next whole write, the stop's at the latest.
  fold_due_ = replay.next > 0;
  if (good < journal.bytes.size()) {
    // Never guessed: what does not read is kept as it was, beside the journal.
    const fs::path aside = set_journal_aside(journal_path, journal.bytes, good);
    logger()->error(
        "accounts journal {}: {}{}; replayed up to byte {}, the other {} bytes kept aside in {} (look at "
        "them "
        "before they are needed)",
        journal_path.string(), log_safe(replay.problem.empty() ? "does not read on" : replay.problem),
        damaged ? ", damaged before its end (" + std::to_string(after) +
                      " whole records after it), set aside on purpose"
                : "",
        good, journal.bytes.size() - good, aside.string());
  }
  journal.bytes.resize(static_cast<std::size_t>(good));
  journal_ =
      std::make_unique<StoreJournal>(journal_path, std::move(journal.bytes), settings_.write.create_dirs);
  if (!retired_.empty()) {
    std::string joined;
    for (const std::string& line : retired_) joined += (joined.empty() ? "" : "; ") + log_safe(line);
    logger()->warn("retired items replaced: {}", joined);
  }
  if (!exp_rescaled_.empty())
    logger()->warn(
        "exp table changed: {} stored exp figures rescaled (to carry them back before a rollback, stop the "
        "server and run the offline migration: devserver admin plain-exp-tables --state {})",
        exp_rescaled_.size(),
        (settings_.path.has_parent_path() ? settings_.path.parent_path() : fs::path(".")).string());
  // An audit file that keeps no lines from the start (one that would not open) lets no change in.
  if (const auto fault = core::log::audit_fault()) set_writable(false, *fault);
  pass_lines_from_ = change_lines_from_ = core::log::audit_lines_written();
}

CharacterStore::~CharacterStore() {
  try {
    flush();
  } catch (const std::exception& e) {
    logger()->error("accounts.json save failed at exit: {} (the last changes are lost)", log_safe(e.what()));
  }
  writer_.reset();  // joins after writing what is queued
  shared_.reset();
}

Json CharacterStore::load() {
  const fs::path& path = settings_.path;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    throw core::IoError("cannot examine the character store " + path.string() + ": " + ec.message() +
                            " (check the folder's permissions, then start again)",
                        ec.value());
  if (!fs::exists(st)) {
    Json fresh = Json::object();
    fresh[std::string(NEXT_ID)] = DEVELOPER_ID + 1;
    fresh[std::string(ACCOUNTS)] = Json::object();
    return fresh;
  }
  core::remove_write_leftovers(path);
  std::string text;
  try {
    text = core::read_file(path);
  } catch (const core::IoError& e) {
    throw core::IoError("cannot read the character store " + path.string() + ": " + e.what() +
                            " (the file is left as it is; fix its permissions or the disk, then start again)",
                        e.code());
  } catch (const core::NotFoundError&) {
    throw core::IoError("the character store " + path.string() + " vanished while it was read; start again",
                        ENOENT);
  }
  try {
    return parse_store_text(text);
  } catch (const core::Error& e) {
    throw core::DecodeError("the character store " + path.string() + " does not read: " + e.what() +
                            " (the file is left as it is; repair it or restore a backup, then start again)");
  }
}

double CharacterStore::mono() const {
  if (settings_.monotonic) return settings_.monotonic();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string CharacterStore::noted_head(std::string open_head, std::int64_t upto) {
  if (!note_upto_ && upto == 0) return open_head;
  note_upto_ = true;
  if (open_head.size() > 1) open_head.push_back(',');
  dump_string(open_head, JOURNAL_UPTO);
  open_head.push_back(':');
  append_number(open_head, upto);
  return open_head;
}

void CharacterStore::touch(std::string_view identity_hex) {
  touched_[std::string(identity_hex)] = mono();
  if (const auto mark = enc_marks_.find(identity_hex); mark != enc_marks_.end())
    mark->second = turn_;
  else
    enc_marks_.emplace(identity_hex, turn_);
  if (!journal_due_.contains(identity_hex)) journal_due_.emplace(identity_hex);
  arm_turn_end();
}

void CharacterStore::touch_all() {
  mark_all_encoded();
  journal_all_ = true;
}

void CharacterStore::mark_all_encoded() {
  enc_full_due_ = true;
  enc_all_ = turn_;
  arm_turn_end();
}

void CharacterStore::arm_turn_end() {
  // Off the loop no turn ends: the marks stay, and every encode makes their texts again.
  if (turn_armed_ || !loop_.in_loop()) return;
  turn_armed_ = true;
  loop_.post([this, weak = std::weak_ptr<Shared>(shared_)] {
    if (!weak.lock()) return;
    turn_armed_ = false;
    ++turn_;
  });
}

std::string CharacterStore::encode(bool full) {
  std::string text;
  text.reserve(enc_size_ + 64);
  if (!full) {
    // The whole write's own pieces, joined.
    for (const std::string_view piece : whole_pieces()) text += piece;
    enc_size_ = text.size();
    return text;
  }
  // The fresh encode, what the cached text must equal, makes every part of its text anew.
  const Json* found = field(doc_, ACCOUNTS);
  const Json& accts = found ? *found : empty_object();
  text += noted_head(open_head_text(doc_), whole_upto_);
  if (text.size() > 1) text.push_back(',');
  text += "\"accounts\":{";
  bool first = true;
  for (const auto& [identity, roster] : accts.items()) {
    if (!first) text.push_back(',');
    first = false;
    dump_string(text, identity);
    text.push_back(':');
    dump_to(text, roster);
  }
  text += "}}";
  return text;
}

void CharacterStore::cache_text(std::string_view identity, const Json& roster) {
  const auto cached = enc_cache_.find(identity);
  if (cached == enc_cache_.end()) {
    // No piece of the whole write holds it yet: its walk of the identities makes one.
    enc_cache_.emplace(identity, dumps(roster));
    return;
  }
  // Made in the room of the last one made, then copied into the room of the one it replaces:
  // no allocation once the texts are made (a roster's text grows a little at a time).
  enc_scratch_.clear();
  dump_to(enc_scratch_, roster);
  cached->second.assign(enc_scratch_);
  if (const auto place = whole_places_.find(identity); place != whole_places_.end())
    whole_pieces_[place->second] = cached->second;
}

void CharacterStore::refresh_cache(const Json& accts) {
  if (enc_of_ != doc_gen_ || enc_all_) {
    // A text of another document is never taken: the generation is noted once all are made.
    for (const auto& [identity, roster] : accts.items()) cache_text(identity, roster);
    enc_of_ = doc_gen_;
  } else {
    for (const auto& [identity, turn] : enc_marks_)
      if (const Json* roster = roster_of(identity)) cache_text(identity, *roster);
  }
  if (enc_cache_.size() > accts.size()) {
    // The texts of rosters gone go, and with them the whole write's pieces that may show them.
    std::erase_if(enc_cache_, [&](const auto& entry) { return !roster_of(entry.first); });
    whole_kept_ = false;
    whole_places_.clear();
  }
  // The marks of turns that are over are done with; the present turn's stay.
  std::erase_if(enc_marks_, [&](const auto& mark) { return mark.second != turn_; });
  if (enc_all_ && *enc_all_ != turn_) enc_all_.reset();
}

std::span<const std::string_view> CharacterStore::whole_pieces() {
  const Json* found = field(doc_, ACCOUNTS);
  const Json& accts = found ? *found : empty_object();
  const std::string head =
      noted_head(kept_head_text(doc_, shared_->head_seen, shared_->head_text), whole_upto_);
  refresh_cache(accts);
  bool kept = whole_kept_ && whole_head_ == head && whole_key_ends_.size() == accts.size();
  if (kept) {
    // The identities as the pieces were made for them, in order.
    const std::string_view keys = whole_keys_;
    std::size_t from = 0, i = 0;
    for (const auto& [identity, roster] : accts.items()) {
      const std::size_t end = whole_key_ends_[i++];
      if (keys.substr(from, end - from) != identity) {
        kept = false;
        break;
      }
      from = end;
    }
  }
  if (kept) return whole_pieces_;
  whole_kept_ = false;
  whole_places_.clear();
  whole_keys_.clear();
  whole_key_ends_.clear();
  whole_head_ = head;
  whole_text_ = head;
  if (whole_text_.size() > 1) whole_text_.push_back(',');
  whole_text_ += "\"accounts\":{";
  // The places are the pieces' once these are made (an encode that throws on the way leaves none).
  TextMap<std::size_t> places;
  std::vector<std::pair<std::size_t, const std::string*>> cuts;
  cuts.reserve(accts.size());
  for (const auto& [identity, roster] : accts.items()) {
    if (!cuts.empty()) whole_text_.push_back(',');
    dump_string(whole_text_, identity);
    whole_text_.push_back(':');
    auto cached = enc_cache_.find(identity);
    if (cached == enc_cache_.end()) {
      cache_text(identity, roster);
      cached = enc_cache_.find(identity);
    }
    places.insert_or_assign(identity, 2 * cuts.size() + 1);
    cuts.emplace_back(whole_text_.size(), &cached->second);
    whole_keys_ += identity;
    whole_key_ends_.push_back(whole_keys_.size());
  }
  whole_text_ += "}}";
  whole_pieces_.clear();
  whole_pieces_.reserve(2 * cuts.size() + 1);
  const std::string_view around = whole_text_;
  std::size_t from = 0;
  for (const auto& [at, cached] : cuts) {
    whole_pieces_.push_back(around.substr(from, at - from));
    whole_pieces_.emplace_back(*cached);
    from = at;
  }
  whole_pieces_.push_back(around.substr(from));
  whole_places_ = std::move(places);
  whole_kept_ = true;
  return whole_pieces_;
}

void CharacterStore::save(std::optional<std::string_view> identity_hex) {
  ++saves_asked_;
  if (identity_hex) touch(*identity_hex);
  if (settings_.save_delay <= 0) {
    write_now();
    return;
  }
  const bool scheduled = save_pending_ && save_pending_->pending();
  if (!scheduled && !loop_.in_loop()) {
    write_now();
    return;
  }
  // Before the caller answers: the change is on the journal when this returns, or, on a
  // loop that batches, at the end of this wake-up, before its answers go out.
  if (!loop_.batches()) {
    journal_marked();
  } else {
    arm_journal();
  }
  if (scheduled) return;
  save_pending_ = loop_.call_later(settings_.save_delay, [this] { write_pending(); });
}

void CharacterStore::arm_journal() {
  if (!loop_.batches() || journal_armed_) return;
  journal_armed_ = true;
  loop_.at_batch_end(EventLoop::AtEnd::Flush, [this, weak = std::weak_ptr<Shared>(shared_)] {
    if (!weak.lock()) return;
    journal_armed_ = false;
    journal_marked();
  });
}

std::uint64_t CharacterStore::keep_before(std::string_view identity_hex) {
  if (!journal_ || settings_.save_delay <= 0) return 0;
  if (!kept_.contains(identity_hex)) {
    const auto& journaled = shared_->journaled;
    std::string identity(identity_hex);
    // A roster whose last journal record holds it as it stands is read back from it only if
    // the pass is put back: most passes are not, and a copy at each request costs the loop.
    if (!journal_all_ && shared_->journaled_of == doc_gen_ && !journal_due_.contains(identity_hex) &&
        journaled.contains(identity)) {
      kept_.emplace(std::move(identity), std::nullopt);
    } else if (const Json* r = roster_of(identity_hex)) {
      kept_.emplace(std::move(identity), *r);
    }
  }
  arm_journal();
  change_lines_from_ = core::log::audit_lines_written();
  const std::uint64_t ticket = ++tickets_;
  open_tickets_.emplace_back(ticket, std::string(identity_hex));
  return ticket;
}

bool CharacterStore::undone(std::uint64_t ticket) const {
  const std::lock_guard lock(undone_mutex_);
  return undone_.contains(ticket);
}

void CharacterStore::save_then(SaveDone done, std::optional<std::string_view> identity_hex) {
  waiters_.push_back({encodes_ + 1, std::move(done)});
  save(identity_hex);
}

void CharacterStore::write_pending() {
  save_pending_.reset();
  write_in_background();
}

void CharacterStore::write_in_background() {
  if (!writer_) {
    std::weak_ptr<Shared> weak = shared_;
    writer_ = std::make_unique<Writer>(
        settings_.path, settings_.write, [this, weak](std::uint64_t seq, std::optional<std::string> error) {
          const std::shared_ptr<Shared> shared = weak.lock();
          if (!shared) return;
          {
            std::lock_guard lock(shared->mutex);
            shared->done = std::max(shared->done, seq);
            if (error)
              shared->failed = true;
            else if (seq >= shared->done)
              shared->failed = false;
          }
          if (error)
            logger()->error(
                "accounts.json save failed: {} (the changes stay in memory; the next save or the exit "
                "writes them again)",
                log_safe(*error));
          loop_.post([this, weak, seq, error] {
            if (!weak.lock()) return;
            set_writable(!error);
            journal_cut(seq, !error);
            settle_waiters(seq, error);
          });
        });
  }
  if (slicing_) {
    save_again_ = true;  // taken up once the save slicing now is handed to the writer
    return;
  }
  slicing_ = std::make_unique<Slicing>();
  // The point before any look: a change made between slices is on a record after it, so
  // no cut made for this save's file drops it.
  slicing_->seq = ++encodes_;
  if (journal_) journal_at_[slicing_->seq] = journal_->end();
  slicing_->upto = whole_upto_ = journal_number_;
  begin_pass(*slicing_, false);
  slice();
}

// The loop copies the rosters this save encodes that changed since their last copy (of
// the marked ones and the new ones; of every one on a full pass) and the writer encodes
// them: what holds the loop is the look at the rosters and the copy of those that changed,
// never the encode of the document, and that in slices.
void CharacterStore::begin_pass(Slicing& s, bool force_full) {
  const double now = mono();
  const Json* found = field(doc_, ACCOUNTS);
  const Json& accts = found ? *found : empty_object();
  s.gen = doc_gen_;
  s.look.clear();
  s.next = 0;
  s.jobs.clear();
  if (force_full || pass_of_ != doc_gen_ || enc_full_due_ || now - enc_full_at_ >= FULL_SECONDS) {
    if (force_full || pass_of_ != doc_gen_) shared_->slots.clear();
    pass_of_ = doc_gen_;
    enc_full_at_ = now;
    enc_full_due_ = false;
    touched_.clear();
    s.look.reserve(accts.size());
    for (const auto& [identity, roster] : accts.items()) s.look.push_back(identity);
  } else {
    std::erase_if(touched_, [&](const auto& mark) { return now - mark.second > STICKY_SECONDS; });
    s.look.reserve(touched_.size());
    for (const auto& [identity, at] : touched_) s.look.push_back(identity);
    // And the rosters without a copy (new ones, or all after a whole encode dropped the
    // copies), so that they too are copied in slices.
    const auto& slots = shared_->slots;
    for (const auto& [identity, roster] : accts.items())
      if (!slots.contains(identity) && !touched_.contains(identity)) s.look.push_back(identity);
  }
}

void CharacterStore::slice() {
  Slicing& s = *slicing_;
  const auto began = std::chrono::steady_clock::now();
  const auto held = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  // A document put in place since the pass began: its rosters are all new.
  if (s.gen != doc_gen_) begin_pass(s, true);
  auto& slots = shared_->slots;
  std::size_t looked = 0;
  while (s.next < s.look.size()) {
    const std::string& identity = s.look[s.next++];
    // A roster deleted since the pass began is skipped; one changed since is copied as it is now.
    if (const Json* roster = roster_of(identity)) {
      const auto it = slots.find(identity);
      if (it == slots.end() || !same_json(*it->second.roster, *roster)) {
        Shared::Copy copy{std::make_shared<const Json>(*roster), std::make_shared<Shared::Slot>()};
        s.jobs.push_back(copy);
        slots[identity] = std::move(copy);
      }
    }
    ++looked;
    if (settings_.save_slice_rosters > 0 && looked >= settings_.save_slice_rosters) break;
    if (held() >= settings_.save_slice) break;
  }
  if (s.next >= s.look.size()) {
    finish_slicing(began);
    return;
  }
  const double took = held();
  s.longest = std::max(s.longest, took);
  s.held += took;
  ++s.slices;
  loop_.post([this, weak = std::weak_ptr<Shared>(shared_), seq = s.seq] {
    if (!weak.lock() || !slicing_ || slicing_->seq != seq) return;
    slice();
  });
}

// The last slice, begun at `began`: the rosters added since the pass began (or whose copies
// a whole encode dropped meanwhile) copied, the copies of deleted ones dropped, and the
// save handed to the writer.
void CharacterStore::finish_slicing(std::chrono::steady_clock::time_point began) {
  const std::unique_ptr<Slicing> done = std::move(slicing_);
  Slicing& s = *done;
  const Json* found = field(doc_, ACCOUNTS);
  const Json& accts = found ? *found : empty_object();
  auto& slots = shared_->slots;
  for (const auto& [identity, roster] : accts.items()) {
    if (slots.contains(identity)) continue;
    Shared::Copy copy{std::make_shared<const Json>(roster), std::make_shared<Shared::Slot>()};
    s.jobs.push_back(copy);
    slots.emplace(identity, std::move(copy));
  }
  if (slots.size() > accts.size())
    std::erase_if(slots, [&](const auto& entry) { return !roster_of(entry.first); });
  std::vector<std::pair<std::string, std::shared_ptr<const Shared::Slot>>> order;
  order.reserve(accts.size());
  for (const auto& [identity, roster] : accts.items()) order.emplace_back(identity, slots.at(identity).slot);
  std::string head = noted_head(open_head_text(doc_), s.upto) + '}';
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  s.longest = std::max(s.longest, took);
  s.held += took;
  ++s.slices;
  if (s.longest >= settings_.encode_warn)
    logger()->warn(
        "accounts.json save: encoding {:.1f} MB held the loop {:.3f} s ({} rosters copied for the "
        "writer to encode; {} slices, {:.3f} s in all)",
        [&] {
          std::error_code ec;
          const auto n = fs::file_size(settings_.path, ec);
          return ec ? 0.0 : static_cast<double>(n);
        }() /
            1'000'000.0,
        s.longest, s.jobs.size(), s.slices, s.held);
  writer_->submit(s.seq, {},
                  [jobs = std::move(s.jobs), order = std::move(order), head = std::move(head)]() mutable {
                    for (const Shared::Copy& job : jobs) job.slot->text = dumps(*job.roster);
                    jobs.clear();
                    std::string body;
                    for (const auto& [identity, slot] : order) join_roster(body, identity, slot->text);
                    return join_document(std::move(head), body);
                  });
  // A save asked while this one sliced starts now, after the other work of the loop.
  if (save_again_)
    loop_.post([this, weak = std::weak_ptr<Shared>(shared_)] {
      if (!weak.lock() || !save_again_ || slicing_) return;
      save_again_ = false;
      write_in_background();
    });
}

void CharacterStore::drain() {
  if (writer_) writer_->wait_idle();
}

void CharacterStore::write_now() {
  // A save still slicing is given up: this write holds all it would have, and the copies
  // that save made, which no writer will encode, are dropped (the next pass copies their
  // rosters again).
  if (slicing_) {
    std::unordered_set<const Shared::Slot*> unmade;
    for (const Shared::Copy& job : slicing_->jobs) unmade.insert(job.slot.get());
    std::erase_if(shared_->slots,
                  [&](const auto& entry) { return unmade.contains(entry.second.slot.get()); });
  }
  slicing_.reset();
  save_again_ = false;
  drain();
  // The records this write cuts are replayed over its file by a start after a kill between
  // its rename and the cut: the rosters changed since their last record go on the journal
  // first, so that the replay puts none of them back older than the file holds.
  if (journal_ && !journal_->empty() && (journal_all_ || !journal_due_.empty())) {
    try {
      append_marked();
      sync_journal();
    } catch (const core::IoError& e) {
      logger()->error("accounts journal: {} (the whole write holds the changes all the same)",
                      log_safe(e.what()));
    }
  }
  // The file notes the last record its text holds: the records after it follow it.
  whole_upto_ = journal_number_;
  // The cached texts are written where they are, between the pieces of the text around them.
  const std::span<const std::string_view> pieces = whole_pieces();
  const std::uint64_t seq = ++encodes_;
  if (journal_) journal_at_[seq] = journal_->end();
  try {
    core::write_atomic_pieces(settings_.path, pieces, settings_.write);
  } catch (const std::exception& e) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->failed = true;
    }
    logger()->error("accounts.json save failed: {} (the changes stay in memory)", log_safe(e.what()));
    set_writable(false);
    journal_cut(seq, false);
    settle_waiters(seq, std::string(e.what()));
    throw;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->failed = false;
    shared_->done = std::max(shared_->done, seq);
  }
  set_writable(true);
  fold_due_ = false;
  journal_cut(seq, true);
  settle_waiters(seq, std::nullopt);
}

void CharacterStore::append_marked() {
  if (!journal_ || (!journal_all_ && journal_due_.empty())) return;
  const Json* found = field(doc_, ACCOUNTS);
  const Json& accts = found ? *found : empty_object();
  std::string text;
  std::vector<std::pair<std::string, std::string>> wrote;  // the rosters this record holds, as text
  std::string head_now;  // and its top-level members (the object's text, not yet closed)
  try {
    auto& journaled = shared_->journaled;
    if (journal_all_ || shared_->journaled_of != doc_gen_) {
      journaled.clear();
      shared_->journaled_head.reset();
      shared_->journaled_of = doc_gen_;
    }
    head_now = kept_head_text(doc_, shared_->head_seen, shared_->head_text);
    const bool same_head = head_now == shared_->journaled_head;
    text = head_now;
    if (text.size() > 1) text.push_back(',');
    dump_string(text, JOURNAL_NUMBER);
    text.push_back(':');
    append_number(text, journal_number_ + 1);
    if (journal_all_) {
      if (text.size() > 1) text.push_back(',');
      dump_string(text, JOURNAL_WHOLE);
      text += ":true";
    }
    if (text.size() > 1) text.push_back(',');
    text += "\"accounts\":{";
    bool first = true;
    Json gone = Json::array();
    auto add = [&](const std::string& identity, std::string_view roster) {
      if (!first) text.push_back(',');
      first = false;
      dump_string(text, identity);
      text.push_back(':');
      text += roster;
    };
    if (journal_all_) {
      std::string roster_text;
      for (const auto& [identity, roster] : accts.items()) {
        roster_text.clear();
        dump_to(roster_text, roster);
        add(identity, roster_text);
      }
    } else {
      for (const std::string& identity : journal_due_) {
        const Json* roster = roster_of(identity);
        if (!roster) {
          journaled.erase(identity);
          gone.push_back(identity);
          continue;
        }
        std::string roster_text;
        dump_to(roster_text, *roster);
        // Marked by a look, unchanged since its last record: that record holds it still.
        const auto last = journaled.find(identity);
        if (last != journaled.end() && last->second == roster_text) continue;
        add(identity, roster_text);
        wrote.emplace_back(identity, std::move(roster_text));
      }
      if (first && gone.empty() && same_head) {
        journal_due_.clear();
        return;  // nothing changed since the last record
      }
    }
    text.push_back('}');
    if (!gone.empty()) {
      text += ",\"dropped\":";
      dump_to(text, gone);
    }
    text.push_back('}');
  } catch (const std::exception& e) {
    logger()->error("accounts journal: a change does not encode: {} (it waits for the whole write)",
                    log_safe(e.what()));
    return;
  }
  try {
    journal_->append(text);
  } catch (const core::IoError&) {
    // Still marked: the next record (or the whole write) holds them.
    for (const auto& [identity, roster] : wrote) shared_->journaled.erase(identity);
    shared_->journaled_head.reset();
    set_writable(false);
    throw;
  }
  ++journal_number_;
  journal_due_.clear();
  journal_all_ = false;
  for (auto& [identity, roster] : wrote) shared_->journaled.insert_or_assign(identity, std::move(roster));
  shared_->journaled_head = std::move(head_now);
}

void CharacterStore::sync_journal() {
  // Only a sync that put records on the disk tells that the folder takes writes again.
  const bool had = journal_->synced() < journal_->end();
  if (had && settings_.before_journal_sync) settings_.before_journal_sync();
  try {
    journal_->sync();
  } catch (const core::IoError&) {
    set_writable(false);
    throw;
  }
  if (had) set_writable(true);
}

void CharacterStore::folder_failed(const std::filesystem::path& file, std::string_view error) {
  logger()->error("accounts: {} could not be written ({}); its folder is taken as refusing writes",
                  file.string(), log_safe(error));
  {
    // As after a failed write of its own: the next flush (the stop's) tries a whole write.
    std::lock_guard lock(shared_->mutex);
    shared_->failed = true;
  }
  // Named as what holds the writes when it is the audit file that keeps no lines.
  set_writable(false, core::log::audit_fault());
}

void CharacterStore::set_writable(bool ok, std::optional<std::string> why) {
  // The folder takes writes again, but a change is served only once its line can be kept too.
  if (ok && !writable() && !core::log::audit_retry()) ok = false;
  if (writable_.exchange(ok) == ok) return;
  if (ok) {
    logger()->warn("accounts: {} takes writes again; changing requests are served again",
                   settings_.path.parent_path().string());
  } else if (why) {
    logger()->error(
        "accounts: the changes' lines cannot be kept ({}); changing requests are refused until they can, "
        "tried every {} seconds: free some room on the audit file's disk, make the file writable, or clear "
        "its path of what stands there",
        log_safe(*why), WRITE_RETRY_SECONDS);
    arm_write_retry();
  } else {
    logger()->error(
        "accounts: {} takes no writes (a full or failing disk?); changing requests are refused until it "
        "does, "
        "tried every {} seconds: free some room there",
        settings_.path.parent_path().string(), WRITE_RETRY_SECONDS);
    arm_write_retry();
  }
  if (on_writable_) on_writable_(ok);
}

void CharacterStore::arm_write_retry() {
  if (write_retry_ && write_retry_->pending()) return;
  write_retry_ = loop_.call_later(WRITE_RETRY_SECONDS, [this, weak = std::weak_ptr<Shared>(shared_)] {
    if (!weak.lock()) return;
    write_retry_.reset();
    if (writable()) return;
    try {
      // A whole write: the one test that the folder takes writes again.
      write_now();
    } catch (const std::exception&) {
      arm_write_retry();  // logged by the write
      return;
    }
    if (!writable()) arm_write_retry();  // the audit file still keeps no lines
  });
}

void CharacterStore::journal_marked() {
  if (!journal_) return;
  std::map<std::string, std::optional<Json>, std::less<>> kept = std::exchange(kept_, {});
  const std::vector<std::pair<std::uint64_t, std::string>> tickets = std::exchange(open_tickets_, {});
  // A request's change may reach other rosters too (a trade's other side, a letter's
  // receiver): every roster marked in a pass that kept any goes back with it, to its last
  // record, when that record holds it.
  if (!kept.empty() && !journal_all_ && shared_->journaled_of == doc_gen_) {
    for (const std::string& identity : journal_due_)
      if (!kept.contains(identity) && shared_->journaled.contains(identity))
        kept.emplace(identity, std::nullopt);
  }
  // The records the pass's append would stand on, read before it (a failed append forgets them).
  std::map<std::string, std::string, std::less<>> before;
  for (const auto& [identity, roster] : kept) {
    if (roster) continue;
    const auto it = shared_->journaled.find(identity);
    if (it != shared_->journaled.end()) before.emplace(identity, it->second);
  }
  bool lines_kept = false;
  try {
    // The changes' lines first: a pass whose lines the audit file did not keep is refused as
    // one whose record did not reach the journal.
    audit_lines();
    lines_kept = true;
    append_marked();
  } catch (const core::IoError& e) {
    if (kept.empty()) {
      logger()->error(
          "accounts journal: {} (the change waits for the whole write; a kill before it loses it)",
          log_safe(e.what()));
      pass_lines_from_ = change_lines_from_ = core::log::audit_lines_written();
      lines_put_back_ = 0;
      return;
    }
    if (lines_kept) put_back_lines(pass_lines_from_, e.what(), true);
    // The requests' changes are put back: their answers become refusals (`undone`), and the
    // whole write that is tried again holds the rosters as they were.
    for (auto& [identity, roster] : kept) {
      Json* now = roster_of(identity);
      if (!now) continue;
      try {
        if (roster) {
          *now = std::move(*roster);
        } else if (const auto text = before.find(identity); text != before.end()) {
          *now = Json::parse(text->second);
        }
        touch(identity);
      } catch (const std::exception& bad) {
        logger()->error("accounts journal: a roster could not be put back: {}", log_safe(bad.what()));
      }
    }
    {
      const std::lock_guard lock(undone_mutex_);
      for (const auto& [ticket, identity] : tickets) undone_.insert(ticket);
      // The callers look right after their pass: the last tickets are enough.
      constexpr std::uint64_t KEPT_TICKETS = 1u << 16;
      while (!undone_.empty() && *undone_.begin() + KEPT_TICKETS < tickets_) undone_.erase(undone_.begin());
    }
    logger()->error("accounts journal: {} (the changes of {} rosters are put back and refused)",
                    log_safe(e.what()), kept.size());
    return;
  }
  pass_lines_from_ = change_lines_from_ = core::log::audit_lines_written();
  lines_put_back_ = 0;
  try {
    sync_journal();
  } catch (const core::IoError& e) {
    // The record is in the file, which a kill keeps: only a power cut may take it.
    logger()->error("accounts journal: {} (the record is appended, not yet synced)", log_safe(e.what()));
  }
}

void CharacterStore::put_back_lines(std::uint64_t from, std::string_view why, bool pass) {
  const std::uint64_t now = core::log::audit_lines_written();
  const std::uint64_t before = pass ? lines_put_back_ : 0;
  if (now <= from + before) return;
  const std::uint64_t n = now - from - before;
  const auto audit = core::log::audit(logger());
  if (pass) {
    audit->warn("the changes of the {} line(s) above since the last change kept were {} ({})", n,
                PUT_BACK_WORDS, log_safe(why));
  } else {
    audit->warn("the change of the {} line(s) just above was {} ({})", n, PUT_BACK_WORDS, log_safe(why));
  }
  // Not kept: the audit file counts it among its lost lines, and its next first line tells so.
  core::log::sync_audit();
  lines_put_back_ += n + 1;
  change_lines_from_ = core::log::audit_lines_written();
}

void CharacterStore::audit_lines() {
  const bool kept = core::log::sync_audit();
  const std::optional<std::string> fault = core::log::audit_fault();
  if (!fault) return;
  // No change is let in until the audit file keeps lines again (the players in play are told).
  set_writable(false, *fault);
  // Kept, its room ahead short: what the pass writes after it still fits in the room left.
  if (kept) return;
  throw core::IoError("the changes' lines cannot be kept: " + *fault, 0);
}

void CharacterStore::commit() {
  // What the caller answers for is refused unless its lines, written before it, are on disk.
  audit_lines();
  if (!journal_ || settings_.save_delay <= 0) return;
  const std::set<std::string, std::less<>> due = journal_due_;
  const bool all = journal_all_;
  try {
    append_marked();
    // What the caller committed is on the journal: a pass put back later goes back to it, never
    // behind it (the caller may have written another store on the strength of it).
    for (auto& [identity, roster] : kept_)
      if (all || due.contains(identity)) roster.reset();
    sync_journal();
  } catch (const core::IoError& e) {
    // The caller puts its change back and refuses it: its lines, kept, are told so.
    put_back_lines(change_lines_from_, e.what(), false);
    throw;
  }
  pass_lines_from_ = change_lines_from_ = core::log::audit_lines_written();
  lines_put_back_ = 0;
  // The requests of the pass whose rosters it holds are on disk with their lines: none of them
  // is put back any more, nor answered as refused, whatever fails later in the pass.
  std::erase_if(open_tickets_, [&](const auto& t) { return all || due.contains(t.second); });
}

void CharacterStore::journal_cut(std::uint64_t seq, bool written) {
  const auto it = journal_at_.find(seq);
  if (it == journal_at_.end()) return;
  const std::uint64_t covered = it->second;
  journal_at_.erase(journal_at_.begin(), std::next(it));
  if (!written || !journal_) return;
  try {
    journal_->cut(covered);
  } catch (const std::exception& e) {
    // Harmless but for its size: the records it keeps replay to what the file holds.
    logger()->error("accounts journal: cannot cut after a whole write: {}", log_safe(e.what()));
  }
}

void CharacterStore::settle_waiters(std::uint64_t up_to, std::optional<std::string> error) {
  std::vector<SaveDone> ready;
  std::erase_if(waiters_, [&](Waiter& w) {
    if (w.needs > up_to) return false;
    ready.push_back(std::move(w.done));
    return true;
  });
  for (SaveDone& done : ready) loop_.post([done = std::move(done), error] { done(error); });
}

void CharacterStore::flush() {
  if ((save_pending_ && save_pending_->pending()) || slicing_ || save_again_ || fold_due_) {
    if (save_pending_) save_pending_->cancel();
    save_pending_.reset();
    write_now();
    return;
  }
  save_pending_.reset();
  drain();
  bool failed = false;
  {
    std::lock_guard lock(shared_->mutex);
    failed = shared_->failed;
  }
  if (failed) write_now();
}

bool CharacterStore::pending() const {
  if ((save_pending_ && save_pending_->pending()) || slicing_ || save_again_) return true;
  if (writer_ && writer_->busy_or_queued()) return true;
  std::lock_guard lock(shared_->mutex);
  return shared_->failed;
}

std::uint64_t CharacterStore::writes_done() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->done;
}

Json& CharacterStore::accounts() {
  mark_all_encoded();
  Json* a = field(doc_, ACCOUNTS);
  if (!a) {
    doc_[std::string(ACCOUNTS)] = Json::object();
    a = field(doc_, ACCOUNTS);
  }
  return *a;
}

const Json& CharacterStore::accounts_view() const {
  const Json* a = field(doc_, ACCOUNTS);
  return a ? *a : empty_object();
}

Json& CharacterStore::make_roster(std::string_view identity_hex) {
  touch(identity_hex);
  if (Json* r = roster_of(identity_hex)) return *r;
  Json* a = field(doc_, ACCOUNTS);
  if (!a) {
    doc_[std::string(ACCOUNTS)] = Json::object();
    a = field(doc_, ACCOUNTS);
  }
  Json& r = (*a)[std::string(identity_hex)];
  if (!r.is_array()) r = Json::array();
  return r;
}

void CharacterStore::set_member(std::string_view key, Json value) {
  if (key == ACCOUNTS) throw core::ValueError("the accounts are no member to set whole");
  doc_[std::string(key)] = std::move(value);
}

void CharacterStore::replace_document(Json doc) {
  const std::string problem = check_document(doc);
  if (!problem.empty()) throw core::ValueError(problem);
  doc_ = std::move(doc);
  ++doc_gen_;
  journal_all_ = true;
}

Json& CharacterStore::ensure_level_fields(Json& character) {
  return accounts::ensure_level_fields(character, services_);
}

}  // namespace ks2::server::accounts
