// A sprite sheet from any bytes: it parses or fails with an error, and every frame,
// size and group of a sheet that parses decodes or fails with an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/assets/vexa/vexa.h"
#include "core/error.h"

using namespace ks2::client::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const vexa::MDAFile mda(std::string(reinterpret_cast<const char*>(data), size), size % 2 == 0);
    const double hues[] = {0.0, vexa::UI_HUE_ROTATION, 45.0};
    const std::size_t n = std::min<std::size_t>(mda.size(), 32);
    for (std::size_t i = 0; i < n; ++i) {
      try {
        mda.frame_size(static_cast<std::int64_t>(i));
      } catch (const ks2::core::Error&) {
      }
      try {
        // What one decode keeps is one canvas, within the sheet's pixel cap.
        const auto f = mda.decode(static_cast<std::int64_t>(i), hues[i % 3], i % 4 == 1);
        if (f.rgba.size() > vexa::MAX_CANVAS_PIXELS * 4) __builtin_trap();
      } catch (const ks2::core::Error&) {
      }
    }
    for (const auto& [group, label] : mda.directory) {
      try {
        mda.decode_group(group);
      } catch (const ks2::core::Error&) {
      }
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
