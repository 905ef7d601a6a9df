// A cursor file from any bytes (animated or single-image): frames whose pixels fill
// their size, or an error.
#include "client/assets/cursor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/error.h"

using namespace ks2::client::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto ani = cursor::decode_ani({data, size});
    std::uint64_t kept = 0;  // every byte the decode keeps, across all frames
    for (const auto& f : ani.frames) {
      if (f.rgba.size() != static_cast<std::size_t>(f.width) * f.height * 4) std::abort();
      kept += f.rgba.size();
    }
    if (kept > cursor::MAX_CURSOR_PIXELS * 4) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
