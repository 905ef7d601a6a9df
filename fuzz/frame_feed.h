// The frame feed of the session fuzz targets: after the input's first byte, frames as
// (u8 operation choice, u16 sub-operation, u16 body length, body), the length cut to what
// is left. `op_of` turns the choice byte into the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "proto/qkframe.h"

template <typename OpOf>
std::vector<ks2::proto::QKFrame> frame_feed(const std::uint8_t* data, std::size_t size, OpOf op_of) {
  std::vector<ks2::proto::QKFrame> frames;
  std::size_t pos = 1;
  while (pos + 5 <= size) {
    const std::uint16_t op = op_of(data[pos]);
    const std::uint16_t sub = static_cast<std::uint16_t>(data[pos + 1] | (data[pos + 2] << 8));
    std::size_t len = static_cast<std::size_t>(data[pos + 3] | (data[pos + 4] << 8));
    pos += 5;
    if (len > size - pos) len = size - pos;
    frames.emplace_back(ks2::proto::SERVER_ACK, sub, op, ks2::core::Bytes(data + pos, data + pos + len));
    pos += len;
  }
  return frames;
}
