// A cover sidecar's text laid on a mask of a small walk grid, then written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/world/cover.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cover = ks2::client::world::cover;
  cover::CoverMask mask("Map001", 16, 8, 20, 12);
  try {
    cover::lay_sidecar(std::string_view(reinterpret_cast<const char*>(data), size), mask);
  } catch (const ks2::core::Error&) {
  }
  (void)mask.to_text();
  (void)mask.paint(80, 40, static_cast<std::int64_t>(size % 7), true);
  return 0;
}
