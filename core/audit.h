// The audit file: the lines of the changes the server made (log.h's `audit` loggers) kept in a
// file of their own, which the diagnostic log's turnover never takes, and put on disk no later
// than the changes they record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/seam.h"

namespace ks2::core::log {

// Also writes the lines of the `audit` loggers, and only those, to `file` (0600; its folder
// made 0700 when missing). Each line is written to the file as it comes; at `max_bytes` (0:
// never) the file moves to "<name>.1<ext>" ... "<name>.<kept><ext>" (as to_file's do), its lines
// synced first. A file that
// cannot be opened is reported (as an error) and left out. A second call replaces the first.
void audit_to_file(const std::filesystem::path& file, std::uint64_t max_bytes, std::size_t kept);
// Stops writing the audit file, its lines synced.
void stop_audit_file();
// Puts the audit file's lines written so far on disk (fdatasync), when any came since the
// last: what the server does before the answers of the changes they record go out. Any thread.
void sync_audit();
// The lines written to the audit file since it was opened, and how many of them are synced.
struct AuditCounts {
  std::uint64_t written = 0;
  std::uint64_t synced = 0;
};
KS2_TEST_SEAM AuditCounts audit_counts();

}  // namespace ks2::core::log
