// Logging: every module logs through a named spdlog logger ("ks2.<module>"). All
// loggers share one fan-out sink, so tests can listen in and the shell can add a file.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace ks2::core::log {

// The logger of that name, created on first use. Names are "ks2.<module>", except the
// settings module's "client.settings".
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Adds or removes a sink that every logger writes to (a test's capture, a log file).
void add_sink(const spdlog::sink_ptr& sink);
void remove_sink(const spdlog::sink_ptr& sink);

// The level below which messages are dropped; the default is "info", or the value of
// the environment variable KS2_LOG_LEVEL ("trace", "debug", "warn" ...).
void set_level(spdlog::level::level_enum level);

}  // namespace ks2::core::log
