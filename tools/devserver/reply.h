// One frame the development server sends: its message numbers and body.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/bytes.h"

namespace ks2::devserver {

using Clock = std::chrono::steady_clock;

struct Reply {
  std::uint16_t opcode = 0;
  std::uint16_t subop = 0;
  core::Bytes body;
};

}  // namespace ks2::devserver
