#include "core/log.h"

#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace ks2::core::log {

namespace {

struct Hub {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::info;
  std::mutex mu;

  Hub() {
    sink->add_sink(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    if (const char* env = std::getenv("KS2_LOG_LEVEL"); env && *env) level = spdlog::level::from_str(env);
  }
};

Hub& hub() {
  static Hub h;
  return h;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& name) {
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, h.sink);
  logger->set_level(h.level);
  spdlog::register_logger(logger);
  return logger;
}

void add_sink(const spdlog::sink_ptr& sink) { hub().sink->add_sink(sink); }
void remove_sink(const spdlog::sink_ptr& sink) { hub().sink->remove_sink(sink); }

void set_level(spdlog::level::level_enum level) {
  Hub& h = hub();
  std::lock_guard lock(h.mu);
  h.level = level;
  spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& l) { l->set_level(level); });
}

}  // namespace ks2::core::log
