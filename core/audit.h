// The audit file: the lines of the changes the server made (log.h's `audit` loggers) kept in a
// file of their own, which the diagnostic log's turnover never takes, and put on disk no later
// than the changes they record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/seam.h"

namespace ks2::core::log {

// Writes the lines of the `audit` loggers to `file` (0600; its folder made 0700 when missing),
// and only there: the log then carries none of them (without an audit file they go to the log).
// Each line is written to the file as it comes; at `max_bytes` (0: never) the file moves to
// "<name>.1<ext>" ... "<name>.<kept><ext>" (as to_file's do), its lines synced first. A file
// that cannot be opened, that fails to take or sync a line, or that is removed or replaced
// (by another file, or a folder) at its path while open, is reported once (an error on the
// log and the console) and keeps nothing (`audit_fault`) until `audit_retry` opens its path
// again. A second call replaces the first.
void audit_to_file(const std::filesystem::path& file, std::uint64_t max_bytes, std::size_t kept);
// Stops writing the audit file, its lines synced; the log says how many it took.
void stop_audit_file();
// Puts the audit file's lines written so far on disk (fdatasync), when any came since the
// last: what the server does before the changes they record are written, and before their
// answers go out. False while the audit file keeps no lines (audit_fault): the server then
// refuses the changes whose lines were not kept, as when their store's write fails. True with
// no audit file. Any thread.
bool sync_audit();
// What keeps the audit file from keeping lines (the file, what failed and the system's
// words), or nothing while it keeps them (or there is none). Any thread.
std::optional<std::string> audit_fault();
// Opens an audit file that failed again; whether it keeps lines now (true with none). Its first
// line then tells how many lines were not kept, and since when. Any thread.
bool audit_retry();
// How many lines the `audit` loggers have given the audit files so far, kept or not, counted
// across the files the process kept: a mark that tells which lines came after it. Any thread.
std::uint64_t audit_lines_written();
// The lines written to the audit file since it was opened, and how many of them are synced.
struct AuditCounts {
  std::uint64_t written = 0;
  std::uint64_t synced = 0;
};
KS2_TEST_SEAM AuditCounts audit_counts();

}  // namespace ks2::core::log
