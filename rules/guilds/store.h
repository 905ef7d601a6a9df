// The guild store: every guild of the game server in one JSON document, data/guilds.json,
// read once and held in memory, written whole a few seconds after a change (2-space
// indent, characters outside ASCII as \u escapes, one final newline) through a temporary
// file and a rename.
//
// - A file whose bytes are not a JSON object, or whose members have the wrong types, is
//   damaged: it is logged and kept aside, and the store starts from a fresh document. A
//   file that cannot be opened or read at this moment (too many open files, an I/O error)
//   refuses the operation with core::IoError; file and cache stay as they were.
// - A failed write, delayed or at once, is logged and stays pending; the next change or
//   `flush` (also run at the process's exit) writes it. No rule throws once its change is
//   made. On a server's loop (`Settings::commit`) a change a player is answered for is
//   written at the end of the loop's pass instead, before the answers; a write that fails
//   puts the pass's changes back (store::Answered tells the caller).
// - The rules of the other guild files reach the document only inside one call of `read`
//   or `edit`, and hand out copies (Guild) or ids, never references into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"
#include "rules/common/store_front.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

namespace fs = std::filesystem;

// The store's settings, given by the server at its start.
struct Settings {
  fs::path path;
  double save_delay = 3.0;
  core::AtomicWriteOptions write{};
  // A file that does not read refuses the store (core::DecodeError naming the file and the
  // place) instead of being set aside: a server's, read at its start (store::Options).
  bool keep_on_damage = false;
  // A server's loop pass that writes the pass's answered changes before its answers go
  // (store::PassCommit); none: saved after `save_delay`.
  store::PassCommit commit{};
};

// Reads and edits through store::Front (rules/common/store_front.h).
class GuildStore : public store::Front {
 public:
  explicit GuildStore(Settings settings);

  // Writes a pending save now; false when the write failed (logged): a save of changes
  // nobody was answered for stays pending, answered ones are put back (store::Store::flush).
  bool flush();
  // Forgets the held document and any pending save, writing nothing.
  KS2_TEST_SEAM void reset_for_harness();
  // Expires as the store ends, before its last write: work that may outlive the store (a
  // save cycle's step on the owner's loop) looks at it before it writes the store.
  std::weak_ptr<const char> alive() const { return alive_; }

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>();
};

// Every guild, by ascending id.
std::vector<Guild> all_guilds(GuildStore& store);
// The guild with that id; 0 or nothing finds nothing, without reading the file.
std::optional<Guild> get(GuildStore& store, std::optional<std::int64_t> guild_id);
// The guild whose name, lower-cased, equals the cleaned, lower-cased `name`.
std::optional<Guild> by_name(GuildStore& store, std::string_view name);

// What the store's document looks like when it is sound: the empty text, or what is wrong.
std::string check_document(const core::Json& doc);

// ---- The document, for the rule files (one call of read or edit) ----
// A JSON object keeps its members in a vector: a pointer or reference into a record lasts
// only until a key is added to that record (or, for a guild, to the guilds object).
namespace doc {
// The `guilds` object.
core::Json& guilds(core::Json& doc);
const core::Json& guilds(const core::Json& doc);
// The stored record of a guild id, or null.
core::Json* find(core::Json& doc, std::optional<std::int64_t> guild_id);
const core::Json* find(const core::Json& doc, std::optional<std::int64_t> guild_id);
// The stored records by ascending id.
std::vector<core::Json*> sorted(core::Json& doc);
std::vector<const core::Json*> sorted(const core::Json& doc);
// The record's map `key` (members, applicants, departed), made empty when absent or not an
// object.
core::Json& map(core::Json& record, std::string_view key);
// The entry of `char_id` in the record's map `key`, or null.
core::Json* entry(core::Json& record, std::string_view key, std::int64_t char_id);
const core::Json* entry(const core::Json& record, std::string_view key, std::int64_t char_id);
// Takes the record out of the document's guilds; nothing when it is already gone.
void erase(core::Json& doc, std::int64_t guild_id);
// The first guild, by ascending id, whose lower-cased name is the cleaned, lower-cased
// `name`; null for none.
const core::Json* named(const core::Json& doc, std::string_view name);
// The record of the guild the character is a member of (its `guild` names a stored guild
// whose members hold it), or null.
core::Json* guild_of_char(core::Json& doc, const Character& ch);
const core::Json* guild_of_char(const core::Json& doc, const Character& ch);
// Whether the record's leader is the character.
bool is_head(const core::Json& record, std::int64_t char_id);
}  // namespace doc

}  // namespace ks2::rules::guilds
