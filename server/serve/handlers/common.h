// What every request family's file shares: the request layer's log and the clamp of a
// stored figure into a 32-bit field of the wire.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/log.h"

namespace ks2::server::serve {

inline std::shared_ptr<spdlog::logger> serve_log() {
  return core::log::get("ks2.serve");
}

// `v` as an unsigned 32-bit field: below zero is 0, past the field its largest value.
inline std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace ks2::server::serve
