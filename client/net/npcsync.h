// The client's store of the files the server syncs (the NPC file, the named data files
// and the language overlays): one set of held copies per server, in the user folder.
//
// At log-in the session asks for the digest of each held copy, which also puts that copy
// in use; when an assembler completes a file (its digest already checked) the store
// saves it atomically and points the file's reader at it. A development run without
// KS2_NPC_SYNC=1 offers no digests and stores nothing.
//
// Held copies: "npcs_<scope>.json" and "<stem>_<scope>.json" (a name less ".json", every
// "/" turned into "_"), where the scope is the saved-token store's scope, "local" when
// empty. Every piece of such a name is reduced to letters, digits, ".", "-" and "_", so
// a name from the server can never leave the user folder.
#pragma once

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
  // The readers of the named data files, by synced name ("skill_fx.json" ...): each
  // points its reader at the path and drops what it cached.
  std::map<std::string, std::function<void(const fs::path&)>, std::less<>> files;
  // The language layer's use_path(source, path) for an overlay.
  std::function<void(std::string_view source, const fs::path&)> use_overlay;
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

// The digest of the held copy (which is put in use first), or "" when the sync is off,
// the name is not served, or no copy can be read.
std::string held_digest();
std::string held_file_digest(std::string_view name);

// Saves a file the server sent and puts it in use. Nothing when the sync is off (or the
// name is not served); a failed save is logged and changes nothing.
void apply(std::string_view raw);
void apply_file(std::string_view name, std::string_view raw);

// Points the NPC reader (only when its path differs), or a named file's reader, at a copy:
// the design's `_use` and `_use_file`.
void use(const fs::path& path);
void use_file(std::string_view name, const fs::path& path);

}  // namespace ks2::client::net::npcsync
