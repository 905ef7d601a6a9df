// The friend store: every character's Buddy links and blocks, its two friend settings, each
// pair's friendship points, marriages and message history, and every character's unread
// friend messages, in one JSON document, data/friends.json (KS2_FRIENDS_PATH moves it).
//
// The file is one compact line (characters outside ASCII as \u escapes, members in the
// document's own order) and a newline. A new document has, in this order, "links",
// "blocks", "bonds", "mail", "settings", "marriages", "history" (objects) and "next_mail"
// (1); a file lacking some gets them added at the end, and members the store does not know
// are written back unchanged. Character ids are keys as decimal text; a pair is named by its
// bond key, the smaller id, ":" and the larger.
//
// - A file whose bytes are not a JSON object, or whose members have the wrong types, is
//   damaged: it is logged and kept aside ("friends.json.bad-<time>"), and the store starts
//   empty. A file that cannot be opened or read at this moment (too many open files, an I/O
//   error) refuses the operation with core::IoError; file and cache stay as they were.
// - A save is written by the store's writer thread `save_delay` seconds after the first
//   change (one write for a burst), or at once with a delay of 0 or less. A failed write,
//   delayed or at once, is logged and stays pending; the next change or `flush` (also run at
//   the process's exit and by the destructor) writes it. No rule throws once its change is
//   made. On a server's loop (`Settings::commit`) a change a player is answered for is
//   written at the end of the loop's pass instead, before the answers; a write that fails
//   puts the pass's changes back (store::Answered tells the caller); only `edit_later`
//   bookkeeping waits for the delay.
// - The rules reach the document only inside one call of `read`, `peek` or `edit`, and hand
//   out copies, never references into it. Safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"
#include "rules/common/store_front.h"

namespace ks2::rules::friends {

namespace fs = std::filesystem;

inline constexpr double RECHECK_SECONDS = 1.0;

// The store's settings, read once at start-up by `settings_from_env`.
struct Settings {
  fs::path path;  // design name: FRIENDS_PATH
  double save_delay = 3.0;
  // The block look-up's own interval between two looks at the file (see FriendStore::blocks).
  double hot_seconds = 1.0;
  core::AtomicWriteOptions write{};
  // A file that does not read refuses the store (core::DecodeError naming the file and the
  // place) instead of being set aside: a server's, read at its start (store::Options).
  bool keep_on_damage = false;
  // A server's loop pass that writes the pass's answered changes before its answers go
  // (store::PassCommit); none: saved after `save_delay`.
  store::PassCommit commit{};
};
// KS2_FRIENDS_PATH when set and not empty, else friends.json in the data folder; the save
// delay from KS2_SAVE_DELAY (3 s when unset); the hot interval from KS2_FRIENDS_HOT_SECONDS
// when set and not empty, else 0 when KS2_SAVE_DELAY is exactly "0", else 1. Throws
// core::ValueError for a number that does not read as a finite decimal ("nan", "inf" and
// the empty text included): the server refuses to start.
Settings settings_from_env();

// What the store's document looks like when it is sound: the empty text, or what is wrong.
std::string check_document(const core::Json& doc);
// Adds the members a document must have, in the order a new document gets them.
void fill_defaults(core::Json& doc);

// A character id as the store's keys write it.
std::string key_of(std::int64_t char_id);
// The pair's bond key: "9:10" for (10, 9) and (9, 10).
std::string bond_key(std::int64_t a, std::int64_t b);
// The stored value as a character id: an integer, or decimal text; 0 for anything else.
std::int64_t id_of(const core::Json& v);

// Reads and edits through store::Front (rules/common/store_front.h).
class FriendStore : public store::Front {
 public:
  explicit FriendStore(Settings settings);

  // Calls `f(const Json& doc)`, looking at the file's stamp at most once per
  // `hot_seconds` and otherwise reading the document held in memory: the block look-up,
  // consulted for every chat line.
  template <class F>
  auto hot(F&& f) {
    const std::int64_t now = steady_ns();
    const std::int64_t last = hot_at_.load(std::memory_order_relaxed);
    if (!store_.cached() || now - last >= hot_ns_) {
      hot_at_.store(now, std::memory_order_relaxed);
      return store_.read(std::forward<F>(f));
    }
    return store_.peek(std::forward<F>(f));
  }

  // Writes a pending save now; false when the write failed (logged): a save of changes
  // nobody was answered for stays pending, answered ones are put back (store::Store::flush).
  bool flush();
  // Forgets the cached document: the next operation reads the file. A pending save stays
  // (and writes what is read then).
  KS2_TEST_SEAM void reload();

 private:
  static std::int64_t steady_ns();

  std::int64_t hot_ns_;
  std::atomic<std::int64_t> hot_at_{0};
};

// Sets the sender name of the character's waiting messages (its rename); returns how many
// changed. Saves only when some did.
std::int64_t rename_character(FriendStore& store, std::int64_t char_id, std::string_view new_name);
// Removes every trace of a character (deleted or banned for good): its links, blocks, mail
// box, settings, its messages waiting in other boxes, and every pair entry (bonds,
// marriages, history) that names it. Returns the other characters whose lists or boxes
// changed, so that they can be sent fresh ones. Always saves.
std::set<std::int64_t> forget_character(FriendStore& store, std::int64_t char_id);
// A program's own once-only marks on a character (what it handed the character once), in
// the document's table `table`, a member the friend rules leave alone: whether the
// character carries `mark` (a member that is not true does not count), and the mark set,
// saved only when it was not set yet (whether it was set now).
bool has_mark(FriendStore& store, std::string_view table, std::int64_t char_id, std::string_view mark);
bool set_mark(FriendStore& store, std::string_view table, std::int64_t char_id, std::string_view mark);

// ---- The document, for the rule files (one call of read or edit) ----
namespace doc {
// The top-level table `name`, made an empty object when absent or not one.
core::Json& table(core::Json& d, std::string_view name);
// The table, or an empty object.
const core::Json& table(const core::Json& d, std::string_view name);
// The entry `key` of table `name`, or null.
const core::Json* entry(const core::Json& d, std::string_view name, std::string_view key);
core::Json* entry(core::Json& d, std::string_view name, std::string_view key);
}  // namespace doc

}  // namespace ks2::rules::friends
