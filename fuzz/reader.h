// The outside bytes of a fuzz input read as little numbers, zeros once they run out.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzBytes {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t u8() { return n ? (--n, *p++) : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
    return v;
  }
};
