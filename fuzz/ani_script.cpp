// An effect control script from any bytes: the whole script or an error; every layer
// of a script that decodes names one of its sheets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/assets/ani.h"
#include "core/error.h"

using namespace ks2::client::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ani::AniFile f({data, size});
    for (const auto& frame : f.frames)
      for (const auto& layer : frame.layers)
        if (layer.sheet < 0 || static_cast<std::size_t>(layer.sheet) >= f.sheets.size()) std::abort();
    if (static_cast<std::size_t>(f.frame_count) != f.frames.size()) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
