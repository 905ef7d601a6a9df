// A board push from any bytes: a board or a decoding error. Every row read holds the
// bytes it claims at most, so the rows can never outnumber the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/error.h"
#include "core/text.h"
#include "rules/pvpboard/wire.h"

using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const pvpboard::BoardPush p = pvpboard::parse({data, size});
    if (16 + p.top.size() * 5 + p.last.size() * 2 > size) std::abort();
    for (const auto& [points, name] : p.top)
      if (!ks2::core::text::valid_utf8(name)) std::abort();
    for (const auto& [place, name] : p.last)
      if (place > 255 || !ks2::core::text::valid_utf8(name)) std::abort();
  } catch (const ks2::core::DecodeError&) {
  }
  return 0;
}
