// The client settings that outlive the process: one JSON object in
// client_settings.json in the user folder, shared by every client the player runs.
//
// Reading is defensive: a missing, corrupt or hand-edited file reads as no saved
// settings. A change is never written from a process's own copy: it is laid over what
// the file holds at that moment, under an advisory lock on a side file
// (client_settings.json.lock) so that two clients changing the file at once both keep
// their change. Readers take no lock: every write is an atomic replace, so a reader
// sees the old file or the new one, whole. Keys that this build does not know are
// carried through every change.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/files.h"
#include "core/json.h"

namespace ks2::client::settings {

namespace fs = std::filesystem;

inline constexpr std::string_view FILE_NAME = "client_settings.json";
inline constexpr std::string_view LOCK_SUFFIX = ".lock";
// An unreadable file is kept beside it as client_settings.json.unreadable (then
// ".unreadable.2" ... when other unreadable bytes are kept already), before any change
// replaces it.
inline constexpr std::string_view UNREADABLE_SUFFIX = ".unreadable";
inline constexpr int UNREADABLE_KEPT = 5;
// Attempts at opening the file for reading, and at replacing it, while access is refused.
inline constexpr int BUSY_TRIES = 10;
// Wait between two such attempts.
inline constexpr std::chrono::milliseconds BUSY_WAIT{20};
// How long a change waits for another client's change to finish before it goes ahead
// without the lock.
inline constexpr std::chrono::milliseconds LOCK_WAIT{2000};
// The wait in force (LOCK_WAIT unless a test, on a loaded machine, sets a longer one).
inline std::atomic<std::int64_t> lock_wait_ms{LOCK_WAIT.count()};

// The settings file: user_dir() joined with client_settings.json, worked out afresh on
// every call (tests point the user folder elsewhere through paths::testing).
fs::path path();
// The side file whose lock serialises changes between processes and threads.
fs::path lock_path();

// The saved settings (a JSON object), or an empty object when there are none to be had.
// Never fails.
core::Json load();

// Lays the top-level keys of `changes` (an object) over what the file holds now and
// writes the result. Returns the resulting map (also when the write failed), or a new
// empty map, writing nothing, when the file exists but cannot be read.
core::Json update(const core::Json& changes);

// Calls `change` on what the file holds now, writes the result and returns it (also
// when the write failed). When the file exists but cannot be read, `change` is not
// called, nothing is written and a new empty map is returned.
core::Json edit(const std::function<void(core::Json&)>& change);

// Writes `values` as the whole file (keys sorted, indent 2, ASCII only) through a
// temporary file and an atomic replace. A failure is logged, never thrown.
void save(const core::Json& values);

// The file's modification time (ns) and size, or nothing when there is no file.
std::optional<core::FileStamp> stamp();

// The read step shared by load and edit: an empty map for a missing, undecodable or
// non-object file (whose bytes are first kept aside, and said once); the object (with
// `flags` made an object) otherwise. Throws core::Error when access stays refused, the
// operating system fails the read, or an unreadable file cannot be kept aside.
core::Json _read();

}  // namespace ks2::client::settings
