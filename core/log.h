// Logging: every module logs through a named spdlog logger ("ks2.<module>"). All
// loggers share one fan-out sink, so tests can listen in and the shell can add a file.
#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/fmt_engine.h"
#include "core/seam.h"

namespace ks2::core::log {

// The logger of that name, created on first use. Names are "ks2.<module>", except the
// settings module's "client.settings".
std::shared_ptr<spdlog::logger> get(const std::string& name);

// The twin of logger `of` (its name, its level) for the lines of changes the server made: a
// purchase, a grant, an operator's act. Its lines are never held back by a pace (paced.h); each
// reaches the audit file as it is written, and only that file, once there is one (audit.h),
// else the log.
std::shared_ptr<spdlog::logger> audit(const std::shared_ptr<spdlog::logger>& of);
std::shared_ptr<spdlog::logger> audit(const std::string& name);

// The level below which the standard error's sink drops lines (the log file and the other
// sinks keep them): a server's console carries warnings and worse only. A line made in a
// peer's pace (paced.h: a stranger's or a player's) counts as info at most there.
void console_level(spdlog::level::level_enum level);

// Adds or removes a sink that every logger writes to (a test's capture, a log file).
KS2_TEST_SEAM void add_sink(const spdlog::sink_ptr& sink);
KS2_TEST_SEAM void remove_sink(const spdlog::sink_ptr& sink);

// The level below which messages are dropped; the default is "info", or the value of
// the environment variable KS2_LOG_LEVEL ("trace", "debug", "warn" ...). A value that
// names no level keeps "info" and is reported by the first logger made.
KS2_TEST_SEAM void set_level(spdlog::level::level_enum level);

// The level a name gives: trace, debug, info, warn (or warning), error (or err),
// critical and off, in any case and without surrounding blanks; nothing for any other.
std::optional<spdlog::level::level_enum> parse_level(std::string_view name);

// Text from outside (a server's refusal, a name it sent) made fit for one log line, so it
// cannot forge lines of its own: a backslash doubled, line breaks and tabs as \n \r \t,
// every other control character (C0, DEL, C1), the Unicode line and paragraph
// separators and the bidirectional controls as \xNN or \u{XXXX}; ill-formed UTF-8 as
// U+FFFD. Everything else is kept as it is.
std::string escaped(std::string_view text);

// The most bytes a log line's words take (an audit line's aside): a longer one is cut there,
// on a character's edge, and ends "... (N more byte(s) not written)", so that no text a peer
// sent makes a line of its own size. The count a pace tells (paced.h) follows its words.
inline constexpr std::size_t LINE_BYTES = 2048;

// Also writes every logger's lines to `file` (0600; its folder made 0700 when missing), rotating it
// when it would pass `max_bytes`: the older lines move to "<file>.1" ... "<file>.<kept>".
// A file that cannot be opened is reported on the other sinks and left out. A second
// call replaces the first. A warning or worse is flushed at once, the rest every second.
void to_file(const std::filesystem::path& file, std::uint64_t max_bytes, std::size_t kept);
// Stops writing the log file (closing it), once the counts of lines held back are told in it
// (tell_held).
void stop_file();

}  // namespace ks2::core::log
