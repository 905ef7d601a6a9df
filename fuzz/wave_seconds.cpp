// The length of a sound blob from any bytes: a finite number of seconds from 0 to the
// cap, never a throw, a hang or a read past the blob.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/world/battle/effects.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::world::battle;
  const double s = _wave_seconds(std::string_view(reinterpret_cast<const char*>(data), size));
  check(std::isfinite(s) && s >= 0.0 && s <= WAVE_SECONDS_MAX);
  return 0;
}
