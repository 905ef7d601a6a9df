// The crash log: crash.log in the user folder, only ever appended to until it would pass
// CRASH_LOG_BYTES; then it becomes crash.1.log (the older one dropped) and a new one is
// begun, so the two hold at most twice the bound. An error that
// escapes the main loop adds one block: a header line with the local time and the
// client's version, then the call chain that led to the error (most recent call last)
// and a last line with the error's kind and message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ks2::client::crashlog {

namespace fs = std::filesystem;

inline constexpr std::string_view FILE_NAME = "crash.log";
inline constexpr std::string_view OLDER_FILE_NAME = "crash.1.log";
inline constexpr std::uintmax_t CRASH_LOG_BYTES = std::uintmax_t{1} << 20;

// user_dir()/crash.log.
fs::path path();

// "--- 2026-10-07 21:14:03 client 1.3.20.1\n" for the local time `when`.
std::string header(std::time_t when);

// The error's kind: core::Error's own kind, else the exception's type name.
std::string kind_of(const std::exception_ptr& error);
// The closing lines: where a core::Error was thrown, then "<kind>: <message>". The
// message may carry what a server sent: it is written escaped (a line break as \n, a
// control byte as \xNN), one line, cut at WHAT_MAX characters with a note of its size.
inline constexpr std::size_t WHAT_MAX = 2000;
std::string describe(const std::exception_ptr& error);
// An error's message as its line in the log writes it.
std::string message_line(std::string_view what);

// The calling thread's call chain, most recent call last ("  File ..., line N, in f").
std::string call_chain();

// One whole block.
std::string block(const std::exception_ptr& error, const std::string& chain, std::time_t when);

// Appends `text` to the log at `file` (created when absent); a log that would pass
// CRASH_LOG_BYTES is first renamed to OLDER_FILE_NAME beside it. Throws core::IoError.
void append(const fs::path& file, std::string_view text);

// Runs `body` under the crash handler: an error that escapes it is appended to the log
// as one block, with the call chain where it was thrown, and then ends the program with a
// failure status (abort). A failure to write the block is swallowed. Must not be called
// under a handler that would catch the error (nothing between main and here catches), so
// that the chain is still there when the error is found to escape.
void run_guarded(const std::function<void()>& body);

}  // namespace ks2::client::crashlog
