// The status tint file from any bytes: tints or a plain error; every kept channel within
// 0..255, and every refused entry named with its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/world/statusfx.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::world;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::vector<std::string> refused;
    const auto tints = statusfx::parse_tints(text, &refused);
    for (const auto& [name, rgb] : tints) {
      for (int c : rgb) {
        if (c < 0 || c > 255) std::abort();
      }
    }
    for (const auto& r : refused) {
      if (r.find(" is refused: ") == std::string::npos) std::abort();
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
