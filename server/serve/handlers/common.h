// What every request family's file shares: the request layer's log, the clamp of a
// stored figure into a 32-bit field of the wire and the reader of a request of two words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/bytes.h"
#include "core/log.h"
#include "server/accounts/store/record.h"
#include "server/serve/router.h"

namespace ks2::server::serve {

// The refusal of a changing request its store could not write (the change put back), or
// one refused while the state folder takes no writes.
inline constexpr std::string_view NOT_KEPT_LINE = accounts::REFUSE_NOT_WRITTEN;

inline std::shared_ptr<spdlog::logger> serve_log() {
  return core::log::get("ks2.serve");
}

// `v` as an unsigned 32-bit field: below zero is 0, past the field its largest value.
inline std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace ks2::server::serve
