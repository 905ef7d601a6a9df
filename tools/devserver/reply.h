// One frame the development server sends: its message numbers and body.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "server/world/body.h"

namespace ks2::devserver {

using Clock = std::chrono::steady_clock;

// `made`: where it stands in the order the frames for the players were made
// (server::world::Push::made; 0: not known), which puts the frames other players left for
// the character among a request's answers (server::world::in_order).
struct Reply {
  std::uint16_t opcode = 0;
  std::uint16_t subop = 0;
  core::Bytes body;
  std::uint64_t made = 0;
  // Bytes shared with other connections (a presence record told to a whole map), sent in
  // place of `body` when not empty: handing them on copies a count, not the bytes.
  server::world::Body shared;
  // The presence records of a map's flush this one reply stands for, all but those about
  // `to` (server::world::Batch): expanded into their frames where they are written, off
  // the loop, so that the loop hands every player on the map one pointer.
  std::shared_ptr<const server::world::Batch> batch;
  std::int64_t to = 0;
  // Left for the character by the world (another player's request, a job of the world's),
  // not an answer of its own request: it stands when that request is refused.
  bool waiting = false;
  const core::Bytes& bytes() const { return shared.empty() ? body : shared.bytes(); }
  // The same frame, whenever it was made.
  friend bool operator==(const Reply& a, const Reply& b) {
    return a.opcode == b.opcode && a.subop == b.subop && a.bytes() == b.bytes();
  }
};

// The little-endian word `i` of a request body; 0 past its end (callers check the length
// they need first, so a short body never reads outside it).
inline std::uint32_t u32_at(core::ByteView body, std::size_t i) {
  return body.size() >= (i + 1) * 4 ? core::load_u32(body.data() + i * 4) : 0;
}

// An answer of one frame.
inline std::vector<Reply> one(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
  std::vector<Reply> out;
  out.push_back({op, sub, std::move(body)});
  return out;
}

}  // namespace ks2::devserver
