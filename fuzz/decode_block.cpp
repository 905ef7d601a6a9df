// An image block from any bytes, under every hue mapping and key rule chosen by the
// first byte: a frame of the header's size or an error, and the same frame from the
// vector and the scalar drawing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/assets/vexa/vexa.h"
#include "core/error.h"

using namespace ks2::client::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0];
  const double hues[] = {0.0, vexa::UI_HUE_ROTATION, 200.0, -30.0};
  try {
    const auto f = vexa::decode_block({data + 1, size - 1}, hues[pick & 3], (pick & 4) != 0, (pick & 8) != 0);
    if (f.rgba.size() != static_cast<std::size_t>(f.width) * f.height * 4) std::abort();
    vexa::testing::set_vector_placement(false);
    const auto scalar =
        vexa::decode_block({data + 1, size - 1}, hues[pick & 3], (pick & 4) != 0, (pick & 8) != 0);
    vexa::testing::set_vector_placement(true);
    if (scalar.rgba != f.rgba) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
