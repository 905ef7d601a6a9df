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

// The first two words of a request's body, the second 0 where the body ends before it: the
// NPC, shop or fight a request names, and its count, hours or kind. A row's reader.
struct TwoWords {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
};
inline Request read_two_words(core::ByteView body) {
  core::ByteReader r(body);
  TwoWords q;
  q.first = r.u32();
  if (r.remaining() >= 4) q.second = r.u32();
  return read_as(q);
}

}  // namespace ks2::server::serve
