// The data files' versions: the one door through which every table reader of the rules
// library learns whether its JSON file changed since it last read it.
//
// Without the watcher (the client, tools, tests, a locally run server) mtime is a plain
// file-status query, so an edit is seen at once. A game server run as a service starts
// the watcher: from then on mtime answers from a table that a background thread
// ("ks2-filewatch") refreshes every interval, so a slow disk stalls that thread and never
// the caller; a path asked for the first time is queried once directly and watched from
// then on. An edit of a watched file is seen within one interval.
//
// Only for files the process reads and never writes itself: a store that saves a file
// must not compare its own write against a time the table may not have refreshed yet.
//
// A version is the file's modification time in nanoseconds together with its size:
// callers only compare it for equality with a version they stored, and the size catches
// two saves within one tick of a coarse file-system clock.
//
// Safe from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/files.h"
#include "core/seam.h"

namespace ks2::rules::filewatch {

namespace fs = std::filesystem;

using Version = core::FileStamp;

// The file's version, or nothing when it cannot be queried (missing, unreadable). A path
// and its text form share one entry; a relative and an absolute path naming one file are
// two entries.
std::optional<Version> mtime(const fs::path& path);
// The same, setting `error` to why the file cannot be queried (cleared when it can), so
// that a caller can tell a missing file from one it may not look at. With the watcher
// running the error is the one of the watcher's last query of that path.
std::optional<Version> mtime(const fs::path& path, std::error_code& error);

// Starts the watcher thread, once; a later call does nothing. The interval is read from
// KS2_FILEWATCH_SECONDS at the first start.
void start();
// Whether the watcher thread runs: false before start, and after a start whose thread
// could not be made (the times are then read directly).
KS2_TEST_SEAM bool running();

// Whether this process should run the watcher, from its environment (a lookup of one
// variable; the process environment when none is given): KS2_FILEWATCH "on" or "1" (any
// case, not trimmed) says yes, "off" or "0" says no; otherwise yes only for a service
// whose output goes to the journal (JOURNAL_STREAM set and not empty) that is not a test
// harness's side server (KS2_GAME_PORT absent or empty).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
bool wanted(const EnvLookup& env = {});

// The watcher's pause between two refreshes: 1 s by default.
inline constexpr double DEFAULT_INTERVAL = 1.0;
// The pause is held to this range, so that no setting spins a core or freezes the table.
inline constexpr double MIN_INTERVAL = 0.05;
inline constexpr double MAX_INTERVAL = 3600.0;
// The pause for a value of KS2_FILEWATCH_SECONDS (nothing: unset). Unset or empty gives
// the default; a value that is not a finite number (text, "inf", "nan") is logged and
// gives the default; a number outside the range (0, a negative one) is logged and held
// to the nearer bound.
double interval_from(std::optional<std::string_view> text);
// The pause the running watcher uses (the default before start).
KS2_TEST_SEAM double interval();

namespace testing {

// Stops the watcher and forgets its table: mtime queries the disk again.
void reset();
// The next start finds that no thread can be made, as a system out of threads answers.
void refuse_thread();
// How many direct file-status queries the module has made since the last reset.
std::size_t queries();
// How many refreshes the watcher has finished since the last reset.
std::size_t refreshes();
// Waits until the watcher has finished at least `n` refreshes since the last reset, or
// `timeout` passed; whether it got there.
bool wait_refreshes(std::size_t n, std::chrono::milliseconds timeout);

}  // namespace testing

}  // namespace ks2::rules::filewatch
