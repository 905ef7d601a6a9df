/*
 * Flushes a store for callers that want a log line and false rather than an exception, for
 * anything derived from std::exception.
 */
#include "rules/common/store_front.h"

#include <exception>
#include <string>

#include "core/log.h"

namespace ks2::rules::store {

bool Front::flush_logged(std::string_view logger, std::string_view file) {
  try {
    store_.flush();
    return true;
  } catch (const std::exception& e) {
    core::log::get(std::string(logger))->error("{} save failed: {}", file, e.what());
    return false;
  }
}

}  // namespace ks2::rules::store
