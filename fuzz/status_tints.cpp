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
  // The content sync's check refuses exactly the bytes the reader cannot read at all.
  const bool refused = statusfx::tints_trouble(text).has_value();
  try {
    std::vector<std::string> refused_entries;
    const auto tints = statusfx::parse_tints(text, &refused_entries);
    if (refused) std::abort();
    for (const auto& [name, rgb] : tints) {
      for (int c : rgb) {
        if (c < 0 || c > 255) std::abort();
      }
    }
    for (const auto& r : refused_entries) {
      if (r.find(" is refused: ") == std::string::npos) std::abort();
    }
  } catch (const ks2::core::Error&) {
    if (!refused) std::abort();
  }
  return 0;
}
