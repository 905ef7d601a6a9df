// The hello that opens a conversation (0x00/0x02): two u16 figures, little-endian, that the
// server sends back as they came in its echo.
//
//   0x00/0x02 HELLO  u16 1, u16 49
//
// The reader answers nothing for a body under the four bytes and never throws; bytes after
// the two figures are not read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct Hello {
  std::uint16_t first = 1, second = 49;
  friend bool operator==(const Hello&, const Hello&) = default;
};
inline constexpr std::size_t HELLO_SIZE = 4;
// The body as a fixed array, for a constant of the bytes a side sends.
constexpr std::array<std::uint8_t, HELLO_SIZE> hello_bytes(const Hello& hello = {}) {
  return {static_cast<std::uint8_t>(hello.first), static_cast<std::uint8_t>(hello.first >> 8),
          static_cast<std::uint8_t>(hello.second), static_cast<std::uint8_t>(hello.second >> 8)};
}
core::Bytes hello_body(const Hello& hello = {});
std::optional<Hello> read_hello(core::ByteView body);

}  // namespace ks2::proto::requests
