// The terrain tile scan over any bytes: the IMG_HEAD grid and the JPEG marker walk of
// every candidate (the decoding itself is SDL_image's and is not fuzzed here).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/world/mapfile.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mapfile = ks2::client::world::mapfile;
  ks2::core::ByteView bytes(data, size);
  try {
    (void)mapfile::_grid(bytes, "fuzz.map");
  } catch (const ks2::core::DecodeError&) {
  }
  // Walk every candidate the way the scan finds them.
  std::size_t i = 0;
  while (i + 3 <= size) {
    const void* hit = std::memchr(data + i, 0xFF, size - i - 2);
    if (hit == nullptr) break;
    std::size_t j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (data[j + 1] == 0xD8 && data[j + 2] == 0xFF) {
      std::int64_t end = mapfile::_jpeg_end(bytes, j);
      if (end > 0 && (static_cast<std::size_t>(end) <= j || static_cast<std::size_t>(end) > size)) __builtin_trap();
      i = end > 0 ? static_cast<std::size_t>(end) : j + 3;
    } else {
      i = j + 1;
    }
  }
  return 0;
}
