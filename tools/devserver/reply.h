// One frame the development server sends: its message numbers and body.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace ks2::devserver {

using Clock = std::chrono::steady_clock;

struct Reply {
  std::uint16_t opcode = 0;
  std::uint16_t subop = 0;
  core::Bytes body;
};

// An answer of one frame.
inline std::vector<Reply> one(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
  std::vector<Reply> out;
  out.push_back({op, sub, std::move(body)});
  return out;
}

}  // namespace ks2::devserver
