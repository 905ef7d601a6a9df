// The client's store of the files the server syncs (the NPC file, the named data files
// and the language overlays): one set of held copies per server, in the user folder.
//
// At log-in the session asks for the digest of each held copy, which also puts that copy
// in use; when an assembler completes a file (its digest already checked) the store
// saves it atomically and points the file's reader at it. A development run without
// KS2_NPC_SYNC=1 offers no digests and stores nothing.
//
// Every synced file is read by its reader's check before it is kept or used: a copy the
// check refuses (or one no check in this program reads) is never held nor put in use, and
// the file in use (the program's own, or an earlier copy) stays; the refusal is said in one
// line. A held copy the check refuses is neither used nor offered, so the server sends its
// file again.
//
// Held copies: "npcs_<scope>.json" and "<stem>_<scope>.json" (a name less ".json", every
// "/" turned into "_"), where the scope is the saved-token store's scope, "local" when
// empty. Every piece of such a name is reduced to letters, digits, ".", "-" and "_", so
// a name from the server can never leave the user folder.
//
// What one server may keep on the disk is bounded: all its held copies together (every
// synced kind, counted from the files in the user folder, so the bound holds across
// log-ins) stay within MAX_HELD bytes. A file that would pass it is not kept, and the
// player is told what to do. An overlay of a language the player does not use is not
// kept at all: the session does not even assemble one, and the copies an earlier run kept
// are removed at the log-in, before anything is counted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::client::net::npcsync {

namespace fs = std::filesystem;

// The readers whose files the store repoints. Each reader module registers its hooks
// (set_readers); a hook left empty means that reader is not in this program.
struct Readers {
  // The NPC reader's current path (its NPCS_PATH) ...
  std::function<fs::path()> npcs_path;
  // ... and setting it, which also drops that reader's cache.
  std::function<void(const fs::path&)> set_npcs_path;
  // Why a copy's bytes cannot be read as the NPC table at all; nothing for a copy that
  // reads. Such a copy is never held or put in use: the reader keeps the table it has.
  std::function<std::optional<std::string>(std::string_view bytes)> npcs_trouble;
  // The reader of a named data file: `use` points it at the path and drops what it cached;
  // `trouble` says why a copy's bytes cannot be read as that file at all (nothing for a
  // copy that reads).
  struct File {
    std::function<void(const fs::path&)> use;
    std::function<std::optional<std::string>(std::string_view bytes)> trouble;
  };
  // The readers of the named data files, by synced name ("skill_fx.json" ...).
  std::map<std::string, File, std::less<>> files;
  // The language layer's use_path(source, path) for an overlay, and its check of an
  // overlay's bytes.
  std::function<void(std::string_view source, const fs::path&)> use_overlay;
  std::function<std::optional<std::string>(std::string_view bytes)> overlay_trouble;
};
void set_readers(Readers readers);

// Where the scope comes from (the saved-token store's SCOPE); read afresh at every call.
// Without a source the scope is empty.
void set_scope_source(std::function<std::string()> source);
// The scope as held copies name it: "local" for the empty scope.
std::string scope();

// Whether the sync stores and uses anything: a player build, or KS2_NPC_SYNC=1.
bool enabled();

fs::path cache_path();
fs::path file_cache_path(std::string_view name);

// The most that one server's held copies take on the disk together.
inline constexpr std::uintmax_t MAX_HELD = 64u << 20;
// The bytes this server's held copies take on the disk now: the NPC file's, the named
// files' and the overlays' of every language, as the user folder holds them.
std::uintmax_t held_bytes();

// Whether this client keeps a served name: every named file, and the overlays of the
// player's own language (the session's language()); an overlay of another language, or
// a name that is not served, never.
bool wanted(std::string_view name);

// Removes this server's held copies of the overlays of every language the player does not
// use (their exact names, plain files only), in one line of the log; a copy that cannot be
// removed is said and still counts. The session calls it at each log-in, before the offers.
// Nothing when the sync is off.
void drop_other_languages();

// The digest of the held copy (which is put in use first), or "" when the sync is off,
// the name is not served, or no copy can be read.
std::string held_digest();
std::string held_file_digest(std::string_view name);

// Why a copy of the NPC file ("npcs.json") or of a served name cannot be kept or used, by
// its reader's check; nothing for a copy that reads. A name no check in this program reads
// is refused too.
std::optional<std::string> trouble(std::string_view name, std::string_view raw);

// Saves a file the server sent and puts it in use. Nothing when the sync is off (or the
// name is not one this client keeps); a file its check refuses, or a failed save, is
// logged and changes nothing. A file that would take this server's held copies past
// MAX_HELD is logged and not kept; the answer is then the line that tells the player
// (what happened and what to do), else nothing.
std::optional<std::string> apply(std::string_view raw);
std::optional<std::string> apply_file(std::string_view name, std::string_view raw);
// A file the assembler refused (a digest that does not match, too large, parts missing or
// out of bounds): said in one line; the file in use stays.
void refused(std::string_view name, std::string_view why);

// Points the NPC reader (only when its path differs), or a named file's reader, at a copy:
// the design's `_use` and `_use_file`.
void use(const fs::path& path);
void use_file(std::string_view name, const fs::path& path);

}  // namespace ks2::client::net::npcsync
